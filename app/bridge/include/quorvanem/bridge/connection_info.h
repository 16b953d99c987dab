#pragma once

// The device records of discovery and connections.

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>
#include <quorvanem/common/ordered_collections.h>
#include <string>
#include <string_view>

namespace bridge {

// Crosses to the plug-in as the Client_Type of the same position.
enum class ClientType
{
    control,
    exclusiveControl,
    viewOnly,
};

std::string_view clientTypeName(ClientType type);
// "ClientType." and the name.
std::string clientTypeText(ClientType type);

struct ServerCapability
{
    QString name;
    QString connectionStringIPv4;
    QString connectionStringIPv6;

    // {"name", "connectionStringIPv4", "connectionStringIPv6"}.
    common::Json toJson() const;
    friend bool operator==(const ServerCapability&, const ServerCapability&) = default;
};

struct ConnectedClientInfo
{
    // As the device names it ("ExclusiveControl"); empty when it names none.
    QString clientType;

    friend bool operator==(const ConnectedClientInfo&, const ConnectedClientInfo&) = default;
};

struct ConnectionInfo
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
    QList<ServerCapability> serverCapabilities;
    QList<ConnectedClientInfo> connectedClients;
    std::optional<bool> canManipulateSubdevices;
    bool isGroupedDevice = false;

    // The ten texts in field order (null when missing), then "serverCapabilities"
    // holding the JSON text of the capabilities' list.
    std::string toJson() const;
    friend bool operator==(const ConnectionInfo&, const ConnectionInfo&) = default;
};

// Shared and immutable, so that a list crosses the threads without copies.
using ConnectionInfoList = QList<std::shared_ptr<const ConnectionInfo>>;

// Sets that keep insertion order and drop repeats.
struct GroupDeviceInfo
{
    common::OrderedSet<QString> connectedSerialNumbers;
    common::OrderedSet<QString> serialNumbers;
    // The n-th id belongs to the n-th connected serial number.
    common::OrderedSet<QString> connectedDeviceIds;

    friend bool operator==(const GroupDeviceInfo&, const GroupDeviceInfo&) = default;
};

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::ClientType)
QUORVANEM_DECLARE_METATYPE(bridge::ConnectionInfoList)
QUORVANEM_DECLARE_METATYPE(bridge::GroupDeviceInfo)
