#pragma once

// The live connection status of the current device and of the members of a
// connected group: the connected flag is down while any of them last
// reported Reconnecting or Unrecoverable.

#include "quorvanem/bridge/device_events.h"
#include "quorvanem/common/state_holder.h"

#include <QMap>
#include <QString>
#include <cstdint>
#include <variant>

namespace bridge {
class OpenDAQFlutter;
}

namespace connection {

class OpenDAQDeviceRepository;

struct DeviceConnectionStatusChangeInitialState
{
    bool connected = true;
    friend bool operator==(const DeviceConnectionStatusChangeInitialState&,
                           const DeviceConnectionStatusChangeInitialState&) = default;
};

// Carries a sequence number, so that every event publishes, also an equal one.
struct DeviceConnectionStatusChangeSuccessState
{
    bool connected = true;
    std::uint64_t sequence = 0;
    friend bool operator==(const DeviceConnectionStatusChangeSuccessState&,
                           const DeviceConnectionStatusChangeSuccessState&) = default;
};

using DeviceConnectionStatusChangeState = std::variant<DeviceConnectionStatusChangeInitialState,
                                                       DeviceConnectionStatusChangeSuccessState>;

class DeviceConnectionStatusChangeCubit
    : public common::StateHolder<DeviceConnectionStatusChangeState>
{
    Q_OBJECT

public:
    DeviceConnectionStatusChangeCubit(bridge::OpenDAQFlutter& facade,
                                      OpenDAQDeviceRepository& devices, QObject* parent = nullptr);

    bool connected() const;
    // Forgets every reported status: the connection counts as up.
    void reset();
    // An event of the bridge; others than the current device's and its
    // members' are ignored.
    void onStatusEvent(const bridge::DeviceStatusEvent& event);

private:
    OpenDAQDeviceRepository& m_devices;
    QMap<QString, bridge::ConnectionStatus> m_statuses;
    std::uint64_t m_sequence = 0;
};

} // namespace connection
