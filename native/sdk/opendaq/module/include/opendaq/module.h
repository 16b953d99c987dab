/*
 * Declares the plug-in interface of a module library and the smart pointers through which it is
 * called. Interface methods report through an ErrCode and hand results back in out-parameters; the
 * pointer classes turn a failing code into an exception with checkErrorInfo and adopt the returned
 * reference. The discovery and creation wrappers sit in a template over the interface, so IModule
 * and the module manager's interface share them as long as their method signatures stay the same.
 */
#pragma once

#include <opendaq/device.h>

namespace daq {

// Plain numbers rather than a reference-counted object, so getVersionInfo fills the caller's
// struct and there is nothing to release.
struct VersionInfo
{
    Int major = 0;
    Int minor = 0;
    Int patch = 0;
};

// A plug-in library's view for the module manager: what it is, what it can create, and the
// creation itself.
struct IModule : IBaseObject
{
    DAQ_INTERFACE(IModule, IBaseObject)
    virtual ErrCode getName(IString** name) = 0;
    // Null when the module was given none.
    virtual ErrCode getId(IString** id) = 0;
    virtual ErrCode getVersionInfo(VersionInfo* version) = 0;
    // Device infos (see DeviceInfoPtr) of the devices the module finds.
    virtual ErrCode getAvailableDevices(IList** devices) = 0;
    // Type id → IDeviceType.
    virtual ErrCode getAvailableDeviceTypes(IDict** types) = 0;
    // The new device comes back in the first parameter with a reference that the caller takes
    // over.
    virtual ErrCode createDevice(IDevice** device, IString* connectionString, IComponent* parent,
                                 IPropertyObject* config) = 0;
    // Type id → IFunctionBlockType.
    virtual ErrCode getAvailableFunctionBlockTypes(IDict** types) = 0;
    virtual ErrCode createFunctionBlock(IFunctionBlock** functionBlock, IString* typeId,
                                        IComponent* parent, IString* localId,
                                        IPropertyObject* config) = 0;
};

// The discovery and creation calls that modules and the module manager share.
template <typename Intf>
class DeviceSourcePtr : public ObjectPtr<Intf>
{
public:
    using ObjectPtr<Intf>::ObjectPtr;
    DeviceSourcePtr(const ObjectPtr<Intf>& other) : ObjectPtr<Intf>(other) {}

    ListPtr<IPropertyObject> getAvailableDevices() const
    {
        IList* devices = nullptr;
        // The base class depends on Intf, so object() can only be found through this->. A failing
        // code throws here, before anything is adopted.
        checkErrorInfo(this->object()->getAvailableDevices(&devices));
        // adopt takes over the reference the call handed out without adding one, so the list is
        // released exactly once.
        return ListPtr<IPropertyObject>::adopt(devices);
    }
    DictPtr<IString, IDeviceType> getAvailableDeviceTypes() const
    {
        IDict* types = nullptr;
        checkErrorInfo(this->object()->getAvailableDeviceTypes(&types));
        return DictPtr<IString, IDeviceType>::adopt(types);
    }
    DevicePtr createDevice(const StringPtr& connectionString, const ComponentPtr& parent,
                           const PropertyObjectPtr& config = nullptr) const
    {
        IDevice* device = nullptr;
        checkErrorInfo(this->object()->createDevice(&device, connectionString,
                                                    static_cast<IComponent*>(parent), config));
        return DevicePtr::adopt(device);
    }
    DictPtr<IString, IFunctionBlockType> getAvailableFunctionBlockTypes() const
    {
        IDict* types = nullptr;
        checkErrorInfo(this->object()->getAvailableFunctionBlockTypes(&types));
        return DictPtr<IString, IFunctionBlockType>::adopt(types);
    }
    FunctionBlockPtr createFunctionBlock(const StringPtr& typeId, const ComponentPtr& parent,
                                         const StringPtr& localId,
                                         const PropertyObjectPtr& config = nullptr) const
    {
        IFunctionBlock* block = nullptr;
        checkErrorInfo(this->object()->createFunctionBlock(
            &block, typeId, static_cast<IComponent*>(parent), localId, config));
        return FunctionBlockPtr::adopt(block);
    }
};

// Adds the identity queries, which only a module answers, to the shared discovery and creation
// calls.
class ModulePtr : public DeviceSourcePtr<IModule>
{
public:
    using DeviceSourcePtr<IModule>::DeviceSourcePtr;
    // Inherited constructors do not include the conversion from the base pointer, and adopt relies
    // on it.
    ModulePtr(const ObjectPtr<IModule>& other) : DeviceSourcePtr<IModule>(other) {}
    static ModulePtr adopt(IModule* obj) { return ModulePtr(ObjectPtr<IModule>::adopt(obj)); }

    StringPtr getName() const { return text(&IModule::getName); }
    StringPtr getId() const { return text(&IModule::getId); }
    VersionInfo getVersionInfo() const
    {
        VersionInfo version;
        checkErrorInfo(object()->getVersionInfo(&version));
        return version;
    }

private:
    // Takes the getter as a member pointer so that name and id share one path for errors and
    // ownership. The id may come back null, so callers of getId should test assigned() before
    // using it.
    StringPtr text(ErrCode (IModule::*getter)(IString**)) const
    {
        IString* value = nullptr;
        checkErrorInfo((object()->*getter)(&value));
        return StringPtr::adopt(value);
    }
};

// Maps the interface to its wrapper, so templates that look up the smart pointer for IModule get
// ModulePtr with its named calls.
template <>
struct InterfaceToSmartPtr<IModule>
{
    using SmartPtr = ModulePtr;
};

} // namespace daq
