#include "device_state.h"

#include <algorithm>
#include <coretypes/exceptions.h>
#include <utility>

namespace daq::sim {

std::string clientTypeName(ClientType type)
{
    switch (type) {
    case ClientType::Control:
        return "Control";
    case ClientType::ExclusiveControl:
        return "ExclusiveControl";
    case ClientType::ViewOnly:
        return "ViewOnly";
    }
    return "Control";
}

ClientType clientTypeFromName(const std::string& name)
{
    for (auto type : {ClientType::Control, ClientType::ExclusiveControl, ClientType::ViewOnly})
        if (clientTypeName(type) == name)
            return type;
    throw InvalidParameterException("Unknown client type \"" + name + "\".");
}

ClientType clientTypeFromNumber(int64_t number)
{
    if (number < 0 || number > 2)
        throw InvalidParameterException("Unknown client type " + std::to_string(number) +
                                        " (0 Control, 1 ExclusiveControl, 2 ViewOnly).");
    return static_cast<ClientType>(number);
}

ClientSession::ClientSession(std::weak_ptr<DeviceState> device, ClientRecord record)
    : m_device(std::move(device)), m_record(std::move(record))
{}

ClientSession::~ClientSession()
{
    close();
}

void ClientSession::close()
{
    std::call_once(m_closed, [this] {
        if (auto device = m_device.lock())
            device->release(m_record.id);
    });
}

DeviceState::DeviceState(DeviceSpec spec, std::filesystem::path folder, int64_t startMicros)
    : m_spec(std::move(spec)), m_folder(std::move(folder)), m_startMicros(startMicros),
      m_locked(m_spec.locked), m_operationMode(m_spec.operationMode),
      m_connectionStatus(m_spec.connectionStatus), m_faults(m_spec.faults)
{
    for (const auto& client : m_spec.clients) {
        ClientRecord record;
        record.id = m_nextClientId++;
        record.address = client.address;
        record.hostName = client.hostName;
        record.type = clientTypeFromName(client.clientType);
        record.external = true;
        m_clients.push_back(record);
    }
}

std::filesystem::path DeviceState::folder() const
{
    std::filesystem::create_directories(m_folder);
    return m_folder;
}

std::shared_ptr<ClientSession> DeviceState::connect(const ConnectRequest& request)
{
    ClientRecord record;
    {
        std::lock_guard lock(m_mutex);
        if (static_cast<int64_t>(m_clients.size()) >= m_spec.clientLimit)
            throw ConnectionLimitReachedException(
                "Connection rejected: the device serves at most " +
                std::to_string(m_spec.clientLimit) + " clients.");
        if (request.type != ClientType::ViewOnly) {
            const auto holds = [&](ClientType type) {
                return std::any_of(m_clients.begin(), m_clients.end(),
                                   [&](const auto& c) { return c.type == type; });
            };
            if (holds(ClientType::ExclusiveControl))
                throw ControlClientRejectedException(
                    "Connection rejected: an exclusive control client is connected.");
            if (request.type == ClientType::ExclusiveControl && holds(ClientType::Control))
                throw ControlClientRejectedException(
                    "Connection rejected: control clients are connected, so exclusive control "
                    "is not free.");
        }
        record.id = m_nextClientId++;
        record.address = request.address;
        record.hostName = request.hostName;
        record.type = request.type;
        record.monitoringEnabled = request.monitoringEnabled;
        record.inactivityTimeout = request.inactivityTimeout;
        record.heartbeatPeriod = request.heartbeatPeriod;
        record.requestTimeout = request.requestTimeout;
        m_clients.push_back(record);
    }
    auto session = std::make_shared<ClientSession>(weak_from_this(), record);
    notify([&](StateListener& l) { l.clientsChanged(record, true); });
    return session;
}

void DeviceState::release(uint64_t clientId)
{
    ClientRecord removed;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                     [&](const auto& c) { return c.id == clientId; });
        if (it == m_clients.end())
            return;
        removed = *it;
        m_clients.erase(it);
    }
    notify([&](StateListener& l) { l.clientsChanged(removed, false); });
}

std::vector<ClientRecord> DeviceState::clients() const
{
    std::lock_guard lock(m_mutex);
    return m_clients;
}

void DeviceState::addListener(const std::shared_ptr<StateListener>& listener)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [](const auto& weak) { return weak.expired(); });
    m_listeners.push_back(listener);
}

std::vector<std::shared_ptr<StateListener>> DeviceState::liveListeners()
{
    std::vector<std::shared_ptr<StateListener>> out;
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_listeners)
        if (auto listener = weak.lock())
            out.push_back(std::move(listener));
    return out;
}

void DeviceState::notify(const std::function<void(StateListener&)>& call)
{
    for (const auto& listener : liveListeners())
        call(*listener);
}

std::optional<nlohmann::json> DeviceState::value(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(path);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void DeviceState::setValue(const std::string& path, const nlohmann::json& value)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(path);
        if (it != m_values.end() && it->second == value)
            return;
        m_values[path] = value;
        m_modified = true;
    }
    notify([&](StateListener& l) { l.valueChanged(path, value); });
}

void DeviceState::eraseValue(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(path) == 0)
            return;
        m_modified = true;
    }
    notify([&](StateListener& l) { l.valueChanged(path, nullptr); });
}

std::map<std::string, nlohmann::json> DeviceState::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void DeviceState::replaceValues(std::map<std::string, nlohmann::json> values)
{
    {
        std::lock_guard lock(m_mutex);
        m_values = values;
    }
    notify([&](StateListener& l) { l.valuesReplaced(values); });
}

bool DeviceState::locked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

void DeviceState::setLocked(bool locked)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_locked == locked)
            return;
        m_locked = locked;
    }
    notify([&](StateListener& l) { l.lockChanged(locked); });
}

std::string DeviceState::operationMode() const
{
    std::lock_guard lock(m_mutex);
    return m_operationMode;
}

void DeviceState::setOperationMode(const std::string& mode)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_operationMode == mode)
            return;
        m_operationMode = mode;
    }
    notify([&](StateListener& l) { l.operationModeChanged(mode); });
}

std::string DeviceState::currentConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

bool DeviceState::configurationModified() const
{
    std::lock_guard lock(m_mutex);
    return m_modified;
}

void DeviceState::setCurrentConfiguration(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_configuration = name;
    m_modified = false;
}

int64_t DeviceState::connectionStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_connectionStatus;
}

void DeviceState::loseConnection(bool recoverable)
{
    const int64_t status = recoverable ? 1 : 2;
    const std::string message =
        recoverable ? "Connection lost, reconnecting" : "Connection lost, not recoverable";
    {
        std::lock_guard lock(m_mutex);
        if (m_connectionStatus == status)
            return;
        m_connectionStatus = status;
    }
    notify([&](StateListener& l) { l.connectionStatusChanged(status, message); });
}

void DeviceState::recoverConnection()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connectionStatus == 0)
            return;
        m_connectionStatus = 0;
    }
    notify([](StateListener& l) { l.connectionStatusChanged(0, ""); });
}

void DeviceState::requestDescriptorChange(const std::string& channelId)
{
    notify([&](StateListener& l) { l.descriptorChangeRequested(channelId); });
}

void DeviceState::requestSampleRateChange(const std::string& channelId, int64_t rate)
{
    if (!isValidSampleRate(rate))
        throw InvalidParameterException("The sample rate must divide 1000000 samples per second.");
    setValue(channelId + ".SampleRate", rate);
    notify([&](StateListener& l) { l.sampleRateChangeRequested(channelId, rate); });
}

void DeviceState::requestDomainResolutionLoss(const std::string& channelId, bool lost)
{
    notify([&](StateListener& l) { l.domainResolutionLossRequested(channelId, lost); });
}

FaultSpec DeviceState::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void DeviceState::setFaults(const FaultSpec& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

bool DeviceState::takeDisconnectRefusal()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_faults.refuseDisconnect, false);
}

} // namespace daq::sim
