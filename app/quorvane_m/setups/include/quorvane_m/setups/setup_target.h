#pragma once

// Which device (or device group) an opened setup archive belongs to, found
// among the known devices from the archive's identity records.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/setups/qms_origin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace connection {
class DiscoveryRepository;
}

namespace shell {
class LocalStorageRepository;
}

namespace setups {

// Connect to this device; `discovered` when it came from the current list.
struct SetupTargetDevice
{
    connection::OpenDAQDevice device;
    bool discovered = false;
    bool operator==(const SetupTargetDevice&) const = default;
};

// A group setup: a known grouped device of the group's name, the members'
// serial numbers in setup order, and those not in the current list.
struct SetupTargetGroup
{
    QString name;
    std::optional<connection::OpenDAQDevice> groupDevice;
    QStringList members;
    QStringList missing;

    bool reachable() const { return groupDevice || (!members.isEmpty() && missing.isEmpty()); }
    bool operator==(const SetupTargetGroup&) const = default;
};

// No device found; without origin the file was unreadable or carries none.
struct SetupTargetUnknown
{
    std::optional<QmsOrigin> origin;
    bool operator==(const SetupTargetUnknown&) const = default;
};

using SetupTarget = std::variant<SetupTargetDevice, SetupTargetGroup, SetupTargetUnknown>;

// Never throws: an unreadable archive gives SetupTargetUnknown without origin.
SetupTarget resolveSetupTarget(const QByteArray& bytes,
                               const connection::DiscoveryRepository& discovery,
                               shell::LocalStorageRepository& storage);

// A device record that carries only what a connection needs.
connection::OpenDAQDevice deviceForConnectionString(const QString& connectionString,
                                                    const std::optional<QString>& deviceName,
                                                    const std::optional<QString>& serialNumber,
                                                    const std::optional<QString>& model = {});

// A grouped device of that name, for a group rebuilt from its members.
connection::OpenDAQDevice deviceForGroup(const QString& name,
                                         const std::optional<QString>& serialNumber);

} // namespace setups
