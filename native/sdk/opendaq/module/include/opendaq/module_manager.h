#pragma once

#include <opendaq/module.h>

namespace daq {

/*
 * Loads the module libraries ("<name>.module.so") of its module path and routes to them: a
 * connection string goes to the module with a device type whose prefix it starts with
 * ("<prefix>://"), a function block type id to the module offering it.
 */
struct IModuleManager : IBaseObject
{
    DAQ_INTERFACE(IModuleManager, IBaseObject)
    // Loads each library once; a library that fails is logged and skipped.
    virtual ErrCode loadModules(IContext* context) = 0;
    virtual ErrCode addModule(IModule* module) = 0;
    virtual ErrCode getModules(IList** modules) = 0;
    // Device infos of every module, in module order.
    virtual ErrCode getAvailableDevices(IList** devices) = 0;
    virtual ErrCode getAvailableDeviceTypes(IDict** types) = 0;
    // NotFound when no module has a device type with the connection string's prefix.
    virtual ErrCode createDevice(IDevice** device, IString* connectionString, IComponent* parent,
                                 IPropertyObject* config) = 0;
    virtual ErrCode getAvailableFunctionBlockTypes(IDict** types) = 0;
    virtual ErrCode createFunctionBlock(IFunctionBlock** functionBlock, IString* typeId,
                                        IComponent* parent, IString* localId,
                                        IPropertyObject* config) = 0;
};

class ModuleManagerPtr : public DeviceSourcePtr<IModuleManager>
{
public:
    using DeviceSourcePtr<IModuleManager>::DeviceSourcePtr;
    ModuleManagerPtr(const ObjectPtr<IModuleManager>& other)
        : DeviceSourcePtr<IModuleManager>(other)
    {}
    static ModuleManagerPtr adopt(IModuleManager* obj)
    {
        return ModuleManagerPtr(ObjectPtr<IModuleManager>::adopt(obj));
    }
    void loadModules(const ContextPtr& context) const
    {
        checkErrorInfo(object()->loadModules(context));
    }
    void addModule(const ModulePtr& module) const { checkErrorInfo(object()->addModule(module)); }
    ListPtr<IModule> getModules() const
    {
        IList* modules = nullptr;
        checkErrorInfo(object()->getModules(&modules));
        return ListPtr<IModule>::adopt(modules);
    }
};

template <>
struct InterfaceToSmartPtr<IModuleManager>
{
    using SmartPtr = ModuleManagerPtr;
};

// Folders separated by ";"; an empty path loads nothing from disk.
ModuleManagerPtr ModuleManager(const StringPtr& modulePath);

} // namespace daq
