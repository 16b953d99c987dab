#pragma once

#include "bench.h"
#include "configuration_store.h"
#include "sim_channel.h"

#include <memory>
#include <opendaq/device_impl.h>

namespace daq::sim {

/*
 * The client side of one connection to a bench device: its component tree, built from the
 * bench, with the state of the device on the other end. Writes, locks, operation modes and
 * configurations go to that state, so they are there again on the next connection; other
 * clients' connections and lost connections arrive as events.
 */
class SimDevice final : public GenericDevice<>
{
public:
    SimDevice(const ContextPtr& context, const ComponentPtr& parent, std::shared_ptr<Bench> bench,
              std::shared_ptr<DeviceState> state, std::shared_ptr<ClientSession> session,
              const std::string& connectionString);
    ~SimDevice() override;

    ErrCode setPropertyValue(IString* name, IBaseObject* value) override;
    ErrCode clearPropertyValue(IString* name) override;
    ErrCode lock() override;
    ErrCode unlock() override;
    // An armed disconnect refusal keeps the device where it is, connected.
    ErrCode remove() override;

protected:
    DeviceInfoPtr onGetInfo() override { return m_info; }
    ListPtr<IBaseObject> onGetAvailableDevices() override;
    DictPtr<IString, IDeviceType> onGetAvailableDeviceTypes() override;
    DevicePtr onAddDevice(const StringPtr& connectionString,
                          const PropertyObjectPtr& config) override;
    DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes() override;
    FunctionBlockPtr onAddFunctionBlock(const StringPtr& typeId,
                                        const PropertyObjectPtr& config) override;
    void onRemoveFunctionBlock(const FunctionBlockPtr& block) override;
    std::vector<OperationModeType> onGetAvailableOperationModes() override;
    void onOperationModeChanged(OperationModeType mode) override;
    ListPtr<IBaseObject> onGetLogFileInfos() override;
    StringPtr onGetLog(const StringPtr& id, Int size, Int offset) override;
    void onRemoved() override;
    // A disposed tree (its instance released) ends the connection even while references remain.
    void internalDispose() override;

private:
    class Link;
    friend class Link;

    void buildProperties();
    void buildChannels();
    void buildCustomComponents();
    void buildStatuses();
    void restoreState();
    void applyValues(const std::map<std::string, nlohmann::json>& values);
    // A value another client (or a loaded configuration) set; applied when it differs.
    void applyValue(const std::string& path, const nlohmann::json& value);
    void onLockChanged(bool locked);
    void onOperationModeChangedElsewhere(const std::string& mode);
    void onClientsChanged(const ClientRecord& client, bool added);
    void onConnectionStatus(int64_t status, const std::string& message);
    void onDescriptorChange(const std::string& channelId);
    void onSampleRateChange(const std::string& channelId, int64_t rate);
    void onDomainResolutionLoss(const std::string& channelId, bool lost);
    SimChannel* channel(const std::string& localId) const;
    void disconnect();
    // After a write of a device property: the state keeps the new value.
    ErrCode keepInState(IString* name, ErrCode written);
    ComponentPtr me()
    {
        return ComponentPtr(static_cast<IComponent*>(static_cast<IDevice*>(this)));
    }

    std::shared_ptr<Bench> m_bench;
    std::shared_ptr<DeviceState> m_state;
    std::shared_ptr<ClientSession> m_session;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<ConfigurationStore> m_store;
    DeviceInfoConfigPtr m_info;
    std::vector<std::pair<SimChannel*, std::shared_ptr<ChannelOutput>>> m_channels;
    EnumerationTypePtr m_connectionStatusType;
    int m_nextBlock = 0;
    bool m_restoring = false;
    // Once the connection is lost for good the device's data never resumes.
    bool m_lostForGood = false;
};

/*
 * Connects to the bench device that answers the connection string, with the add-device config
 * (its "Device" / "OpenDAQNativeConfiguration" / "TransportLayerConfig" section gives the client
 * type and the monitoring values). Null when the device's fault yields no device; NotFound when
 * nothing answers; the state's refusals (control client rejected, connection limit) as thrown.
 */
DevicePtr connectSimDevice(const ContextPtr& context, const ComponentPtr& parent,
                           const std::shared_ptr<Bench>& bench, const std::string& connectionString,
                           const PropertyObjectPtr& config);

} // namespace daq::sim
