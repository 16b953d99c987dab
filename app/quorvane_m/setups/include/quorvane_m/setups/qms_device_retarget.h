#pragma once

// Retargeting a whole setup archive, or a views text alone, to another device.
// Pure: the archive is decoded and rebuilt in memory.

#include "quorvane_m/setups/config_device_retarget.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace setups {

// A device named inside a views text by "Dev/<manufacturer>_<serial>".
struct ViewsDeviceId
{
    QString manufacturer;
    QString serialNumber;

    QString toString() const;
    ConfigDeviceIdentity toIdentity() const;
    bool operator==(const ViewsDeviceId&) const = default;
};

std::vector<ViewsDeviceId> deviceIdsInViews(const QString& views);

namespace detail {

struct Skip
{
    ConfigRetargetSkip skip;
};
struct Blocked
{
    ConfigRetargetFailure failure;
};
struct Foreign
{
    ConfigDeviceIdentity source;
    ConfigDeviceIdentity destination;
    DeviceMismatchKind kind;
};
struct Repoint
{
    ConfigDeviceIdentity source;
    QString newSerial;
};
using Decision = std::variant<Skip, Blocked, Foreign, Repoint>;

Decision decide(std::optional<ConfigDeviceIdentity> source, const ConfigDeviceIdentity& destination,
                bool confirmed, const std::optional<QString>& views);

} // namespace detail

struct QmsRetargetApplied
{
    QByteArray bytes;
    std::optional<QString> viewsJson;
    QString fromSerial;
};

struct QmsRetargetNotNeeded
{
    QByteArray bytes;
    std::optional<QString> viewsJson;
};

struct QmsRetargetMismatch
{
    QByteArray bytes;
    std::optional<QString> viewsJson;
    ConfigDeviceIdentity source;
    ConfigDeviceIdentity destination;
    DeviceMismatchKind kind;
};

struct QmsRetargetFailed
{
    QByteArray bytes;
    std::optional<QString> viewsJson;
    ConfigRetargetFailure failure;
};

using QmsRetargetResult =
    std::variant<QmsRetargetApplied, QmsRetargetNotNeeded, QmsRetargetMismatch, QmsRetargetFailed>;

const QByteArray& retargetResultBytes(const QmsRetargetResult& result);
const std::optional<QString>& retargetResultViews(const QmsRetargetResult& result);

QmsRetargetResult retargetQmsToDevice(const QByteArray& bytes,
                                      const ConfigDeviceIdentity& destination, bool confirmed);

ConfigRetargetResult retargetViewsToDevice(const QString& views,
                                           const ConfigDeviceIdentity& destination,
                                           bool ignoreModelMismatch = false);

} // namespace setups
