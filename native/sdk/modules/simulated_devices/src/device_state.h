#pragma once

#include "bench_spec.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace daq::sim {

// The client types of the native configuration protocol, with openDAQ's numbers.
enum class ClientType : int64_t
{
    Control = 0,
    ExclusiveControl = 1,
    ViewOnly = 2,
};

std::string clientTypeName(ClientType type);
// InvalidParameterException for a name or number that is none of the three.
ClientType clientTypeFromName(const std::string& name);
ClientType clientTypeFromNumber(int64_t number);

struct ClientRecord
{
    uint64_t id = 0;
    std::string address;
    std::string hostName;
    ClientType type = ClientType::Control;
    bool monitoringEnabled = false;
    int64_t inactivityTimeout = 0;
    int64_t heartbeatPeriod = 0;
    int64_t requestTimeout = 0;
    // Listed by the bench: another program's connection, not one of this process.
    bool external = false;
};

// What a connected client device hears of the device on the other end.
class StateListener
{
public:
    virtual ~StateListener() = default;
    virtual void clientsChanged(const ClientRecord& client, bool added) = 0;
    virtual void connectionStatusChanged(int64_t status, const std::string& message) = 0;
    // A descriptor change or a sample-rate change the bench asks for (fault injection).
    virtual void descriptorChangeRequested(const std::string& channelId) = 0;
    virtual void sampleRateChangeRequested(const std::string& channelId, int64_t rate) = 0;
    // The channel's domain signal reads without tick resolution (true) or as before (false).
    virtual void domainResolutionLossRequested(const std::string& channelId, bool lost) = 0;
    // What another client changed; a null value means back to the default. A listener applies
    // only what differs from its own tree, which ends the echo of its own writes.
    virtual void valueChanged(const std::string& path, const nlohmann::json& value) = 0;
    virtual void valuesReplaced(const std::map<std::string, nlohmann::json>& values) = 0;
    virtual void lockChanged(bool locked) = 0;
    virtual void operationModeChanged(const std::string& mode) = 0;
};

class DeviceState;

// One client's connection; closing it (or dropping it) takes the client off the device.
class ClientSession
{
public:
    ClientSession(std::weak_ptr<DeviceState> device, ClientRecord record);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    const ClientRecord& record() const { return m_record; }
    void close();

private:
    std::weak_ptr<DeviceState> m_device;
    ClientRecord m_record;
    std::once_flag m_closed;
};

/*
 * The device on the far side of the connection: what stays when a client disconnects (stored
 * values, lock, operation mode, current configuration, statuses) and the clients connected.
 * Thread-safe; listeners are called without the state's lock held.
 */
class DeviceState : public std::enable_shared_from_this<DeviceState>
{
public:
    DeviceState(DeviceSpec spec, std::filesystem::path folder, int64_t startMicros);

    const DeviceSpec& spec() const { return m_spec; }
    // The device's own folder on disk (its configurations); made when first asked for.
    std::filesystem::path folder() const;
    // When the device started acquiring: sample 0 of every channel.
    int64_t startMicros() const { return m_startMicros; }

    struct ConnectRequest
    {
        ClientType type = ClientType::Control;
        std::string address;
        std::string hostName;
        bool monitoringEnabled = false;
        int64_t inactivityTimeout = 0;
        int64_t heartbeatPeriod = 0;
        int64_t requestTimeout = 0;
    };
    // ControlClientRejectedException when control is not free, ConnectionLimitReachedException
    // when the device serves as many clients as it takes.
    std::shared_ptr<ClientSession> connect(const ConnectRequest& request);
    std::vector<ClientRecord> clients() const;

    void addListener(const std::shared_ptr<StateListener>& listener);

    // Values that survive reconnecting, by property path ("Gain", "AI0.Frequency"). Changes
    // reach every connected client.
    std::optional<nlohmann::json> value(const std::string& path) const;
    void setValue(const std::string& path, const nlohmann::json& value);
    // Back to the default value.
    void eraseValue(const std::string& path);
    std::map<std::string, nlohmann::json> values() const;
    void replaceValues(std::map<std::string, nlohmann::json> values);

    bool locked() const;
    void setLocked(bool locked);
    std::string operationMode() const;
    void setOperationMode(const std::string& mode);

    // The configuration last saved or loaded, and whether values changed since.
    std::string currentConfiguration() const;
    bool configurationModified() const;
    void setCurrentConfiguration(const std::string& name);

    int64_t connectionStatus() const;

    // Fault injection: the connection drops (status 1 Reconnecting, or 2 Unrecoverable) and
    // comes back (0 Connected).
    void loseConnection(bool recoverable = true);
    void recoverConnection();
    void requestDescriptorChange(const std::string& channelId);
    void requestSampleRateChange(const std::string& channelId, int64_t rate);
    void requestDomainResolutionLoss(const std::string& channelId, bool lost);

    FaultSpec faults() const;
    void setFaults(const FaultSpec& faults);
    // Whether a disconnect refusal was armed; it is used up.
    bool takeDisconnectRefusal();

    // The port the device's SFTP server listens on at its IPv4 address; 0 while it serves none.
    int sftpPort() const { return m_sftpPort.load(); }
    void setSftpPort(int port) { m_sftpPort.store(port); }

private:
    friend class ClientSession;
    void release(uint64_t clientId);
    std::vector<std::shared_ptr<StateListener>> liveListeners();
    void notify(const std::function<void(StateListener&)>& call);

    const DeviceSpec m_spec;
    const std::filesystem::path m_folder;
    const int64_t m_startMicros;
    std::atomic<int> m_sftpPort{0};

    mutable std::mutex m_mutex;
    std::vector<ClientRecord> m_clients;
    uint64_t m_nextClientId = 1;
    std::vector<std::weak_ptr<StateListener>> m_listeners;
    std::map<std::string, nlohmann::json> m_values;
    bool m_locked;
    std::string m_operationMode;
    std::string m_configuration;
    bool m_modified = false;
    int64_t m_connectionStatus;
    FaultSpec m_faults;
};

} // namespace daq::sim
