#pragma once

// The app's record of one device: what discovery and the connection give,
// joined with what the app keeps about it across runs ("device;<serial>").

#include "quorvane_m/connection/system_status_row.h"
#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/connection_result.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/common/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace shell {
class LocalStorageRepository;
}

namespace connection {

using bridge::ClientType;

struct OpenDAQDevice
{
    std::optional<QString> id;
    std::optional<QString> deviceName;
    std::optional<QString> deviceAddress;
    std::optional<QString> deviceConnectionString;
    std::optional<QString> deviceLocation;
    std::optional<QString> deviceSerialNumber;
    std::optional<QString> deviceModel;
    std::optional<QString> deviceManufacturer;
    std::optional<QString> deviceIpv4;
    std::optional<QString> deviceIpv6;
    bool isSimulator = false;
    int signalCount = 0;
    QList<bridge::ServerCapability> serverCapabilities;
    // Found by the last discovery (online).
    bool isDiscovered = false;
    ClientType clientType = ClientType::control;
    QList<bridge::ConnectedClientInfo> connectedClients;
    bool isGroupedDevice = false;
    QStringList groupSerialNumbers;
    bridge::ConnectionError connectionError = bridge::ConnectionError::noError;
    bool isConnected = false;
    bridge::SyncError syncError = bridge::SyncError::NONE;
    bridge::SyncTracking syncTracking = bridge::SyncTracking::TRACKING;
    bool canManipulateSubdevices = false;
    // The key of the device's views; "control_layouts_" and a v4 UUID.
    std::optional<QString> controlLayoutId;
    // A new record's row is uninitialised and empty.
    SystemStatusRow systemStatusRow;

    // A discovered or connected device as the bridge describes it.
    static OpenDAQDevice fromConnectionInfo(const bridge::ConnectionInfo& info);

    // Keys are the field names; enumerations are written "Type.value". A
    // missing key takes the placeholder's value; a value of the wrong kind
    // fails with common::JsonError.
    common::Json toJson() const;
    static OpenDAQDevice fromJson(const common::Json& json);

    // The device's views key, made when the record has none.
    OpenDAQDevice withControlLayoutId() const;

    // Whether the app shows the component grid for it.
    bool canShowGrid() const;
    // The IPv6 address without brackets when it carries a zone, else the
    // IPv4 address; nothing when that is missing or empty.
    std::optional<QString> sftpHost() const;
    // The port of the SFTP server the device announces among its server
    // capabilities ("SFTP", "sftp://<address>:<port>"), when it announces one.
    std::optional<int> sftpPort() const;

    friend bool operator==(const OpenDAQDevice&, const OpenDAQDevice&) = default;
};

// The maker's own devices, recognised by maker and model words.
bool isQuorvaneDevice(const OpenDAQDevice& device);

// "control_layouts_" followed by a new v4 UUID.
QString newControlLayoutId();

// The device records kept under "device;" + serial number. An unreadable
// record is an error (common::JsonError).
std::optional<OpenDAQDevice>
readMossbrineDeviceBySerialNumber(shell::LocalStorageRepository& storage,
                                  const QString& serialNumber);
// Stores the record under its serial number; a record without one is not kept.
bool writeMossbrineDevice(shell::LocalStorageRepository& storage, const OpenDAQDevice& device);
void removeMossbrineDevice(shell::LocalStorageRepository& storage, const QString& serialNumber);
// The serial numbers of every stored record.
QStringList storedMossbrineDeviceSerials(shell::LocalStorageRepository& storage);

// Names as the JSON form writes them ("ClientType.viewOnly"), and back.
QString enumText(ClientType value);
QString enumText(bridge::ConnectionError value);
QString enumText(bridge::SyncError value);
QString enumText(bridge::SyncTracking value);

} // namespace connection
