#pragma once

#include <opendaq/component_configuration.h>
#include <opendaq/device.h>
#include <opendaq/function_block_impl.h>
#include <opendaq/module_manager.h>

namespace daq {

SyncComponentPtr createSyncComponent(const ContextPtr& context, IComponent* owner);

/*
 * The base of devices written in modules: default folders, locks, operation modes, log files
 * and custom components, with the overridables a module replaces.
 */
template <class Intf = IDevice, class... Extra>
class GenericDevice : public FolderImpl<Intf, IUpdatable, Extra...>
{
    using Base = FolderImpl<Intf, IUpdatable, Extra...>;

public:
    GenericDevice(const ContextPtr& context, IComponent* parent, const StringPtr& localId)
        : Base(context, parent, localId)
    {
        auto* owner = static_cast<IComponent*>(static_cast<Intf*>(this));
        m_devices = defaultFolder(context, owner, "Dev");
        m_ioFolder = defaultFolder(context, owner, "IO");
        m_functionBlocks = defaultFolder(context, owner, "FB");
        m_signals = defaultFolder(context, owner, "Sig");
        m_servers = defaultFolder(context, owner, "Srv");
        m_sync = createSyncComponent(context, owner);
        std::weak_ptr<int> alive = this->aliveToken();
        m_connectionStatuses = createStatusContainerFor([this, alive](const StringPtr& name,
                                                                      const EnumerationPtr& value,
                                                                      const StringPtr& message) {
            if (alive.expired())
                return;
            const Int protocol = name.toStdString() == "ConfigurationStatus" ? 0 : 1;
            this->raise(CoreEventIdConnectionStatusChanged,
                        coreEventParams({{"StatusName", name},
                                         {"ProtocolType", Integer(protocol)},
                                         {"Value", value},
                                         {"Message", message}}));
        });
        for (const ComponentPtr& folder :
             {ComponentPtr(m_devices), ComponentPtr(m_ioFolder), ComponentPtr(m_functionBlocks),
              ComponentPtr(m_signals), ComponentPtr(m_servers), ComponentPtr(m_sync)})
            this->addDefaultItem(folder);
    }

    ErrCode getDevices(IList** out, ISearchFilter* filter) override
    {
        return listItemsOut<IDevice>(out, m_devices, filter, false);
    }
    ErrCode getFunctionBlocks(IList** out, ISearchFilter* filter) override
    {
        return listItemsOut<IFunctionBlock>(out, m_functionBlocks, filter, false);
    }
    ErrCode getChannels(IList** out, ISearchFilter* filter) override
    {
        // Channels may sit in folders below "IO": always searched through.
        return listItemsOut<IChannel>(out, m_ioFolder, filter, true);
    }
    ErrCode getChannelsRecursive(IList** out, ISearchFilter* filter) override
    {
        return listItemsOut<IChannel>(out, self(), filter, true);
    }
    ErrCode getSignals(IList** out, ISearchFilter* filter) override
    {
        return listItemsOut<ISignal>(out, m_signals, filter, false);
    }
    ErrCode getSignalsRecursive(IList** out, ISearchFilter* filter) override
    {
        return listItemsOut<ISignal>(out, self(), filter, true);
    }
    ErrCode getCustomComponents(IList** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] {
            auto list = List<IComponent>();
            for (const auto& item : this->children())
                if (!isDefaultItem(item))
                    list.pushBack(item);
            *out = list.detach();
        });
    }
    ErrCode getInfo(IPropertyObject** info) override
    {
        OPENDAQ_PARAM_NOT_NULL(info);
        return daqTry([&] {
            auto current = onGetInfo();
            hookInfo(current);
            *info = current.detach();
        });
    }
    ErrCode getAvailableDevices(IList** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] { *out = onGetAvailableDevices().detach(); });
    }
    ErrCode getAvailableDeviceTypes(IDict** out) override
    {
        OPENDAQ_PARAM_NOT_NULL(out);
        return daqTry([&] { *out = onGetAvailableDeviceTypes().detach(); });
    }
    ErrCode addDevice(IDevice** device, IString* connectionString, IPropertyObject* config) override
    {
        OPENDAQ_PARAM_NOT_NULL(device);
        OPENDAQ_PARAM_NOT_NULL(connectionString);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto added = onAddDevice(borrowAs<StringPtr>(connectionString),
                                           borrowAs<PropertyObjectPtr>(config));
            if (!added.assigned())
                throw NotFoundException("No device answers \"" +
                                        borrowAs<StringPtr>(connectionString).toStdString() +
                                        "\".");
            m_devices.addItem(added);
            *device = DevicePtr(added).detach();
        });
    }
    ErrCode removeDevice(IDevice* device) override
    {
        OPENDAQ_PARAM_NOT_NULL(device);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto item = DevicePtr(device);
            onRemoveDevice(item);
            m_devices.removeItem(item);
        });
    }
    ErrCode getAvailableFunctionBlockTypes(IDict** types) override
    {
        OPENDAQ_PARAM_NOT_NULL(types);
        return daqTry([&] { *types = onGetAvailableFunctionBlockTypes().detach(); });
    }
    ErrCode addFunctionBlock(IFunctionBlock** block, IString* typeId,
                             IPropertyObject* config) override
    {
        OPENDAQ_PARAM_NOT_NULL(block);
        OPENDAQ_PARAM_NOT_NULL(typeId);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto added = onAddFunctionBlock(borrowAs<StringPtr>(typeId),
                                                  borrowAs<PropertyObjectPtr>(config));
            if (!added.assigned())
                throw NotFoundException("No function block of type \"" +
                                        borrowAs<StringPtr>(typeId).toStdString() + "\".");
            m_functionBlocks.addItem(added);
            *block = FunctionBlockPtr(added).detach();
        });
    }
    ErrCode removeFunctionBlock(IFunctionBlock* block) override
    {
        OPENDAQ_PARAM_NOT_NULL(block);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto item = FunctionBlockPtr(block);
            onRemoveFunctionBlock(item);
            m_functionBlocks.removeItem(item);
        });
    }
    ErrCode lock() override { return setLocked(true); }
    ErrCode unlock() override { return setLocked(false); }
    ErrCode isLocked(Bool* locked) override { return writeOut(locked, m_locked.load()); }
    ErrCode getAvailableOperationModes(IList** modes) override
    {
        OPENDAQ_PARAM_NOT_NULL(modes);
        return daqTry([&] {
            auto list = List<IInteger>();
            for (const auto mode : onGetAvailableOperationModes())
                list.pushBack(Integer(static_cast<Int>(mode)));
            *modes = list.detach();
        });
    }
    ErrCode getOperationMode(OperationModeType* mode) override
    {
        return writeOut(mode, m_mode.load());
    }
    ErrCode setOperationMode(OperationModeType mode) override
    {
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] { applyOperationMode(mode, true); });
    }
    ErrCode setOperationModeRecursive(OperationModeType mode) override
    {
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            applyOperationMode(mode, true);
            for (const auto& sub : itemsOfKind<IDevice>(m_devices, search::Any(), true)) {
                for (const auto& offered : sub.getAvailableOperationModes())
                    if (static_cast<Int>(offered) == static_cast<Int>(mode)) {
                        sub.setOperationMode(mode);
                        break;
                    }
            }
        });
    }
    ErrCode getLogFileInfos(IList** infos) override
    {
        OPENDAQ_PARAM_NOT_NULL(infos);
        return daqTry([&] { *infos = onGetLogFileInfos().detach(); });
    }
    ErrCode getConnectionStatusContainer(IComponentStatusContainer** container) override
    {
        return writeOut(container, m_connectionStatuses.addRefAndReturn());
    }
    ErrCode getLog(IString** log, IString* id, Int size, Int offset) override
    {
        OPENDAQ_PARAM_NOT_NULL(log);
        OPENDAQ_PARAM_NOT_NULL(id);
        if (size < -1 || offset < 0)
            return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER,
                                 "The log size must be -1 or more and the offset 0 or more.");
        return daqTry([&] { *log = onGetLog(borrowAs<StringPtr>(id), size, offset).detach(); });
    }

    ErrCode saveConfiguration(IString** configuration) override
    {
        OPENDAQ_PARAM_NOT_NULL(configuration);
        DAQ_COMPONENT_ALIVE();
        return daqTry(
            [&] { *configuration = String(saveComponentConfiguration(this->self())).detach(); });
    }
    ErrCode loadConfiguration(IString* configuration, IUpdateParameters* config) override
    {
        if (configuration == nullptr)
            return makeErrorInfo(OPENDAQ_ERR_ARGUMENT_NULL,
                                 "Parameter configuration must not be null in the function "
                                 "\"loadConfiguration\".");
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            loadComponentConfiguration(this->self(),
                                       borrowAs<StringPtr>(configuration).toStdString(),
                                       UpdateParametersPtr(config));
            // Listeners that waited out the load's single changes resync once here.
            this->raise(CoreEventIdComponentUpdateEnd, Dict<IString, IBaseObject>());
        });
    }

    // IUpdatable
    ErrCode update(IString* serializedObject, IBaseObject* context) override
    {
        OPENDAQ_PARAM_NOT_NULL(serializedObject);
        DAQ_COMPONENT_ALIVE();
        return daqTry(
            [&] { updateObject(borrowAs<StringPtr>(serializedObject), BaseObjectPtr(context)); });
    }

    ErrCode setPropertyValue(IString* name, IBaseObject* value) override
    {
        if (m_locked.load())
            return lockedError();
        return Base::setPropertyValue(name, value);
    }
    ErrCode clearPropertyValue(IString* name) override
    {
        if (m_locked.load())
            return lockedError();
        return Base::clearPropertyValue(name);
    }

protected:
    virtual DeviceInfoPtr onGetInfo() { return nullptr; }
    // A device that adds sub-devices through the module manager offers what its modules find.
    virtual ListPtr<IBaseObject> onGetAvailableDevices()
    {
        if (!allowAddDevicesFromModules() || !hasModuleManager())
            return List<IBaseObject>();
        return ListPtr<IBaseObject>(moduleManager().getAvailableDevices());
    }
    virtual DictPtr<IString, IDeviceType> onGetAvailableDeviceTypes()
    {
        if (!allowAddDevicesFromModules() || !hasModuleManager())
            return Dict<IString, IDeviceType>();
        return moduleManager().getAvailableDeviceTypes();
    }
    // The new sub-device (parent: the "Dev" folder) or null when nothing answers.
    virtual DevicePtr onAddDevice(const StringPtr& connectionString,
                                  const PropertyObjectPtr& config)
    {
        if (!allowAddDevicesFromModules())
            throw NotSupportedException("The device does not take sub-devices.");
        return moduleManager().createDevice(connectionString, m_devices, config);
    }
    virtual void onRemoveDevice(const DevicePtr&) {}
    virtual DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes()
    {
        if (!allowAddFunctionBlocksFromModules() || !hasModuleManager())
            return Dict<IString, IFunctionBlockType>();
        return moduleManager().getAvailableFunctionBlockTypes();
    }
    virtual FunctionBlockPtr onAddFunctionBlock(const StringPtr& typeId,
                                                const PropertyObjectPtr& config)
    {
        if (!allowAddFunctionBlocksFromModules())
            throw NotSupportedException("The device does not take function blocks.");
        // A second block of a type needs a local id of its own: "<type>_<n>".
        StringPtr localId = typeId;
        for (int n = 1; m_functionBlocks.hasItem(localId); ++n)
            localId = String(typeId.toStdString() + "_" + std::to_string(n));
        return moduleManager().createFunctionBlock(typeId, m_functionBlocks, localId, config);
    }
    virtual void onRemoveFunctionBlock(const FunctionBlockPtr&) {}
    virtual std::vector<OperationModeType> onGetAvailableOperationModes()
    {
        return {OperationModeType::Idle, OperationModeType::Operation,
                OperationModeType::SafeOperation};
    }
    // Called before the mode is taken; throw to refuse it.
    virtual void onOperationModeChanged(OperationModeType) {}
    virtual ListPtr<IBaseObject> onGetLogFileInfos() { return List<IBaseObject>(); }
    virtual StringPtr onGetLog(const StringPtr& id, Int, Int)
    {
        throw NotFoundException("No log file \"" + id.toStdString() + "\".");
    }
    virtual bool allowAddDevicesFromModules() { return false; }
    virtual bool allowAddFunctionBlocksFromModules() { return false; }
    // Takes the state of the device's object in a configuration: its own attributes, values
    // and folders, and through their hooks its sub-devices. Modules extend it and call this
    // base; context belongs to the loader and is passed on unchanged.
    virtual void updateObject(const StringPtr& serializedObject, const BaseObjectPtr& context)
    {
        updateComponentObject(ComponentPtr(static_cast<IComponent*>(this->self())),
                              serializedObject.toStdString(), context);
    }

    IFolder* self() { return static_cast<IFolder*>(static_cast<Intf*>(this)); }

    bool hasModuleManager() const
    {
        return this->m_context.assigned() && this->m_context.getModuleManager().assigned();
    }
    // The context's module manager; NotImplemented when the context has none.
    ModuleManagerPtr moduleManager() const
    {
        const auto manager =
            this->m_context.assigned() ? this->m_context.getModuleManager() : BaseObjectPtr();
        if (!manager.assigned())
            throw NotImplementedException("The context has no module manager.");
        return manager.template asPtr<IModuleManager>();
    }

    // Channels and custom components go here.
    void addChannel(const ChannelPtr& channel) { m_ioFolder.addItem(channel); }
    void addSignal(const SignalPtr& signal) { m_signals.addItem(signal); }
    void addCustomComponent(const ComponentPtr& component) { this->addItemChecked(component); }

    FolderConfigPtr m_devices;
    FolderConfigPtr m_ioFolder;
    FolderConfigPtr m_functionBlocks;
    FolderConfigPtr m_signals;
    FolderConfigPtr m_servers;
    SyncComponentPtr m_sync;
    ComponentStatusContainerPtr m_connectionStatuses;

    void internalDispose() override
    {
        hookInfo(nullptr);
        Base::internalDispose();
    }

private:
    static ErrCode lockedError()
    {
        return makeErrorInfo(OPENDAQ_ERR_DEVICE_LOCKED, "The device is locked.");
    }
    bool isDefaultItem(const ComponentPtr& item) const
    {
        return item == m_devices || item == m_ioFolder || item == m_functionBlocks ||
               item == m_signals || item == m_servers || item == m_sync;
    }
    ErrCode setLocked(bool locked)
    {
        DAQ_COMPONENT_ALIVE();
        if (m_locked.exchange(locked) == locked)
            return OPENDAQ_IGNORED;
        return daqTry([&] {
            this->raise(CoreEventIdDeviceLockStateChanged,
                        coreEventParams({{"IsLocked", Boolean(locked)}}));
        });
    }
    void applyOperationMode(OperationModeType mode, bool raiseEvent)
    {
        const auto offered = onGetAvailableOperationModes();
        if (std::find(offered.begin(), offered.end(), mode) == offered.end())
            throw InvalidParameterException("The device does not offer the operation mode " +
                                            std::to_string(static_cast<Int>(mode)) + ".");
        if (m_mode.load() == mode)
            return;
        onOperationModeChanged(mode);
        m_mode.store(mode);
        if (raiseEvent)
            this->raise(CoreEventIdDeviceOperationModeChanged,
                        coreEventParams({{"OperationMode", Integer(static_cast<Int>(mode))}}));
    }

    // The info's property events are raised from the device, under the path "DaqDeviceInfo".
    // The client list is left out: the device reports clients as properties added to and
    // removed from "DaqDeviceInfo.activeClientConnections", not as rewrites of the list.
    void hookInfo(const PropertyObjectPtr& info)
    {
        PropertyObjectPtr previous;
        {
            std::lock_guard lock(this->m_mutex);
            if (m_hookedInfo.getObject() == info.getObject())
                return;
            previous = m_hookedInfo;
            m_hookedInfo = info;
        }
        setInfoTrigger(previous, nullptr);
        if (!info.assigned())
            return;
        std::weak_ptr<int> alive = this->aliveToken();
        setInfoTrigger(
            info, Procedure([this, alive](const BaseObjectPtr& packed) {
                if (alive.expired())
                    return;
                const auto list = ListPtr<IBaseObject>(packed.asPtr<IList>());
                const auto params = DictPtr<IString, IBaseObject>(list.getItemAt(2).asPtr<IDict>());
                if (static_cast<Int>(list.getItemAt(0)) == CoreEventIdPropertyValueChanged &&
                    params.get("Name").toString() == "activeClientConnections")
                    return;
                prependCoreEventPath(packed, "DaqDeviceInfo");
                this->forwardPropertyEvent(packed);
            }));
    }
    static void setInfoTrigger(const PropertyObjectPtr& info, const ProcedurePtr& trigger)
    {
        void* intf = nullptr;
        if (!info.assigned() ||
            OPENDAQ_FAILED(info->borrowInterface(IPropertyObjectInternal::Id, &intf)) ||
            OPENDAQ_FAILED(
                static_cast<IPropertyObjectInternal*>(intf)->setCoreEventTrigger(trigger)))
            clearErrorInfo();
    }

    std::atomic<bool> m_locked{false};
    std::atomic<OperationModeType> m_mode{OperationModeType::Operation};
    PropertyObjectPtr m_hookedInfo;
};

} // namespace daq
