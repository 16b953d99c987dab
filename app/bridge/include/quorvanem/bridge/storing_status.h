#pragma once

// The status of a device's recording blocks and of its XCP slave blocks.

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <quorvanem/common/ordered_collections.h>
#include <string>
#include <string_view>

namespace bridge {

enum class StoringStatus
{
    unavailable = 0,
    available = 1,
    notStoring = 2,
    continuous = 3,
    waitingForTrigger = 4,
    writingToFile = 5,
};

// std::invalid_argument "Unknown value for Storing_Status: <n>" for any other number.
StoringStatus storingStatusFromValue(std::int64_t value);
// "Unavailable", "Available", "Not Storing", "Continuous", "Waiting for Trigger",
// "Writing to File".
std::string_view storingStatusText(StoringStatus status);

struct FunctionBlockStoringStatus
{
    QString id;
    QString name;
    QString filename;
    QString storingLocation;
    StoringStatus status = StoringStatus::unavailable;
    std::int64_t numberOfChannels = 0;
    QString localId;

    std::string toString() const;
    friend bool operator==(const FunctionBlockStoringStatus&,
                           const FunctionBlockStoringStatus&) = default;
};

struct SystemStoringStatus
{
    StoringStatus systemStatus = StoringStatus::unavailable;
    QList<FunctionBlockStoringStatus> functionBlockStoringStatusList;

    std::string toString() const;
    friend bool operator==(const SystemStoringStatus&, const SystemStoringStatus&) = default;
};

struct XcpMeasurement
{
    bool connected = false;

    friend bool operator==(const XcpMeasurement&, const XcpMeasurement&) = default;
};

struct XcpStoringStatus
{
    QString port;
    QString ipAddress;
    QString name;
    QString globalId;
    QList<XcpMeasurement> measurements;

    friend bool operator==(const XcpStoringStatus&, const XcpStoringStatus&) = default;
};

struct XcpStatus
{
    QList<XcpStoringStatus> xcpStoringStatusList;

    friend bool operator==(const XcpStatus&, const XcpStatus&) = default;
};

// Block ids in the plug-in's order, without repeats.
using FunctionBlockIdSet = common::OrderedSet<QString>;

// "{a, b}".
std::string idSetText(const FunctionBlockIdSet& ids);

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::SystemStoringStatus)
QUORVANEM_DECLARE_METATYPE(bridge::XcpStatus)
QUORVANEM_DECLARE_METATYPE(bridge::FunctionBlockIdSet)
