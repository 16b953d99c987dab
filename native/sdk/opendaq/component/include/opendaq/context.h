#pragma once

#include <coreobjects/event.h>
#include <coreobjects/property_object_ptr.h>
#include <coretypes/coretypes.h>
#include <coretypes/dict_ptr.h>
#include <coretypes/type_ptrs.h>
#include <opendaq/logger.h>

namespace daq {

// The ids of every core event, ten apart in declaration order (the first four are raised by
// property objects themselves, see coreobjects/property_object_ptr.h).
enum ComponentCoreEventId : Int
{
    CoreEventIdComponentAdded = 40,
    CoreEventIdComponentRemoved = 50,
    CoreEventIdSignalConnected = 60,
    CoreEventIdSignalDisconnected = 70,
    CoreEventIdDataDescriptorChanged = 80,
    CoreEventIdComponentUpdateEnd = 90,
    CoreEventIdAttributeChanged = 100,
    CoreEventIdTagsChanged = 110,
    CoreEventIdStatusChanged = 120,
    CoreEventIdTypeAdded = 130,
    CoreEventIdTypeRemoved = 140,
    CoreEventIdDeviceDomainChanged = 150,
    CoreEventIdDeviceLockStateChanged = 160,
    CoreEventIdConnectionStatusChanged = 170,
    CoreEventIdDeviceOperationModeChanged = 180,
    CoreEventIdPropertyOrderChanged = 190,
};

// The name a core event id is raised with ("ComponentAdded" for 40); empty for unknown ids.
std::string coreEventName(Int id);

struct ICoreEventArgs : IEventArgs
{
    DAQ_INTERFACE(ICoreEventArgs, IEventArgs)
    virtual ErrCode getParameters(IDict** parameters) = 0;
};

// What every component shares: the core event that reports each change in the tree, the type
// manager, the logger and the module manager.
struct IContext : IBaseObject
{
    DAQ_INTERFACE(IContext, IBaseObject)
    virtual ErrCode getOnCoreEvent(IEvent** event) = 0;
    virtual ErrCode getTypeManager(ITypeManager** manager) = 0;
    virtual ErrCode getLogger(ILogger** logger) = 0;
    // An IModuleManager (opendaq/module_manager.h), or null when the context has none.
    virtual ErrCode getModuleManager(IBaseObject** manager) = 0;
};

class CoreEventArgsPtr : public ObjectPtr<ICoreEventArgs>
{
public:
    using ObjectPtr<ICoreEventArgs>::ObjectPtr;
    CoreEventArgsPtr(const ObjectPtr<ICoreEventArgs>& other) : ObjectPtr<ICoreEventArgs>(other) {}
    static CoreEventArgsPtr adopt(ICoreEventArgs* obj)
    {
        return CoreEventArgsPtr(ObjectPtr<ICoreEventArgs>::adopt(obj));
    }
    Int getEventId() const
    {
        Int id = 0;
        checkErrorInfo(object()->getEventId(&id));
        return id;
    }
    StringPtr getEventName() const
    {
        IString* name = nullptr;
        checkErrorInfo(object()->getEventName(&name));
        return StringPtr::adopt(name);
    }
    DictPtr<IString, IBaseObject> getParameters() const
    {
        IDict* params = nullptr;
        checkErrorInfo(object()->getParameters(&params));
        return DictPtr<IString, IBaseObject>::adopt(params);
    }
};

template <>
struct InterfaceToSmartPtr<ICoreEventArgs>
{
    using SmartPtr = CoreEventArgsPtr;
};

class ContextPtr : public ObjectPtr<IContext>
{
public:
    using ObjectPtr<IContext>::ObjectPtr;
    ContextPtr(const ObjectPtr<IContext>& other) : ObjectPtr<IContext>(other) {}
    static ContextPtr adopt(IContext* obj) { return ContextPtr(ObjectPtr<IContext>::adopt(obj)); }
    EventPtr getOnCoreEvent() const
    {
        IEvent* event = nullptr;
        checkErrorInfo(object()->getOnCoreEvent(&event));
        return EventPtr::adopt(event);
    }
    TypeManagerPtr getTypeManager() const
    {
        ITypeManager* manager = nullptr;
        checkErrorInfo(object()->getTypeManager(&manager));
        return TypeManagerPtr::adopt(manager);
    }
    LoggerPtr getLogger() const
    {
        ILogger* logger = nullptr;
        checkErrorInfo(object()->getLogger(&logger));
        return LoggerPtr::adopt(logger);
    }
    BaseObjectPtr getModuleManager() const
    {
        IBaseObject* manager = nullptr;
        checkErrorInfo(object()->getModuleManager(&manager));
        return BaseObjectPtr::adopt(manager);
    }
};

template <>
struct InterfaceToSmartPtr<IContext>
{
    using SmartPtr = ContextPtr;
};

ErrCode createCoreEventArgs(ICoreEventArgs** obj, Int id, IDict* parameters);
// Arguments named after their id; parameters may be null (an empty dictionary).
CoreEventArgsPtr CoreEventArgs(Int id, const DictPtr<IString, IBaseObject>& parameters);
ErrCode createContext(IContext** obj, ITypeManager* typeManager);
// A context over the given type manager, or a new one when it is null; its logger writes nowhere.
ContextPtr Context(const TypeManagerPtr& typeManager = nullptr);
/*
 * A context with its logger (null: one that writes nowhere), type manager (null: a new one) and
 * module manager (may be null). The module manager's modules hold the context, so the owner of
 * both disposes the context at its end: disposing drops the logger, module manager and handlers.
 */
ContextPtr Context(const LoggerPtr& logger, const TypeManagerPtr& typeManager,
                   const BaseObjectPtr& moduleManager);

} // namespace daq
