/*
 * Turns SDK callbacks into tree updates, delayed refreshes and device status reports. _onCallback
 * sorts the changes of a core event by their effect, reports the tree and marks signals or
 * structure as dirty, together with the time. debounceTick acts on those marks once events have
 * been quiet for more than 200 ms: it rereads the signals, then the structure of the first
 * connected device. The counter m_ownReaderEvents keeps connections made by the engine's own
 * readers from setting the marks again. Device status events skip the marks and go straight to a
 * registered callback.
 */
#include "engine/opendaq.h"

#include <QDebug>
#include <array>
#include <string_view>

namespace bridge {

namespace {

const QString localRootId = QStringLiteral("/quorvanem");

// What _onCallback does for a change. Several event names share one effect, so a new event usually
// needs a row in effectOf and no new branch.
enum class CoreEventEffect
{
    attributeChanged,
    structureChanged,
    updateEnded,
    statusChanged,
    none,
};

// Names are compared exactly, including case. A name without a row gives none, yet its event still
// marks the signals dirty, because _onCallback does that before it looks at the effects.
CoreEventEffect effectOf(const QString& eventName)
{
    struct Row
    {
        std::string_view name;
        CoreEventEffect effect;
    };
    // The size must equal the number of rows. A larger one would add rows with an empty name and
    // the first effect, which an empty event name would then match.
    static constexpr std::array<Row, 10> rows{{
        {"AttributeChanged", CoreEventEffect::attributeChanged},
        {"ComponentRemoved", CoreEventEffect::structureChanged},
        {"ComponentAdded", CoreEventEffect::structureChanged},
        {"PropertyObjectUpdateEnd", CoreEventEffect::structureChanged},
        {"PropertyValueChanged", CoreEventEffect::structureChanged},
        {"SignalConnected", CoreEventEffect::structureChanged},
        {"SignalDisconnected", CoreEventEffect::structureChanged},
        {"ComponentUpdateEnd", CoreEventEffect::updateEnded},
        {"StatusChanged", CoreEventEffect::statusChanged},
        {"ConnectionStatusChanged", CoreEventEffect::statusChanged},
    }};
    for (const auto& row : rows) {
        if (eventName == QLatin1String(row.name.data(), qsizetype(row.name.size())))
            return row.effect;
    }
    return eventName == QLatin1String("Default") ? CoreEventEffect::statusChanged
                                                 : CoreEventEffect::none;
}

bool isReaderConnection(const QString& eventName)
{
    return eventName == QLatin1String("SignalConnected") ||
           eventName == QLatin1String("SignalDisconnected");
}

// A repeated id keeps the last name, and a count of zero leaves the map untouched without reading
// items.
void fillNames(ComponentNames& names, const DeviceStructureItemList& list,
               const std::function<QString(const F_String&)>& text)
{
    for (size_t index = 0; index < list.count; ++index)
        names[text(list.items[index].id)] = text(list.items[index].name);
}

// The app-side statuses carry the plug-in's numbers.
template <typename AppSide, typename Native>
AppSide appSide(Native value)
{
    return static_cast<AppSide>(static_cast<std::uint32_t>(value));
}

// appSide casts the number without a lookup, so an enumerator renumbered on one side would
// silently turn one status into another. These checks stop the build instead.
static_assert(std::uint32_t(::ConnectionStatus::UNRECOVERABLE) ==
                  std::uint32_t(ConnectionStatus::UNRECOVERABLE) &&
              std::uint32_t(::ConnectionStatus::RECONNECTING) ==
                  std::uint32_t(ConnectionStatus::RECONNECTING) &&
              std::uint32_t(::ConnectionStatus::CONNECTED) ==
                  std::uint32_t(ConnectionStatus::CONNECTED));
static_assert(std::uint32_t(::SyncError::NONE) == std::uint32_t(SyncError::NONE) &&
              std::uint32_t(::SyncError::ERROR) == std::uint32_t(SyncError::ERROR));
static_assert(std::uint32_t(::SyncTracking::TRACKING) == std::uint32_t(SyncTracking::TRACKING) &&
              std::uint32_t(::SyncTracking::FREE_RUNNING) ==
                  std::uint32_t(SyncTracking::FREE_RUNNING));

} // namespace

// True once the last event is old enough and the flag is set; without a recorded event nothing is
// due. Each new event moves lastEvent forward, so a steady stream of events postpones the refresh.
bool shouldFireDebouncedRefresh(std::optional<common::WallTime> lastEvent, common::WallTime now,
                                bool flag)
{
    if (!flag || !lastEvent)
        return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - *lastEvent);
    // The division drops the fraction: 200,999 microseconds give 200 and do not fire, 201,000 give
    // 201 and do.
    return elapsed.count() / 1000 > 200;
}

// Handles one core event, which may carry several changes. The dirty marks are set for the list as
// a whole, the reports to the app are made per change.
void OpenDAQ::_onCallback(void* sender, void* arguments)
{
    CoreEventChangesList changes{};
    if (!m_bindings->handle_core_event(m_context, sender, arguments, &changes)) {
        qDebug().noquote() << "Error handling core event";
        return;
    }
    // Set up after the call has succeeded, so a failed call returns without freeing. The texts and
    // records of the list must be read before this scope ends.
    const native::OnScopeExit release([&] { m_bindings->free_core_event_changes_list(changes); });
    // The connections of the engine's own reader rebuild are no change of the
    // device: counting them would reset the readers again, and so on forever.
    bool ownRebuild = *m_ownReaderEvents > 0;
    // The event counts as the engine's own if a rebuild is under way and the list holds nothing
    // but reader connections. SignalConnected together with ComponentAdded is therefore a change
    // of the device.
    for (size_t index = 0; ownRebuild && index < changes.count; ++index)
        ownRebuild = isReaderConnection(text(changes.items[index].event_name));
    if (!ownRebuild) {
        m_lastCoreEventTime = m_clock->now();
        m_signalsDirty = true;
    }
    for (size_t index = 0; index < changes.count; ++index) {
        const CoreEventChanges& change = changes.items[index];
        const QString eventName = text(change.event_name);
        qDebug().noquote() << "coreEvent : " + eventName;
        switch (effectOf(eventName)) {
        // The attribute is reported first, then the tree. Unlike the structure events, this does
        // not ask for a later reread of the structure.
        case CoreEventEffect::attributeChanged: {
            if (onAttributeChanged) {
                onAttributeChanged(text(change.global_id), text(change.attribute_name),
                                   text(change.attribute_value));
            }
            const auto structure = _deviceStructureFromNative(change.device_structure);
            if (onTreeChanged)
                onTreeChanged(structure);
            break;
        }
        case CoreEventEffect::structureChanged: {
            // For an own rebuild just the reread is left out; the tree is still reported below.
            if (!ownRebuild)
                m_structureDirty = true;
            const auto structure = _deviceStructureFromNative(change.device_structure);
            if (onTreeChanged)
                onTreeChanged(structure);
            break;
        }
        // The end of an update is reported with an empty structure, not with the one in the change
        // record.
        case CoreEventEffect::updateEnded:
            if (onTreeChanged)
                onTreeChanged(DeviceStructure{});
            break;
        case CoreEventEffect::statusChanged:
            m_lastCoreEventTime = m_clock->now();
            m_signalsDirty = true;
            break;
        case CoreEventEffect::none:
            break;
        }
    }
}

// The record belongs to the change list that _onCallback frees on leaving, so the conversion has
// to happen inside that scope.
DeviceStructure OpenDAQ::_deviceStructureFromNative(const ::DeviceStructure& record)
{
    const auto read = [this](const F_String& value) {
        return text(value);
    };
    DeviceStructure structure;
    fillNames(structure.functionBlocks, record.function_blocks, read);
    fillNames(structure.channels, record.channels, read);
    fillNames(structure.subDevices, record.devices, read);
    fillNames(structure.device, record.device, read);
    fillNames(structure.syncComponents, record.sync_components, read);
    structure.canAddFunctionBlocks = record.can_add_function_blocks;
    structure.canAddDevices = record.can_add_devices;
    return structure;
}

void OpenDAQ::_onDeviceCallback(void* sender, void* arguments)
{
    ::DeviceStatusEvent record{};
    if (!m_bindings->handle_device_event(m_context, sender, arguments, &record)) {
        qDebug().noquote() << "Error handling device event";
        return;
    }
    if (!record.valid)
        return;
    const native::OnScopeExit release([&] { m_bindings->free_device_status_event(&record); });
    DeviceStatusEvent event;
    event.valid = true;
    try {
        event.connectionStatus = appSide<ConnectionStatus>(native::connectionStatusOf(record));
        event.syncError = appSide<SyncError>(native::syncErrorOf(record));
        event.syncTracking = appSide<SyncTracking>(native::syncTrackingOf(record));
    } catch (const std::invalid_argument& error) {
        // A status the enumerations do not know is dropped; the loop goes on.
        qDebug().noquote() << QStringLiteral("Error handling device event: %1")
                                  .arg(QString::fromUtf8(error.what()));
        return;
    }
    event.deviceId = text(record.device_id);
    // A group connect registers the local root device, which then hears every device.
    const auto root = m_deviceStatusCallbacks.find(localRootId);
    // One callback at most receives the event. An entry for the local root takes precedence over
    // the device's own entry, even if its function is empty, in which case nothing is called.
    const auto chosen =
        root != m_deviceStatusCallbacks.end() ? root : m_deviceStatusCallbacks.find(event.deviceId);
    if (chosen != m_deviceStatusCallbacks.end() && chosen->second)
        chosen->second(event);
}

// Needs to be called repeatedly, as nothing here schedules it. A mark is cleared before its work
// starts, so a refresh that fails is not repeated until another event sets the mark.
void OpenDAQ::debounceTick()
{
    const auto now = m_clock->now();
    // Both decisions are taken from this one copy. The signal branch resets m_lastCoreEventTime,
    // and a structure check made after that would find no event and be lost.
    const auto lastEvent = m_lastCoreEventTime;
    const bool signalsDue = shouldFireDebouncedRefresh(lastEvent, now, m_signalsDirty);
    const bool structureDue = shouldFireDebouncedRefresh(lastEvent, now, m_structureDirty);
    if (signalsDue) {
        m_signalsDirty = false;
        m_lastCoreEventTime.reset();
        qDebug().noquote() << "Refreshing the signal catalogue after core events";
        // Dropping the packet readers disconnects them: that is no change of the
        // device, or every refresh would be followed by another.
        beginOwnReaderEvents();
        m_bindings->get_instance_signals(m_context);
        endOwnReaderEvents();
        m_bindings->reset_readers(m_context);
        // Tells the next fetchData to treat its reader connections as the engine's own, even if
        // the requested ids have not changed.
        m_readersResetRequested = true;
    }
    if (structureDue) {
        m_structureDirty = false;
        m_lastCoreEventTime.reset();
        if (m_connectedDevices.isEmpty())
            return;
        // A missing id becomes an empty one, which the callee resolves to the first connected
        // device again, or to the root for a group.
        const auto result =
            getDeviceChannelsAndFunctionBlocks(m_connectedDevices.front().id.value_or(QString()));
        if (result.isSuccess() && onTreeChanged)
            onTreeChanged(result.value().value<DeviceStructure>());
    }
}

} // namespace bridge
