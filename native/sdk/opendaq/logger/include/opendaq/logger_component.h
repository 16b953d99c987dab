#pragma once

#include <opendaq/logger_sink.h>

namespace daq {

// Logs the messages of one part of the SDK under its name into the sinks of its logger.
// A message is written when its level reaches the component's level and the sink's level.
// Every method is safe to call from any thread.
struct ILoggerComponent : IBaseObject
{
    DAQ_INTERFACE(ILoggerComponent, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    virtual ErrCode setLevel(LogLevel level) = 0;
    virtual ErrCode getLevel(LogLevel* level) = 0;
    // level is Trace to Critical; the text is written as it stands.
    virtual ErrCode logMessage(SourceLocation location, ConstCharPtr msg, LogLevel level) = 0;
    // An spdlog pattern for every sink of the component.
    virtual ErrCode setPattern(IString* pattern) = 0;
    virtual ErrCode shouldLog(LogLevel level, Bool* willLog) = 0;
    virtual ErrCode flush() = 0;
    // Messages at level or above are flushed to the sinks' targets at once.
    virtual ErrCode flushOnLevel(LogLevel level) = 0;
};

class LoggerComponentPtr : public ObjectPtr<ILoggerComponent>
{
public:
    using ObjectPtr<ILoggerComponent>::ObjectPtr;
    LoggerComponentPtr(const ObjectPtr<ILoggerComponent>& other)
        : ObjectPtr<ILoggerComponent>(other)
    {}
    LoggerComponentPtr(ObjectPtr<ILoggerComponent>&& other) noexcept
        : ObjectPtr<ILoggerComponent>(std::move(other))
    {}
    static LoggerComponentPtr adopt(ILoggerComponent* obj)
    {
        return LoggerComponentPtr(ObjectPtr<ILoggerComponent>::adopt(obj));
    }

    StringPtr getName() const
    {
        IString* name = nullptr;
        checkErrorInfo(object()->getName(&name));
        return StringPtr::adopt(name);
    }
    void setLevel(LogLevel level) const { checkErrorInfo(object()->setLevel(level)); }
    LogLevel getLevel() const
    {
        LogLevel level = LogLevel::Off;
        checkErrorInfo(object()->getLevel(&level));
        return level;
    }
    void logMessage(SourceLocation location, ConstCharPtr msg, LogLevel level) const
    {
        checkErrorInfo(object()->logMessage(location, msg, level));
    }
    void setPattern(const StringPtr& pattern) const
    {
        checkErrorInfo(object()->setPattern(pattern));
    }
    Bool shouldLog(LogLevel level) const
    {
        Bool willLog = False;
        checkErrorInfo(object()->shouldLog(level, &willLog));
        return willLog;
    }
    void flush() const { checkErrorInfo(object()->flush()); }
    void flushOnLevel(LogLevel level) const { checkErrorInfo(object()->flushOnLevel(level)); }
};

template <>
struct InterfaceToSmartPtr<ILoggerComponent>
{
    using SmartPtr = LoggerComponentPtr;
};

} // namespace daq
