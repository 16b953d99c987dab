#pragma once

#include <coretypes/coretypes.h>
#include <opendaq/log_level.h>

namespace daq {

// Writes log messages to one target (console, file, ...). Messages below the sink's level are
// not written. Sinks are shared by the components of a logger and are safe to use from any
// thread.
struct ILoggerSink : IBaseObject
{
    DAQ_INTERFACE(ILoggerSink, IBaseObject)
    virtual ErrCode setLevel(LogLevel level) = 0;
    virtual ErrCode getLevel(LogLevel* level) = 0;
    virtual ErrCode shouldLog(LogLevel level, Bool* willLog) = 0;
    // An spdlog pattern, e.g. "[%n] [%l] %v".
    virtual ErrCode setPattern(IString* pattern) = 0;
    virtual ErrCode flush() = 0;
};

// The test sink's view: the text of the last message it received.
struct ILastMessageLoggerSinkPrivate : IBaseObject
{
    DAQ_INTERFACE(ILastMessageLoggerSinkPrivate, IBaseObject)
    // The last message's text (without the pattern's decoration); empty before the first one.
    virtual ErrCode getLastMessage(IString** lastMessage) = 0;
    // Waits up to timeoutMs for a message that getLastMessage has not handed out yet.
    virtual ErrCode waitForMessage(SizeT timeoutMs, Bool* success) = 0;
};

class LoggerSinkPtr : public ObjectPtr<ILoggerSink>
{
public:
    using ObjectPtr<ILoggerSink>::ObjectPtr;
    LoggerSinkPtr(const ObjectPtr<ILoggerSink>& other) : ObjectPtr<ILoggerSink>(other) {}
    LoggerSinkPtr(ObjectPtr<ILoggerSink>&& other) noexcept
        : ObjectPtr<ILoggerSink>(std::move(other))
    {}
    static LoggerSinkPtr adopt(ILoggerSink* obj)
    {
        return LoggerSinkPtr(ObjectPtr<ILoggerSink>::adopt(obj));
    }

    void setLevel(LogLevel level) const { checkErrorInfo(object()->setLevel(level)); }
    LogLevel getLevel() const
    {
        LogLevel level = LogLevel::Off;
        checkErrorInfo(object()->getLevel(&level));
        return level;
    }
    Bool shouldLog(LogLevel level) const
    {
        Bool willLog = False;
        checkErrorInfo(object()->shouldLog(level, &willLog));
        return willLog;
    }
    void setPattern(const StringPtr& pattern) const
    {
        checkErrorInfo(object()->setPattern(pattern));
    }
    void flush() const { checkErrorInfo(object()->flush()); }
};

template <>
struct InterfaceToSmartPtr<ILoggerSink>
{
    using SmartPtr = LoggerSinkPtr;
};

class LastMessageLoggerSinkPrivatePtr : public ObjectPtr<ILastMessageLoggerSinkPrivate>
{
public:
    using ObjectPtr<ILastMessageLoggerSinkPrivate>::ObjectPtr;
    LastMessageLoggerSinkPrivatePtr(const ObjectPtr<ILastMessageLoggerSinkPrivate>& other)
        : ObjectPtr<ILastMessageLoggerSinkPrivate>(other)
    {}
    LastMessageLoggerSinkPrivatePtr(ObjectPtr<ILastMessageLoggerSinkPrivate>&& other) noexcept
        : ObjectPtr<ILastMessageLoggerSinkPrivate>(std::move(other))
    {}
    static LastMessageLoggerSinkPrivatePtr adopt(ILastMessageLoggerSinkPrivate* obj)
    {
        return LastMessageLoggerSinkPrivatePtr(
            ObjectPtr<ILastMessageLoggerSinkPrivate>::adopt(obj));
    }

    StringPtr getLastMessage() const
    {
        IString* lastMessage = nullptr;
        checkErrorInfo(object()->getLastMessage(&lastMessage));
        return StringPtr::adopt(lastMessage);
    }
    Bool waitForMessage(SizeT timeoutMs) const
    {
        Bool success = False;
        checkErrorInfo(object()->waitForMessage(timeoutMs, &success));
        return success;
    }
};

template <>
struct InterfaceToSmartPtr<ILastMessageLoggerSinkPrivate>
{
    using SmartPtr = LastMessageLoggerSinkPrivatePtr;
};

} // namespace daq
