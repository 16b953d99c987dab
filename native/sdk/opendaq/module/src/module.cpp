#include <opendaq/module_impl.h>

namespace daq {

VersionInfo daqSdkLibraryVersion()
{
    return {DaqSdkVersionMajor, DaqSdkVersionMinor, DaqSdkVersionPatch};
}

ErrCode checkSdkCompatibility(VersionInfo builtFor, IString** message)
{
    const auto loaded = daqSdkLibraryVersion();
    if (builtFor.major == loaded.major && builtFor.minor <= loaded.minor)
        return OPENDAQ_SUCCESS;
    if (message != nullptr)
        *message = String("The module needs SDK " + std::to_string(builtFor.major) + "." +
                          std::to_string(builtFor.minor) + "; the loaded SDK is " +
                          std::to_string(loaded.major) + "." + std::to_string(loaded.minor) + ".")
                       .detach();
    return OPENDAQ_ERR_GENERALERROR;
}

Module::Module(StringPtr name, VersionInfo version, ContextPtr context, StringPtr id)
    : m_context(std::move(context)), m_name(std::move(name)), m_id(std::move(id)),
      m_version(version)
{
    if (!m_context.assigned())
        throw ArgumentNullException("A module needs a context.");
    if (!m_name.assigned())
        m_name = String("");
    const auto logger = m_context.getLogger();
    if (logger.assigned())
        m_loggerComponent = logger.getOrAddComponent(
            m_id.assigned() && m_id.getLength() > 0 ? m_id : String("Module"));
}

ErrCode Module::getName(IString** name)
{
    return writeOut(name, m_name.addRefAndReturn());
}

ErrCode Module::getId(IString** id)
{
    return writeOut(id, m_id.addRefAndReturn());
}

ErrCode Module::getVersionInfo(VersionInfo* version)
{
    OPENDAQ_PARAM_NOT_NULL(version);
    *version = m_version;
    return OPENDAQ_SUCCESS;
}

ErrCode Module::getAvailableDevices(IList** devices)
{
    OPENDAQ_PARAM_NOT_NULL(devices);
    return daqTry([&] { *devices = onGetAvailableDevices().detach(); });
}

ErrCode Module::getAvailableDeviceTypes(IDict** types)
{
    OPENDAQ_PARAM_NOT_NULL(types);
    return daqTry([&] { *types = onGetAvailableDeviceTypes().detach(); });
}

ErrCode Module::createDevice(IDevice** device, IString* connectionString, IComponent* parent,
                             IPropertyObject* config)
{
    OPENDAQ_PARAM_NOT_NULL(device);
    OPENDAQ_PARAM_NOT_NULL(connectionString);
    return daqTry([&] {
        auto created = onCreateDevice(StringPtr(connectionString), ComponentPtr(parent),
                                      PropertyObjectPtr(config));
        if (!created.assigned())
            throw NotFoundException("The module \"" + m_name.toStdString() +
                                    "\" created no device for \"" +
                                    StringPtr(connectionString).toStdString() + "\".");
        *device = created.detach();
    });
}

ErrCode Module::getAvailableFunctionBlockTypes(IDict** types)
{
    OPENDAQ_PARAM_NOT_NULL(types);
    return daqTry([&] { *types = onGetAvailableFunctionBlockTypes().detach(); });
}

ErrCode Module::createFunctionBlock(IFunctionBlock** functionBlock, IString* typeId,
                                    IComponent* parent, IString* localId, IPropertyObject* config)
{
    OPENDAQ_PARAM_NOT_NULL(functionBlock);
    OPENDAQ_PARAM_NOT_NULL(typeId);
    return daqTry([&] {
        auto created = onCreateFunctionBlock(StringPtr(typeId), ComponentPtr(parent),
                                             StringPtr(localId), PropertyObjectPtr(config));
        if (!created.assigned())
            throw NotFoundException("The module \"" + m_name.toStdString() +
                                    "\" created no function block of type \"" +
                                    StringPtr(typeId).toStdString() + "\".");
        *functionBlock = created.detach();
    });
}

ListPtr<IPropertyObject> Module::onGetAvailableDevices()
{
    return List<IPropertyObject>();
}

DictPtr<IString, IDeviceType> Module::onGetAvailableDeviceTypes()
{
    return Dict<IString, IDeviceType>();
}

DevicePtr Module::onCreateDevice(const StringPtr&, const ComponentPtr&, const PropertyObjectPtr&)
{
    throw NotSupportedException("The module \"" + m_name.toStdString() + "\" creates no devices.");
}

DictPtr<IString, IFunctionBlockType> Module::onGetAvailableFunctionBlockTypes()
{
    return Dict<IString, IFunctionBlockType>();
}

FunctionBlockPtr Module::onCreateFunctionBlock(const StringPtr&, const ComponentPtr&,
                                               const StringPtr&, const PropertyObjectPtr&)
{
    throw NotSupportedException("The module \"" + m_name.toStdString() +
                                "\" creates no function blocks.");
}

void Module::internalDispose()
{
    m_loggerComponent = nullptr;
    m_context = nullptr;
}

} // namespace daq
