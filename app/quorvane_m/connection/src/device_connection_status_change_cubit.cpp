/*
 * Applies the engine's status events to the stored device records and condenses the reported
 * connection statuses into one flag. onStatusEvent() updates the repository first, then its own
 * map of statuses, and last emits a state whose flag is false while some device in the map is
 * reconnecting or unrecoverable. reset() empties the map and reports the link as up.
 */
#include "quorvane_m/connection/device_connection_status_change_cubit.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvanem/bridge/opendaq_flutter.h"

namespace connection {

DeviceConnectionStatusChangeCubit::DeviceConnectionStatusChangeCubit(
    bridge::OpenDAQFlutter& facade, OpenDAQDeviceRepository& devices, QObject* parent)
    : StateHolder(DeviceConnectionStatusChangeInitialState{}, parent), m_devices(devices)
{
    connect(&facade, &bridge::OpenDAQFlutter::onDeviceStatusChanged, this,
            &DeviceConnectionStatusChangeCubit::onStatusEvent);
}

bool DeviceConnectionStatusChangeCubit::connected() const
{
    // Each alternative of the state variant needs a connected field, or this does not compile.
    return std::visit([](const auto& state) { return state.connected; }, state());
}

void DeviceConnectionStatusChangeCubit::reset()
{
    m_statuses.clear();
    // The growing sequence number makes this state differ from the one before even when the flag
    // is the same.
    emitState(DeviceConnectionStatusChangeSuccessState{true, ++m_sequence});
}

void DeviceConnectionStatusChangeCubit::onStatusEvent(const bridge::DeviceStatusEvent& event)
{
    const auto device = m_devices.device();
    if (!device)
        return;
    auto member = m_devices.getConnectedSubDeviceById(event.deviceId);
    const bool current = device->id == event.deviceId;
    // Events for ids that are neither the current device nor a connected sub-device change nothing
    // and emit nothing.
    if (!current && !member)
        return;

    // The record keeps what its device last reported.
    const auto apply = [&event](OpenDAQDevice& record) {
        // A defined status other than CONNECTED, RECONNECTING for instance, clears isConnected.
        if (event.connectionStatus != bridge::ConnectionStatus::UNDEFINED)
            record.isConnected = event.connectionStatus == bridge::ConnectionStatus::CONNECTED;
        if (event.syncError != bridge::SyncError::UNDEFINED)
            record.syncError = event.syncError;
        if (event.syncTracking != bridge::SyncTracking::UNDEFINED)
            record.syncTracking = event.syncTracking;
    };
    if (current) {
        OpenDAQDevice updated = *device;
        apply(updated);
        m_devices.setDevice(std::move(updated));
    }
    if (member) {
        apply(*member);
        m_devices.updateConnectedSubDevice(*member);
    }

    // An event that carries only sync news leaves the map as it was. If one device is CONNECTED
    // and another RECONNECTING the flag is false, and it turns true once the second reports
    // CONNECTED.
    if (event.connectionStatus != bridge::ConnectionStatus::UNDEFINED)
        m_statuses[event.deviceId] = event.connectionStatus;
    bool up = true;
    for (const auto status : m_statuses) {
        if (status == bridge::ConnectionStatus::RECONNECTING ||
            status == bridge::ConnectionStatus::UNRECOVERABLE)
            up = false;
    }
    emitState(DeviceConnectionStatusChangeSuccessState{up, ++m_sequence});
}

} // namespace connection
