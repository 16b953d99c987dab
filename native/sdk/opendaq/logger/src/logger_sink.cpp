/*
 * Puts spdlog sinks behind the SDK's sink interface and translates levels between the two. Loggers
 * and components use the wrapper only to reach the spdlog sink: spdlogSinks fetches it through the
 * private interface, and from then on messages go straight to it. The test sink works in two
 * halves, a spdlog sink that records messages and an object that reads them, joined by one shared
 * state.
 */
#include "logger_sink_private.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <opendaq/logger_sink_factory.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace daq {

namespace detail {

LogLevel resolveLevel(LogLevel level)
{
    // Default (7) lies outside the range checked below, so it has to be replaced first; with
    // OPENDAQ_LOG_LEVEL left at Info it becomes 2. Off (6) passes, while -1 and 8 throw.
    if (level == LogLevel::Default)
        return static_cast<LogLevel>(OPENDAQ_LOG_LEVEL);
    if (static_cast<int>(level) < OPENDAQ_LOG_LEVEL_TRACE ||
        static_cast<int>(level) > OPENDAQ_LOG_LEVEL_OFF)
        throw InvalidParameterException("Unknown log level " +
                                        std::to_string(static_cast<int>(level)) + ".");
    return level;
}

spdlog::level::level_enum toSpdlogLevel(LogLevel level)
{
    // Both count Trace 0 up to Off 6.
    return static_cast<spdlog::level::level_enum>(static_cast<int>(resolveLevel(level)));
}

LogLevel fromSpdlogLevel(spdlog::level::level_enum level)
{
    return static_cast<LogLevel>(static_cast<int>(level));
}

std::vector<std::shared_ptr<spdlog::sinks::sink>> spdlogSinks(IList* sinks)
{
    if (sinks == nullptr)
        throw ArgumentNullException("The list of sinks must not be null.");
    std::vector<std::shared_ptr<spdlog::sinks::sink>> result;
    // Order and duplicates are kept, so a sink listed twice writes each message twice. An empty
    // list gives an empty vector, not an error.
    for (const auto& item : ListPtr<IBaseObject>(sinks)) {
        // Only an object that also implements the private interface has a spdlog sink to hand out;
        // any other ILoggerSink is refused as an invalid parameter.
        auto sink = item.asPtrOrNull<ILoggerSinkBasePrivate>();
        if (!sink.assigned())
            throw InvalidParameterException(
                "Every item of the list of sinks must be a logger sink.");
        std::shared_ptr<spdlog::sinks::sink> impl;
        checkErrorInfo(sink->getSinkImpl(&impl));
        result.push_back(std::move(impl));
    }
    return result;
}

} // namespace detail

namespace {

// Forwards the sink interface to a spdlog sink; ExtraIntfs lets a subclass add interfaces of its
// own. Ownership of the spdlog sink is shared, so components built over it can go on writing after
// this object is released.
template <class... ExtraIntfs>
class LoggerSinkBase : public ImplementationOf<ILoggerSink, ILoggerSinkBasePrivate, ExtraIntfs...>
{
public:
    explicit LoggerSinkBase(std::shared_ptr<spdlog::sinks::sink> sink) : m_sink(std::move(sink)) {}

    ErrCode setLevel(LogLevel level) override
    {
        return daqTry([&] { m_sink->set_level(detail::toSpdlogLevel(level)); });
    }
    ErrCode getLevel(LogLevel* level) override
    {
        OPENDAQ_PARAM_NOT_NULL(level);
        *level = detail::fromSpdlogLevel(m_sink->level());
        return OPENDAQ_SUCCESS;
    }
    ErrCode shouldLog(LogLevel level, Bool* willLog) override
    {
        OPENDAQ_PARAM_NOT_NULL(willLog);
        return daqTry(
            [&] { *willLog = m_sink->should_log(detail::toSpdlogLevel(level)) ? True : False; });
    }
    ErrCode setPattern(IString* pattern) override
    {
        OPENDAQ_PARAM_NOT_NULL(pattern);
        return daqTry([&] { m_sink->set_pattern(StringPtr(pattern).toStdString()); });
    }
    ErrCode flush() override
    {
        return daqTry([&] { m_sink->flush(); });
    }
    ErrCode getSinkImpl(std::shared_ptr<spdlog::sinks::sink>* sinkImpl) override
    {
        OPENDAQ_PARAM_NOT_NULL(sinkImpl);
        *sinkImpl = m_sink;
        return OPENDAQ_SUCCESS;
    }

private:
    std::shared_ptr<spdlog::sinks::sink> m_sink;
};

using LoggerSinkImpl = LoggerSinkBase<>;

// What the test sink saw, shared between the spdlog side and the object.
struct LastMessageState
{
    // Guards message and unread. base_sink has a mutex of its own, but that one covers the writing
    // side only; readers come through this one.
    std::mutex mutex;
    std::condition_variable arrived;
    std::string message;
    bool unread = false;
};

class LastMessageSpdlogSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit LastMessageSpdlogSink(std::shared_ptr<LastMessageState> state)
        : m_state(std::move(state))
    {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            // The payload is the bare text, before any pattern is applied. It is a view that need
            // not end in a null or outlive the call, so it is copied by length.
            m_state->message.assign(msg.payload.data(), msg.payload.size());
            m_state->unread = true;
        }
        m_state->arrived.notify_all();
    }
    void flush_() override {}

private:
    std::shared_ptr<LastMessageState> m_state;
};

class LastMessageLoggerSinkImpl final : public LoggerSinkBase<ILastMessageLoggerSinkPrivate>
{
public:
    // The base is initialised before m_state, so state is copied into the spdlog sink first and
    // moved only afterwards; both halves end up on the same LastMessageState.
    explicit LastMessageLoggerSinkImpl(std::shared_ptr<LastMessageState> state)
        : LoggerSinkBase(std::make_shared<LastMessageSpdlogSink>(state)), m_state(std::move(state))
    {}

    ErrCode getLastMessage(IString** lastMessage) override
    {
        OPENDAQ_PARAM_NOT_NULL(lastMessage);
        std::string message;
        {
            std::lock_guard lock(m_state->mutex);
            message = m_state->message;
            // Marks the message as read, so that waitForMessage waits for a newer one. The text
            // itself stays, and a second call returns it again.
            m_state->unread = false;
        }
        return createString(lastMessage, message.c_str());
    }
    ErrCode waitForMessage(SizeT timeoutMs, Bool* success) override
    {
        OPENDAQ_PARAM_NOT_NULL(success);
        // A day stands for "forever" and keeps the deadline arithmetic from overflowing.
        const auto timeout = std::chrono::milliseconds(std::min<SizeT>(timeoutMs, 86'400'000));
        std::unique_lock lock(m_state->mutex);
        // The predicate returns at once for an unread message that came before the call, and it
        // sees through spurious wakeups; a timeoutMs of 0 makes this a plain check. unread is not
        // cleared here, so repeated waits succeed until getLastMessage is called.
        const bool arrived =
            m_state->arrived.wait_for(lock, timeout, [this] { return m_state->unread; });
        *success = arrived ? True : False;
        return OPENDAQ_SUCCESS;
    }

private:
    std::shared_ptr<LastMessageState> m_state;
};

} // namespace

ErrCode createStdOutLoggerSink(ILoggerSink** obj)
{
    OPENDAQ_PARAM_NOT_NULL(obj);
    return daqTry([&] {
        *obj = createObject<ILoggerSink, LoggerSinkImpl>(
            std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    });
}

ErrCode createRotatingFileLoggerSink(ILoggerSink** obj, IString* fileName, SizeT maxFileSize,
                                     SizeT maxFiles)
{
    OPENDAQ_PARAM_NOT_NULL(obj);
    OPENDAQ_PARAM_NOT_NULL(fileName);
    if (maxFileSize == 0)
        return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER,
                             "The maximum size of a log file must be greater than 0.");
    return daqTry([&] {
        // spdlog refuses a bad name or an unopenable file with spdlog_ex, which daqTry turns
        // into a general error carrying its text.
        *obj = createObject<ILoggerSink, LoggerSinkImpl>(
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                StringPtr(fileName).toStdString(), maxFileSize, maxFiles));
    });
}

ErrCode createLastMessageLoggerSink(ILoggerSink** obj)
{
    return createObjectChecked<ILoggerSink, LastMessageLoggerSinkImpl>(
        obj, std::make_shared<LastMessageState>());
}

LoggerSinkPtr StdOutLoggerSink()
{
    ILoggerSink* sink = nullptr;
    checkErrorInfo(createStdOutLoggerSink(&sink));
    return LoggerSinkPtr::adopt(sink);
}

LoggerSinkPtr RotatingFileLoggerSink(const StringPtr& fileName, SizeT maxFileSize, SizeT maxFiles)
{
    ILoggerSink* sink = nullptr;
    checkErrorInfo(createRotatingFileLoggerSink(&sink, fileName, maxFileSize, maxFiles));
    return LoggerSinkPtr::adopt(sink);
}

LoggerSinkPtr LastMessageLoggerSink()
{
    ILoggerSink* sink = nullptr;
    checkErrorInfo(createLastMessageLoggerSink(&sink));
    return LoggerSinkPtr::adopt(sink);
}

ListPtr<ILoggerSink> DefaultSinks(const StringPtr& fileName)
{
    auto sinks = List<ILoggerSink>();
    sinks.pushBack(StdOutLoggerSink());
    // At 1024 * 1024 = 1048576 bytes per file, the current file and 5 renamed ones take about 6
    // MiB together.
    if (fileName.assigned())
        sinks.pushBack(RotatingFileLoggerSink(fileName, 1024 * 1024, 5));
    return sinks;
}

} // namespace daq
