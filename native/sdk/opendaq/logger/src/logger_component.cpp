/*
 * Wraps one spdlog logger as a component: a message goes from logMessage past the component's
 * level to each sink, which then applies its own level. The spdlog sinks are shared with the other
 * components built over them, so a pattern set or a flush made here reaches their output too. A
 * component comes either from a logger, which passes on its flush level, or from the public
 * createLoggerComponent, which uses defaultFlushLevel.
 */
#include "logger_component_impl.h"
#include "logger_sink_private.h"

#include <opendaq/logger_factory.h>
#include <spdlog/logger.h>

namespace daq {

namespace {

class LoggerComponentImpl final : public ImplementationOf<ILoggerComponent>
{
public:
    LoggerComponentImpl(const std::string& name,
                        std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks, LogLevel level,
                        LogLevel flushLevel)
        : m_name(String(name)),
          m_logger(std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end()))
    {
        m_logger->set_level(detail::toSpdlogLevel(level));
        m_logger->flush_on(detail::toSpdlogLevel(flushLevel));
    }

    ErrCode getName(IString** name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        *name = m_name.addRefAndReturn();
        return OPENDAQ_SUCCESS;
    }
    ErrCode setLevel(LogLevel level) override
    {
        return daqTry([&] { m_logger->set_level(detail::toSpdlogLevel(level)); });
    }
    ErrCode getLevel(LogLevel* level) override
    {
        OPENDAQ_PARAM_NOT_NULL(level);
        *level = detail::fromSpdlogLevel(m_logger->level());
        return OPENDAQ_SUCCESS;
    }
    ErrCode logMessage(SourceLocation location, ConstCharPtr msg, LogLevel level) override
    {
        OPENDAQ_PARAM_NOT_NULL(msg);
        // toSpdlogLevel alone would accept Off and turn Default into OPENDAQ_LOG_LEVEL, so both
        // are refused here: Critical (5) passes, Off (6) and Default (7) do not.
        if (static_cast<int>(level) < OPENDAQ_LOG_LEVEL_TRACE ||
            static_cast<int>(level) > OPENDAQ_LOG_LEVEL_CRITICAL)
            return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER,
                                 "A message's level must be one of Trace to Critical.");
        return daqTry([&] {
            // spdlog leaves the location out of the text when the file name is empty.
            const spdlog::source_loc where{location.fileName != nullptr ? location.fileName : "",
                                           static_cast<int>(location.line),
                                           location.funcName != nullptr ? location.funcName : ""};
            // The string_view overload takes the text as it is; braces in msg are not read as
            // format placeholders.
            m_logger->log(where, detail::toSpdlogLevel(level), spdlog::string_view_t(msg));
        });
    }
    ErrCode setPattern(IString* pattern) override
    {
        OPENDAQ_PARAM_NOT_NULL(pattern);
        return daqTry([&] { m_logger->set_pattern(StringPtr(pattern).toStdString()); });
    }
    ErrCode shouldLog(LogLevel level, Bool* willLog) override
    {
        OPENDAQ_PARAM_NOT_NULL(willLog);
        // Asks the component's level only: at Warn (3), Info (2) gives False and Error (4) gives
        // True, yet a sink set to Critical would still drop that error.
        return daqTry(
            [&] { *willLog = m_logger->should_log(detail::toSpdlogLevel(level)) ? True : False; });
    }
    ErrCode flush() override
    {
        return daqTry([&] { m_logger->flush(); });
    }
    ErrCode flushOnLevel(LogLevel level) override
    {
        // Off ends flushing by level, since messages reach Critical (5) at most, which is below
        // Off (6).
        return daqTry([&] { m_logger->flush_on(detail::toSpdlogLevel(level)); });
    }

protected:
    std::string toStdString() override { return "LoggerComponent " + m_name.toStdString(); }

private:
    StringPtr m_name;
    // spdlog's logger and _mt sinks lock for themselves, so no mutex of ours is needed.
    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace

namespace detail {

LoggerComponentPtr createLoggerComponent(const std::string& name,
                                         std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks,
                                         LogLevel level, LogLevel flushLevel)
{
    return LoggerComponentPtr::adopt(createObject<ILoggerComponent, LoggerComponentImpl>(
        name, std::move(sinks), level, flushLevel));
}

} // namespace detail

ErrCode createLoggerComponent(ILoggerComponent** obj, IString* name, IList* sinks, LogLevel level)
{
    OPENDAQ_PARAM_NOT_NULL(obj);
    OPENDAQ_PARAM_NOT_NULL(name);
    // The smart pointer's reference is detached into *obj. A null list, an item that is not one of
    // our sinks or an unknown level throws first and leaves *obj unwritten.
    return daqTry([&] {
        *obj =
            detail::createLoggerComponent(StringPtr(name).toStdString(), detail::spdlogSinks(sinks),
                                          level, detail::defaultFlushLevel)
                .detach();
    });
}

LoggerComponentPtr LoggerComponent(const StringPtr& name, const ListPtr<ILoggerSink>& sinks,
                                   LogLevel level)
{
    ILoggerComponent* component = nullptr;
    checkErrorInfo(createLoggerComponent(&component, name, sinks, level));
    return LoggerComponentPtr::adopt(component);
}

} // namespace daq
