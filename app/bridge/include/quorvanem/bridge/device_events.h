#pragma once

// What the plug-in's native events become on their way to the UI: the status of
// a connected device and the structure of a device.

#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <quorvanem/common/ordered_collections.h>

namespace bridge {

// The plug-in's status enumerations, with its value names and numbers; the
// engine's conversion pins each number to the plug-in's header.
enum class ConnectionStatus : std::uint32_t
{
    UNDEFINED = 0,
    CONNECTED = 1,
    RECONNECTING = 2,
    UNRECOVERABLE = 3,
};

enum class SyncError : std::uint32_t
{
    UNDEFINED = 0,
    NONE = 1,
    ERROR = 2,
};

enum class SyncTracking : std::uint32_t
{
    UNDEFINED = 0,
    TRACKING = 1,
    FREE_RUNNING = 2,
};

struct DeviceStatusEvent
{
    bool valid = false;
    ConnectionStatus connectionStatus = ConnectionStatus::UNDEFINED;
    SyncError syncError = SyncError::UNDEFINED;
    SyncTracking syncTracking = SyncTracking::UNDEFINED;
    QString deviceId;

    friend bool operator==(const DeviceStatusEvent&, const DeviceStatusEvent&) = default;
};

// Global id to name, in insertion order; a later equal id replaces the name.
using ComponentNames = common::OrderedMap<QString, QString>;

struct DeviceStructure
{
    ComponentNames functionBlocks;
    ComponentNames subDevices;
    ComponentNames channels;
    // One entry: the device's own global id and name.
    ComponentNames device;
    ComponentNames syncComponents;
    bool canAddFunctionBlocks = false;
    bool canAddDevices = false;

    bool isEmpty() const
    {
        return functionBlocks.empty() && subDevices.empty() && channels.empty() && device.empty() &&
               syncComponents.empty() && !canAddFunctionBlocks && !canAddDevices;
    }
    friend bool operator==(const DeviceStructure&, const DeviceStructure&) = default;
};

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::DeviceStatusEvent)
QUORVANEM_DECLARE_METATYPE(bridge::DeviceStructure)
