#include "sim_device.h"

#include "value_json.h"

#include <algorithm>
#include <opendaq/add_device_config.h>
#include <opendaq/log.h>
#include <unistd.h>

namespace daq::sim {

namespace {

const char* modeName(OperationModeType mode)
{
    switch (mode) {
    case OperationModeType::Idle:
        return "Idle";
    case OperationModeType::SafeOperation:
        return "SafeOperation";
    default:
        return "Operation";
    }
}

OperationModeType modeOf(const std::string& name)
{
    if (name == "Idle")
        return OperationModeType::Idle;
    if (name == "SafeOperation")
        return OperationModeType::SafeOperation;
    return OperationModeType::Operation;
}

PropertyPtr makeProperty(const PropertySpec& spec)
{
    if (spec.type == "selection") {
        auto values = List<IBaseObject>();
        for (const auto& v : spec.selection)
            values.pushBack(String(v));
        return SelectionProperty(spec.name, values, spec.value.get<int64_t>());
    }
    const CoreType type = spec.type == "int"      ? ctInt
                          : spec.type == "float"  ? ctFloat
                          : spec.type == "string" ? ctString
                                                  : ctBool;
    auto builder = PropertyBuilder(spec.name, type).setDefaultValue(fromJson(spec.value));
    if (type == ctFloat)
        builder.setDefaultValue(Floating(spec.value.get<double>()));
    if (!spec.min.is_null())
        builder.setMinValue(type == ctFloat ? BaseObjectPtr(Floating(spec.min.get<double>()))
                                            : fromJson(spec.min));
    if (!spec.max.is_null())
        builder.setMaxValue(type == ctFloat ? BaseObjectPtr(Floating(spec.max.get<double>()))
                                            : fromJson(spec.max));
    if (!spec.unit.empty())
        builder.setUnit(Unit(spec.unit));
    builder.setReadOnly(spec.readOnly);
    return builder.build();
}

// Deterministic log text: the same lines on every read, so paging can be checked.
std::string logText(const DeviceSpec& device, const LogSpec& log)
{
    static const char* messages[] = {"Acquisition running",   "Clock synchronised",
                                     "Configuration applied", "Client connected",
                                     "Buffer level nominal",  "Temperature nominal"};
    std::string text;
    for (int64_t i = 0; i < log.lines; ++i) {
        const int64_t seconds = i * 7;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-15T%02lld:%02lld:%02lldZ",
                      static_cast<long long>(6 + seconds / 3600 % 12),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
        text += std::string(stamp) + " [" + log.id + "] " + device.serialNumber + ": " +
                messages[i % 6] + " (" + std::to_string(i + 1) + ")\n";
    }
    return text;
}

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

// Reads one nested value of the add-device config, or the fallback when a part is missing.
BaseObjectPtr nested(const PropertyObjectPtr& config, std::initializer_list<const char*> path)
{
    PropertyObjectPtr object = config;
    BaseObjectPtr value;
    for (const auto* name : path) {
        if (!object.assigned() || !object.hasProperty(name))
            return nullptr;
        value = object.getPropertyValue(name);
        object = value.asPtrOrNull<IPropertyObject>();
    }
    return value;
}

Int nestedInt(const PropertyObjectPtr& config, const char* name, Int fallback)
{
    const auto value =
        nested(config, {"Device", "OpenDAQNativeConfiguration", "TransportLayerConfig", name});
    const auto number = value.assigned() ? value.asPtrOrNull<IInteger>() : IntegerPtr();
    return number.assigned() ? number.getValue() : fallback;
}

bool isSpecProperty(const DeviceSpec& spec, const std::string& name)
{
    return std::any_of(spec.properties.begin(), spec.properties.end(),
                       [&](const auto& p) { return p.name == name; });
}

} // namespace

class SimDevice::Link final : public StateListener
{
public:
    explicit Link(SimDevice* device) : m_device(device) {}
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_device = nullptr;
    }
    void clientsChanged(const ClientRecord& client, bool added) override
    {
        with([&](SimDevice& d) { d.onClientsChanged(client, added); });
    }
    void connectionStatusChanged(int64_t status, const std::string& message) override
    {
        with([&](SimDevice& d) { d.onConnectionStatus(status, message); });
    }
    void descriptorChangeRequested(const std::string& channelId) override
    {
        with([&](SimDevice& d) { d.onDescriptorChange(channelId); });
    }
    void sampleRateChangeRequested(const std::string& channelId, int64_t rate) override
    {
        with([&](SimDevice& d) { d.onSampleRateChange(channelId, rate); });
    }
    void domainResolutionLossRequested(const std::string& channelId, bool lost) override
    {
        with([&](SimDevice& d) { d.onDomainResolutionLoss(channelId, lost); });
    }
    void valueChanged(const std::string& path, const nlohmann::json& value) override
    {
        with([&](SimDevice& d) { d.applyValue(path, value); });
    }
    void valuesReplaced(const std::map<std::string, nlohmann::json>& values) override
    {
        with([&](SimDevice& d) { d.applyValues(values); });
    }
    void lockChanged(bool locked) override
    {
        with([&](SimDevice& d) { d.onLockChanged(locked); });
    }
    void operationModeChanged(const std::string& mode) override
    {
        with([&](SimDevice& d) { d.onOperationModeChangedElsewhere(mode); });
    }

private:
    template <class F>
    void with(F call)
    {
        // Held while the device handles the news, so it cannot be destroyed meanwhile.
        std::lock_guard lock(m_mutex);
        if (m_device != nullptr)
            call(*m_device);
    }
    std::recursive_mutex m_mutex;
    SimDevice* m_device;
};

SimDevice::SimDevice(const ContextPtr& context, const ComponentPtr& parent,
                     std::shared_ptr<Bench> bench, std::shared_ptr<DeviceState> state,
                     std::shared_ptr<ClientSession> session, const std::string& connectionString)
    : GenericDevice<>(context, parent, String(state->spec().localId)), m_bench(std::move(bench)),
      m_state(std::move(state)), m_session(std::move(session))
{
    const auto& spec = m_state->spec();
    checkErrorInfo(setName(String(spec.name)));
    m_info = makeDeviceInfo(*m_state, connectionString);
    m_connectionStatusType = EnumerationType(
        "ConnectionStatusType",
        List<IString>({String("Connected"), String("Reconnecting"), String("Unrecoverable")}));
    buildProperties();
    buildChannels();
    buildCustomComponents();
    buildStatuses();
    restoreState();
    m_link = std::make_shared<Link>(this);
    m_state->addListener(m_link);
    for (const auto& [channel, output] : m_channels)
        if (spec.acquiring)
            m_bench->dataThread().add(output);
}

SimDevice::~SimDevice()
{
    disconnect();
}

void SimDevice::disconnect()
{
    if (m_link)
        m_link->detach();
    for (const auto& [channel, output] : m_channels)
        m_bench->dataThread().remove(output.get());
    if (m_session)
        m_session->close();
}

ErrCode SimDevice::remove()
{
    if (m_state->takeDisconnectRefusal())
        return daqTry([] { throw InvalidOperationException("The device refuses to disconnect."); });
    return GenericDevice<>::remove();
}

void SimDevice::onRemoved()
{
    disconnect();
    GenericDevice<>::onRemoved();
}

void SimDevice::internalDispose()
{
    disconnect();
    GenericDevice<>::internalDispose();
}

void SimDevice::buildProperties()
{
    const auto& spec = m_state->spec();
    for (const auto& property : spec.properties)
        checkErrorInfo(addProperty(makeProperty(property)));
    if (spec.configurationObject) {
        m_store = std::make_shared<ConfigurationStore>(m_state);
        checkErrorInfo(
            addProperty(ObjectProperty("Configuration", createConfigurationObject(m_store))));
    }
}

void SimDevice::buildChannels()
{
    const auto& spec = m_state->spec();
    const auto context = m_context;
    std::map<std::string, FolderConfigPtr> folders;
    uint64_t seed = std::hash<std::string>{}(spec.serialNumber);
    for (const auto& channelSpec : spec.channels) {
        ComponentPtr parent = m_ioFolder;
        if (!channelSpec.folder.empty()) {
            auto& folder = folders[channelSpec.folder];
            if (!folder.assigned()) {
                folder = Folder(context, m_ioFolder, String(channelSpec.folder));
                m_ioFolder.addItem(folder);
            }
            parent = folder;
        }
        // A rate the bench changed earlier stays changed.
        auto rated = channelSpec;
        if (const auto rate = m_state->value(channelSpec.localId + ".SampleRate");
            rate && rate->is_number_integer() && isValidSampleRate(rate->get<int64_t>()))
            rated.sampleRate = rate->get<int64_t>();
        auto output = std::make_shared<ChannelOutput>(rated, m_state->startMicros(), ++seed);
        output->start(m_bench->clock().nowMicros());
        auto* created =
            createObject<IChannel, SimChannel>(context, parent, channelSpec, m_state, output);
        const auto ptr = ChannelPtr::adopt(created);
        auto* channel = static_cast<SimChannel*>(created);
        m_channels.emplace_back(channel, output);
        if (channelSpec.folder.empty())
            addChannel(ptr);
        else
            folders[channelSpec.folder].addItem(ptr);
    }
}

void SimDevice::buildCustomComponents()
{
    for (const auto& name : m_state->spec().customComponents) {
        auto component = Component(m_context, me(), String(name));
        if (name == "Sync") {
            auto sources = List<IBaseObject>({String("Internal"), String("PTP"), String("GPS")});
            component.addProperty(SelectionProperty("Source", sources, 1));
            component.addProperty(PropertyBuilder("Synchronised", ctBool)
                                      .setDefaultValue(Boolean(m_state->spec().syncError == 0))
                                      .setReadOnly(true)
                                      .build());
        }
        addCustomComponent(component);
    }
}

void SimDevice::buildStatuses()
{
    const auto& spec = m_state->spec();
    const auto statuses = me().getStatusContainer();
    const auto syncError =
        EnumerationType("SyncErrorType", List<IString>({String("None"), String("Error")}));
    const auto syncTracking = EnumerationType(
        "SyncTrackingType", List<IString>({String("Tracking"), String("FreeRunning")}));
    statuses.addStatus("ConnectionStatus", EnumerationWithIntValue(m_connectionStatusType,
                                                                   m_state->connectionStatus()));
    statuses.addStatus("SyncError", EnumerationWithIntValue(syncError, spec.syncError != 0));
    statuses.addStatus("SyncTracking",
                       EnumerationWithIntValue(syncTracking, spec.syncTracking != 0));
    m_connectionStatuses.addStatus(
        "ConfigurationStatus",
        EnumerationWithIntValue(m_connectionStatusType, m_state->connectionStatus()));
}

void SimDevice::restoreState()
{
    for (const auto& property : m_state->spec().properties)
        if (const auto stored = m_state->value(property.name))
            if (const auto value = fromJson(*stored); value.assigned())
                checkErrorInfo(GenericDevice<>::setPropertyValue(String(property.name), value));
    if (m_state->locked())
        checkErrorInfo(GenericDevice<>::lock());
    m_restoring = true;
    const auto code = GenericDevice<>::setOperationMode(modeOf(m_state->operationMode()));
    m_restoring = false;
    checkErrorInfo(code);
}

void SimDevice::applyValues(const std::map<std::string, nlohmann::json>& values)
{
    const auto valueOf = [&values](const std::string& path) {
        const auto it = values.find(path);
        return it == values.end() ? nlohmann::json() : it->second;
    };
    for (const auto& property : m_state->spec().properties)
        applyValue(property.name, valueOf(property.name));
    for (const auto& [channel, output] : m_channels) {
        const auto prefix = channel->self().getLocalId().toStdString() + ".";
        for (const auto& name : SimChannel::generatorPropertyNames())
            applyValue(prefix + name, valueOf(prefix + name));
    }
}

void SimDevice::applyValue(const std::string& path, const nlohmann::json& value)
{
    const auto dot = path.find('.');
    const bool own = dot == std::string::npos;
    if (own && !isSpecProperty(m_state->spec(), path))
        return;
    SimChannel* owner = own ? nullptr : channel(path.substr(0, dot));
    if (!own && owner == nullptr)
        return;
    const PropertyObjectPtr object = own ? PropertyObjectPtr(me()) : owner->self();
    const auto name = String(own ? path : path.substr(dot + 1));
    if (!object.hasProperty(name))
        return;
    const auto wanted =
        value.is_null() ? object.getProperty(name).getDefaultValue() : fromJson(value);
    if (!wanted.assigned() || object.getPropertyValue(name).equals(wanted))
        return;
    // The device's own properties bypass the write hook: the state has the value already.
    ErrCode code = OPENDAQ_SUCCESS;
    if (own)
        code = value.is_null() ? GenericDevice<>::clearPropertyValue(name)
                               : GenericDevice<>::setPropertyValue(name, wanted);
    else
        code = value.is_null() ? owner->clearPropertyValue(name)
                               : owner->setPropertyValue(name, wanted);
    // A tree that refuses (locked meanwhile) keeps its value; the state keeps the new one.
    if (OPENDAQ_FAILED(code))
        clearErrorInfo();
}

void SimDevice::onLockChanged(bool locked)
{
    if (OPENDAQ_FAILED(locked ? GenericDevice<>::lock() : GenericDevice<>::unlock()))
        clearErrorInfo();
}

void SimDevice::onOperationModeChangedElsewhere(const std::string& mode)
{
    m_restoring = true;
    const auto code = GenericDevice<>::setOperationMode(modeOf(mode));
    m_restoring = false;
    if (OPENDAQ_FAILED(code))
        clearErrorInfo();
}

ErrCode SimDevice::setPropertyValue(IString* name, IBaseObject* value)
{
    return keepInState(name, GenericDevice<>::setPropertyValue(name, value));
}

ErrCode SimDevice::clearPropertyValue(IString* name)
{
    return keepInState(name, GenericDevice<>::clearPropertyValue(name));
}

ErrCode SimDevice::keepInState(IString* name, ErrCode written)
{
    if (OPENDAQ_FAILED(written) || name == nullptr)
        return written;
    return daqTry([&] {
        const auto key = borrowAs<StringPtr>(name).toStdString();
        if (!isSpecProperty(m_state->spec(), key))
            return;
        IBaseObject* current = nullptr;
        checkErrorInfo(getPropertyValue(name, &current));
        const auto value = BaseObjectPtr::adopt(current);
        // A value back at its default is not kept, so configurations hold only the changes.
        IProperty* raw = nullptr;
        checkErrorInfo(getProperty(name, &raw));
        const auto property = PropertyPtr::adopt(raw);
        if (value.equals(property.getDefaultValue()))
            m_state->eraseValue(key);
        else
            m_state->setValue(key, toJson(value));
    });
}

ErrCode SimDevice::lock()
{
    const auto code = GenericDevice<>::lock();
    if (OPENDAQ_SUCCEEDED(code))
        m_state->setLocked(true);
    return code;
}

ErrCode SimDevice::unlock()
{
    const auto code = GenericDevice<>::unlock();
    if (OPENDAQ_SUCCEEDED(code))
        m_state->setLocked(false);
    return code;
}

ListPtr<IBaseObject> SimDevice::onGetAvailableDevices()
{
    auto list = List<IBaseObject>();
    for (const auto& serial : m_state->spec().subDevices)
        if (const auto sub = m_bench->findBySerial(serial))
            list.pushBack(makeDeviceInfo(*sub));
    return list;
}

DictPtr<IString, IDeviceType> SimDevice::onGetAvailableDeviceTypes()
{
    return m_state->spec().offersDeviceTypes ? nativeDeviceTypes() : Dict<IString, IDeviceType>();
}

DevicePtr SimDevice::onAddDevice(const StringPtr& connectionString, const PropertyObjectPtr& config)
{
    if (!m_state->spec().offersDeviceTypes)
        throw NotSupportedException("The device does not take sub-devices.");
    return connectSimDevice(m_context, m_devices, m_bench, connectionString.toStdString(), config);
}

DictPtr<IString, IFunctionBlockType> SimDevice::onGetAvailableFunctionBlockTypes()
{
    auto types = Dict<IString, IFunctionBlockType>();
    DictPtr<IString, IFunctionBlockType> made;
    for (const auto& type : m_state->spec().functionBlockTypes) {
        if (!type.name.empty()) {
            types.set(String(type.id), FunctionBlockType(String(type.id), String(type.name),
                                                         String(type.description)));
            continue;
        }
        // Named as the module that makes the type names it, so the list matches the blocks.
        if (!made.assigned())
            made = moduleManager().getAvailableFunctionBlockTypes();
        const auto id = String(type.id);
        types.set(id, made.hasKey(id) ? made.get(id)
                                      : FunctionBlockType(id, id, String(type.description)));
    }
    return types;
}

FunctionBlockPtr SimDevice::onAddFunctionBlock(const StringPtr& typeId,
                                               const PropertyObjectPtr& config)
{
    const auto id = typeId.toStdString();
    const auto& types = m_state->spec().functionBlockTypes;
    if (std::none_of(types.begin(), types.end(), [&](const auto& t) { return t.id == id; }))
        throw NotFoundException("The device offers no function block of type \"" + id + "\".");
    const auto refused = m_state->faults().refusedFunctionBlockTypes;
    if (std::find(refused.begin(), refused.end(), id) != refused.end())
        throw NotSupportedException("The device refuses function blocks of type \"" + id + "\".");
    // The blocks themselves come from whichever module makes the type.
    std::string localId;
    do {
        localId = id + "_" + std::to_string(m_nextBlock++);
    } while (m_functionBlocks.hasItem(String(localId)));
    return moduleManager().createFunctionBlock(typeId, m_functionBlocks, String(localId), config);
}

void SimDevice::onRemoveFunctionBlock(const FunctionBlockPtr& block)
{
    if (m_state->faults().refuseRemoval)
        throw InvalidOperationException("The device refuses to remove \"" +
                                        block.getLocalId().toStdString() + "\".");
}

std::vector<OperationModeType> SimDevice::onGetAvailableOperationModes()
{
    std::vector<OperationModeType> modes;
    for (const auto& name : m_state->spec().operationModes)
        modes.push_back(modeOf(name));
    return modes;
}

void SimDevice::onOperationModeChanged(OperationModeType mode)
{
    if (!m_restoring && m_state->faults().operationModeFails)
        throw InvalidOperationException(std::string("The device failed to enter the mode ") +
                                        modeName(mode) + ".");
    m_state->setOperationMode(modeName(mode));
    // A device measures in Operation; Idle and SafeOperation hold its signals.
    const auto offered = onGetAvailableOperationModes();
    const bool measures =
        mode == OperationModeType::Operation ||
        std::find(offered.begin(), offered.end(), OperationModeType::Operation) == offered.end();
    for (const auto& [channel, output] : m_channels)
        output->setRunning(measures, m_bench->clock().nowMicros());
}

ListPtr<IBaseObject> SimDevice::onGetLogFileInfos()
{
    auto list = List<IBaseObject>();
    const auto& spec = m_state->spec();
    for (const auto& log : spec.logs) {
        auto info = PropertyObject("LogFileInfo");
        info.addProperty(StringProperty("id", log.id));
        info.addProperty(StringProperty("localPath", "/var/log/" + log.id));
        info.addProperty(StringProperty("name", log.name));
        info.addProperty(StringProperty("description", log.description));
        info.addProperty(IntProperty("size", static_cast<Int>(logText(spec, log).size())));
        info.addProperty(StringProperty("encoding", "utf-8"));
        info.addProperty(StringProperty("lastModified", "2026-12-15T06:00:00Z"));
        list.pushBack(info);
    }
    return list;
}

StringPtr SimDevice::onGetLog(const StringPtr& id, Int size, Int offset)
{
    const auto& spec = m_state->spec();
    for (const auto& log : spec.logs) {
        if (log.id != id.toStdString())
            continue;
        const auto text = logText(spec, log);
        const auto from = std::min(static_cast<size_t>(offset), text.size());
        const auto count = size < 0 ? std::string::npos : static_cast<size_t>(size);
        return String(text.substr(from, count));
    }
    return GenericDevice<>::onGetLog(id, size, offset);
}

void SimDevice::onClientsChanged(const ClientRecord& client, bool added)
{
    m_info.clearConnectedClients();
    for (const auto& c : m_state->clients())
        m_info.addConnectedClient(makeClientInfo(c));
    // The same events a device's info raises when a client comes or goes.
    const auto params =
        added ? coreEventParams({{"Name", String("Client" + std::to_string(client.id))},
                                 {"Path", String("DaqDeviceInfo.activeClientConnections")},
                                 {"Property", makeClientInfo(client)}})
              : coreEventParams({{"Name", String("Client" + std::to_string(client.id))},
                                 {"Path", String("DaqDeviceInfo.activeClientConnections")}});
    raise(added ? CoreEventIdPropertyAdded : CoreEventIdPropertyRemoved, params);
}

void SimDevice::onConnectionStatus(int64_t status, const std::string& message)
{
    // A device's stream stops while its connection is down.
    m_lostForGood = m_lostForGood || status == 2;
    const bool connected = status == 0 && !m_lostForGood;
    for (const auto& [channel, output] : m_channels)
        output->setConnected(connected, m_bench->clock().nowMicros());
    const auto value = EnumerationWithIntValue(m_connectionStatusType, status);
    m_connectionStatuses.setStatus("ConfigurationStatus", value, String(message));
    me().getStatusContainer().setStatus("ConnectionStatus", value, String(message));
}

SimChannel* SimDevice::channel(const std::string& localId) const
{
    for (const auto& [channel, output] : m_channels)
        if (channel->self().getLocalId().toStdString() == localId)
            return channel;
    return nullptr;
}

void SimDevice::onDescriptorChange(const std::string& channelId)
{
    if (auto* c = channel(channelId))
        c->output()->changeValueDescriptor();
}

void SimDevice::onSampleRateChange(const std::string& channelId, int64_t rate)
{
    auto* c = channel(channelId);
    if (c == nullptr)
        return;
    const auto object = c->self();
    if (object.hasProperty("SampleRate"))
        object.setPropertyValue("SampleRate", Integer(rate));
    else
        c->output()->setSampleRate(rate);
}

void SimDevice::onDomainResolutionLoss(const std::string& channelId, bool lost)
{
    if (auto* c = channel(channelId))
        c->output()->setDomainResolutionLost(lost);
}

DevicePtr connectSimDevice(const ContextPtr& context, const ComponentPtr& parent,
                           const std::shared_ptr<Bench>& bench, const std::string& connectionString,
                           const PropertyObjectPtr& config)
{
    const auto state = bench->find(connectionString);
    if (!state)
        throw NotFoundException("No device answers \"" + connectionString + "\".");
    if (state->faults().connectYieldsNoDevice)
        return nullptr;
    std::shared_ptr<ClientSession> session;
    if (state->spec().server) {
        DeviceState::ConnectRequest request;
        request.type = clientTypeFromNumber(nestedInt(config, "ClientType", 0));
        request.address = connectionString.find('[') != std::string::npos ? "::1" : "127.0.0.1";
        request.hostName = hostName();
        const auto monitoring = nested(config, {"Device", "OpenDAQNativeConfiguration",
                                                "TransportLayerConfig", "MonitoringEnabled"});
        if (monitoring.assigned())
            request.monitoringEnabled = monitoring.asPtr<IBoolean>().getValue();
        request.inactivityTimeout = nestedInt(config, "InactivityTimeout", 0);
        request.heartbeatPeriod = nestedInt(config, "HeartbeatPeriod", 0);
        const auto timeout = nested(
            config, {"Device", "OpenDAQNativeConfiguration", "ConfigProtocolRequestTimeout"});
        if (timeout.assigned())
            request.requestTimeout = timeout.asPtr<IInteger>().getValue();
        session = state->connect(request);
    }
    auto ptr = DevicePtr::adopt(
        createObject<IDevice, SimDevice>(context, parent, bench, state, session, connectionString));
    const auto leftOut = [&context](const std::string& what, const DaqException& e) {
        const auto logger = context.getLogger();
        if (logger.assigned())
            DAQLOG_W(logger.getOrAddComponent("SimulatedDevice"), "{} is left out: {}", what,
                     e.what());
    };
    // A gateway brings its own sub-devices, connected the same way it was. One that refuses
    // (its own client limit) is left out; the gateway itself is connected.
    for (const auto& serial : state->spec().subDevices) {
        try {
            const auto sub = bench->findBySerial(serial);
            ptr.addDevice(String(sub->spec().connectionStrings.front()), config);
        } catch (const DaqException& e) {
            leftOut("Sub-device " + serial, e);
        }
    }
    // Blocks the device runs come from the modules that make them; without one they are absent.
    for (const auto& block : state->spec().functionBlocks) {
        try {
            PropertyObjectPtr config;
            if (!block.variant.empty()) {
                config = PropertyObject();
                config.addProperty(StringProperty("Variant", block.variant));
            }
            ptr.addFunctionBlock(String(block.typeId), config);
        } catch (const DaqException& e) {
            leftOut("Function block " + block.typeId, e);
        }
    }
    applyComponentStatuses(context, ptr, state->spec().componentStatuses);
    return ptr;
}

} // namespace daq::sim
