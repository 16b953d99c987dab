#pragma once

// Identity records of a setup archive: the device (or each group member) a
// setup was made on, as meta.json holds them.

#include "quorvanem/common/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace setups {

using OptionalText = std::optional<QString>;

// A text trimmed of surrounding white space, or nothing for a blank text and
// for any value that is not a text.
OptionalText cleanedText(const common::Json* value);
OptionalText cleanedText(const OptionalText& value);

struct QmsSubdevice
{
    QString slot;
    OptionalText model;
    OptionalText deviceName;
    OptionalText manufacturer;
    OptionalText serialNumber;

    static std::optional<QmsSubdevice> fromJson(const common::Json& value);
    common::Json toJson() const;
    bool operator==(const QmsSubdevice&) const = default;
};

// The device fields the origin is taken from. The connection subsystem's
// device record fills it; nothing else of that record is read here.
struct QmsDeviceFields
{
    OptionalText deviceModel;
    OptionalText deviceName;
    OptionalText deviceManufacturer;
    OptionalText deviceSerialNumber;
    OptionalText deviceConnectionString;
    OptionalText deviceAddress;
};

// The fields of any device record that names them alike, such as the
// connection's OpenDAQDevice.
template <typename Device>
QmsDeviceFields qmsDeviceFieldsOf(const Device& device)
{
    return {device.deviceModel,
            device.deviceName,
            device.deviceManufacturer,
            device.deviceSerialNumber,
            device.deviceConnectionString,
            device.deviceAddress};
}

struct QmsOrigin
{
    OptionalText model;
    OptionalText deviceName;
    OptionalText manufacturer;
    OptionalText serialNumber;
    std::optional<std::vector<QmsSubdevice>> subdevices;
    OptionalText connectionString;

    static std::optional<QmsOrigin> fromJson(const common::Json& value);
    static QmsOrigin fromDevice(const QmsDeviceFields& device,
                                const OptionalText& serialNumber = {},
                                std::optional<std::vector<QmsSubdevice>> subdevices = {});
    template <typename Device>
    static QmsOrigin fromDevice(const Device& device, const OptionalText& serialNumber = {},
                                std::optional<std::vector<QmsSubdevice>> subdevices = {})
    {
        return fromDevice(qmsDeviceFieldsOf(device), serialNumber, std::move(subdevices));
    }
    common::Json toJson() const;
    bool operator==(const QmsOrigin&) const = default;
};

struct QmsGroup
{
    QString name;
    OptionalText serialNumber;

    static std::optional<QmsGroup> fromJson(const common::Json& value);
    common::Json toJson() const;
    bool operator==(const QmsGroup&) const = default;
};

struct QmsSetupMember
{
    QmsOrigin origin;
    QString configJson;
    bool operator==(const QmsSetupMember&) const = default;
};

} // namespace setups
