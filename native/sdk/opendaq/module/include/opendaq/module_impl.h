#pragma once

#include <coretypes/implementation.h>
#include <opendaq/log.h>
#include <opendaq/module.h>

namespace daq {

// The SDK version a module is built against; a module library refuses to run on an SDK whose
// major differs or whose minor is older.
inline constexpr Int DaqSdkVersionMajor = 3;
inline constexpr Int DaqSdkVersionMinor = 40;
inline constexpr Int DaqSdkVersionPatch = 0;

// The version of the daq_sdk library that is loaded (not the one a module was built against).
VersionInfo daqSdkLibraryVersion();
// OPENDAQ_SUCCESS when a module built against `builtFor` can run on the loaded library; else
// OPENDAQ_ERR_GENERALERROR with the reason in *message.
ErrCode checkSdkCompatibility(VersionInfo builtFor, IString** message);

/*
 * The base of a module: its name, version and optional id, its context and a logger component
 * (named after the id, or "Module"). A module overrides what it offers; the defaults offer
 * nothing and refuse creation with NotSupported.
 */
class Module : public ImplementationOf<IModule>
{
public:
    Module(StringPtr name, VersionInfo version, ContextPtr context, StringPtr id = nullptr);

    ErrCode getName(IString** name) override;
    ErrCode getId(IString** id) override;
    ErrCode getVersionInfo(VersionInfo* version) override;
    ErrCode getAvailableDevices(IList** devices) override;
    ErrCode getAvailableDeviceTypes(IDict** types) override;
    ErrCode createDevice(IDevice** device, IString* connectionString, IComponent* parent,
                         IPropertyObject* config) override;
    ErrCode getAvailableFunctionBlockTypes(IDict** types) override;
    ErrCode createFunctionBlock(IFunctionBlock** functionBlock, IString* typeId, IComponent* parent,
                                IString* localId, IPropertyObject* config) override;

protected:
    virtual ListPtr<IPropertyObject> onGetAvailableDevices();
    virtual DictPtr<IString, IDeviceType> onGetAvailableDeviceTypes();
    virtual DevicePtr onCreateDevice(const StringPtr& connectionString, const ComponentPtr& parent,
                                     const PropertyObjectPtr& config);
    virtual DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes();
    virtual FunctionBlockPtr onCreateFunctionBlock(const StringPtr& typeId,
                                                   const ComponentPtr& parent,
                                                   const StringPtr& localId,
                                                   const PropertyObjectPtr& config);

    void internalDispose() override;

    ContextPtr m_context;
    LoggerComponentPtr m_loggerComponent;

private:
    StringPtr m_name;
    StringPtr m_id;
    VersionInfo m_version;
};

// Builds the module for the entry point; exceptions become result codes.
template <class ModuleClass>
ErrCode createModuleOf(IModule** module, IContext* context) noexcept
{
    OPENDAQ_PARAM_NOT_NULL(module);
    return daqTry([&] { *module = createObject<IModule, ModuleClass>(ContextPtr(context)); });
}

} // namespace daq

#define DAQ_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The entry points of a module library: createModule and the SDK version check. ModuleClass is
// constructed from the context alone.
#define DEFINE_MODULE_EXPORTS(ModuleClass)                                                         \
    DAQ_MODULE_EXPORT ::daq::ErrCode createModule(::daq::IModule** module,                         \
                                                  ::daq::IContext* context)                        \
    {                                                                                              \
        return ::daq::createModuleOf<ModuleClass>(module, context);                                \
    }                                                                                              \
    DAQ_MODULE_EXPORT ::daq::ErrCode checkDependencies(::daq::IString** message)                   \
    {                                                                                              \
        return ::daq::checkSdkCompatibility(                                                       \
            {::daq::DaqSdkVersionMajor, ::daq::DaqSdkVersionMinor, ::daq::DaqSdkVersionPatch},     \
            message);                                                                              \
    }                                                                                              \
    DAQ_MODULE_EXPORT ::daq::SizeT daqGetObjectCount()                                             \
    {                                                                                              \
        return ::daq::getTrackedObjectCount();                                                     \
    }

// The same creation under a second export name (some hosts look a module up by its own name).
#define DEFINE_MODULE_ALIAS(ExportName, ModuleClass)                                               \
    DAQ_MODULE_EXPORT ::daq::ErrCode ExportName(::daq::IModule** module, ::daq::IContext* context) \
    {                                                                                              \
        return ::daq::createModuleOf<ModuleClass>(module, context);                                \
    }
