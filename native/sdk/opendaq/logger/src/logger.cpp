/*
 * Keeps named log components over one fixed set of spdlog sinks and hands them out by name.
 * Messages do not pass through the logger: a caller takes a component from it, and that component
 * writes into the shared sinks itself. The logger's level and flush level are starting values,
 * given to a component when it is added. One mutex guards both levels and the map. Exceptions
 * become error codes at the interface, and LoggerWithSinks turns a failing code back into an
 * exception.
 */
#include "logger_component_impl.h"
#include "logger_sink_private.h"

#include <mutex>
#include <opendaq/logger_factory.h>
#include <tsl/ordered_map.h>

namespace daq {

namespace {

class LoggerImpl final : public ImplementationOf<ILogger>
{
public:
    LoggerImpl(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks, LogLevel level)
        : m_sinks(std::move(sinks)), m_level(detail::resolveLevel(level))
    {}

    ErrCode setLevel(LogLevel level) override
    {
        // An unknown level throws before the lock is taken, so m_level keeps its old value.
        // Default is stored as the level it stands for, and getLevel then reports that one.
        // Components already added keep their own level.
        return daqTry([&] {
            const LogLevel resolved = detail::resolveLevel(level);
            std::lock_guard lock(m_mutex);
            m_level = resolved;
        });
    }
    ErrCode getLevel(LogLevel* level) override
    {
        OPENDAQ_PARAM_NOT_NULL(level);
        std::lock_guard lock(m_mutex);
        *level = m_level;
        return OPENDAQ_SUCCESS;
    }
    ErrCode getOrAddComponent(IString* name, ILoggerComponent** component) override
    {
        return pickComponent(name, component, [this](const auto& key, const auto& existing) {
            return existing.assigned() ? existing : addLocked(key);
        });
    }
    ErrCode addComponent(IString* name, ILoggerComponent** component) override
    {
        return pickComponent(name, component, [this](const auto& key, const auto& existing) {
            if (existing.assigned())
                throw AlreadyExistsException("The logger already has a component named \"" + key +
                                             "\".");
            return addLocked(key);
        });
    }
    ErrCode removeComponent(IString* name) override
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        return daqTry([&] {
            const std::string key = StringPtr(name).toStdString();
            std::lock_guard lock(m_mutex);
            // erase keeps the order of the remaining entries, which getComponents relies on; tsl's
            // faster unordered_erase would not. Only the map's reference goes, so a caller still
            // holding the component can go on logging.
            if (m_components.erase(key) == 0)
                throw notFound(key);
        });
    }
    ErrCode getComponents(IList** components) override
    {
        OPENDAQ_PARAM_NOT_NULL(components);
        return daqTry([&] {
            auto list = List<ILoggerComponent>();
            std::lock_guard lock(m_mutex);
            for (const auto& [name, component] : m_components)
                list.pushBack(component);
            *components = list.detach();
        });
    }
    ErrCode getComponent(IString* name, ILoggerComponent** component) override
    {
        return pickComponent(name, component, [](const auto& key, const auto& existing) {
            if (!existing.assigned())
                throw notFound(key);
            return existing;
        });
    }
    ErrCode flush() override
    {
        return daqTry([&] {
            // Flushing the sinks covers every component: they write into these sinks only.
            for (const auto& sink : m_sinks)
                sink->flush();
        });
    }
    ErrCode flushOnLevel(LogLevel level) override
    {
        return daqTry([&] {
            const LogLevel resolved = detail::resolveLevel(level);
            // One lock covers the stored level and the loop: a component added by another thread
            // is either in the map already or gets created with the new flush level.
            std::lock_guard lock(m_mutex);
            m_flushLevel = resolved;
            for (const auto& [name, component] : m_components)
                component.flushOnLevel(resolved);
        });
    }

protected:
    void internalDispose() override
    {
        std::lock_guard lock(m_mutex);
        m_components.clear();
    }

private:
    // Hands out what pick(name, component of that name or unassigned) returns, under the lock.
    template <class Pick>
    ErrCode pickComponent(IString* name, ILoggerComponent** component, Pick&& pick)
    {
        OPENDAQ_PARAM_NOT_NULL(name);
        OPENDAQ_PARAM_NOT_NULL(component);
        return daqTry([&] {
            const std::string key = StringPtr(name).toStdString();
            // Lookup and insertion share one lock, so two threads asking getOrAddComponent for the
            // same new name get the same component. When pick throws, *component is left
            // unwritten; on success detach passes one reference to the caller.
            std::lock_guard lock(m_mutex);
            const auto it = m_components.find(key);
            const LoggerComponentPtr existing =
                it != m_components.end() ? it->second : LoggerComponentPtr();
            *component = LoggerComponentPtr(pick(key, existing)).detach();
        });
    }

    // The caller must hold m_mutex, which is not recursive, and must have checked that the name is
    // free. The vector of sinks is copied, but its pointers lead to the same sinks for every
    // component.
    LoggerComponentPtr addLocked(const std::string& name)
    {
        auto component = detail::createLoggerComponent(name, m_sinks, m_level, m_flushLevel);
        m_components.emplace(name, component);
        return component;
    }

    static NotFoundException notFound(const std::string& name)
    {
        return NotFoundException("The logger has no component named \"" + name + "\".");
    }

    // Const after construction, which lets flush walk it without the mutex.
    const std::vector<std::shared_ptr<spdlog::sinks::sink>> m_sinks;
    std::mutex m_mutex;
    LogLevel m_level;
    LogLevel m_flushLevel = detail::defaultFlushLevel;
    tsl::ordered_map<std::string, LoggerComponentPtr> m_components;
};

} // namespace

ErrCode createLoggerWithSinks(ILogger** obj, IList* sinks, LogLevel level)
{
    OPENDAQ_PARAM_NOT_NULL(obj);
    return daqTry(
        [&] { *obj = createObject<ILogger, LoggerImpl>(detail::spdlogSinks(sinks), level); });
}

LoggerPtr Logger(const StringPtr& fileName, LogLevel level)
{
    return LoggerWithSinks(DefaultSinks(fileName), level);
}

LoggerPtr LoggerWithSinks(const ListPtr<ILoggerSink>& sinks, LogLevel level)
{
    ILogger* logger = nullptr;
    checkErrorInfo(createLoggerWithSinks(&logger, sinks, level));
    return LoggerPtr::adopt(logger);
}

} // namespace daq
