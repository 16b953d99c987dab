#pragma once

#include <opendaq/logger_component.h>

namespace daq {

// The components of the SDK by name, over one set of sinks fixed at creation. A new
// component starts at the logger's level and its flush level; each can be changed on its own
// afterwards. Every method is safe to call from any thread.
struct ILogger : IBaseObject
{
    DAQ_INTERFACE(ILogger, IBaseObject)
    // The level of components added from now on.
    virtual ErrCode setLevel(LogLevel level) = 0;
    virtual ErrCode getLevel(LogLevel* level) = 0;
    virtual ErrCode getOrAddComponent(IString* name, ILoggerComponent** component) = 0;
    // OPENDAQ_ERR_ALREADYEXISTS when the name is taken.
    virtual ErrCode addComponent(IString* name, ILoggerComponent** component) = 0;
    // OPENDAQ_ERR_NOTFOUND when there is none of that name.
    virtual ErrCode removeComponent(IString* name) = 0;
    // In the order they were added.
    virtual ErrCode getComponents(IList** components) = 0;
    // OPENDAQ_ERR_NOTFOUND when there is none of that name.
    virtual ErrCode getComponent(IString* name, ILoggerComponent** component) = 0;
    // Flushes every component and sink.
    virtual ErrCode flush() = 0;
    // Sets the flush level of every component, present and future.
    virtual ErrCode flushOnLevel(LogLevel level) = 0;
};

class LoggerPtr : public ObjectPtr<ILogger>
{
public:
    using ObjectPtr<ILogger>::ObjectPtr;
    LoggerPtr(const ObjectPtr<ILogger>& other) : ObjectPtr<ILogger>(other) {}
    LoggerPtr(ObjectPtr<ILogger>&& other) noexcept : ObjectPtr<ILogger>(std::move(other)) {}
    static LoggerPtr adopt(ILogger* obj) { return LoggerPtr(ObjectPtr<ILogger>::adopt(obj)); }

    void setLevel(LogLevel level) const { checkErrorInfo(object()->setLevel(level)); }
    LogLevel getLevel() const
    {
        LogLevel level = LogLevel::Off;
        checkErrorInfo(object()->getLevel(&level));
        return level;
    }
    LoggerComponentPtr getOrAddComponent(const StringPtr& name) const
    {
        return component(&ILogger::getOrAddComponent, name);
    }
    LoggerComponentPtr addComponent(const StringPtr& name) const
    {
        return component(&ILogger::addComponent, name);
    }
    void removeComponent(const StringPtr& name) const
    {
        checkErrorInfo(object()->removeComponent(name));
    }
    ListPtr<ILoggerComponent> getComponents() const
    {
        IList* components = nullptr;
        checkErrorInfo(object()->getComponents(&components));
        return ListPtr<ILoggerComponent>::adopt(components);
    }
    LoggerComponentPtr getComponent(const StringPtr& name) const
    {
        return component(&ILogger::getComponent, name);
    }
    void flush() const { checkErrorInfo(object()->flush()); }
    void flushOnLevel(LogLevel level) const { checkErrorInfo(object()->flushOnLevel(level)); }

private:
    LoggerComponentPtr component(ErrCode (ILogger::*method)(IString*, ILoggerComponent**),
                                 const StringPtr& name) const
    {
        ILoggerComponent* found = nullptr;
        checkErrorInfo((object()->*method)(name, &found));
        return LoggerComponentPtr::adopt(found);
    }
};

template <>
struct InterfaceToSmartPtr<ILogger>
{
    using SmartPtr = LoggerPtr;
};

} // namespace daq
