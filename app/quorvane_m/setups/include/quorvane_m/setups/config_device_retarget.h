#pragma once

// Rewriting the serial numbers of the device a configuration was made on into
// those of another device. Pure: texts in, texts out, positions in UTF-16
// units. A rewrite replaces tokens in the text and never re-serialises it.

#include "quorvane_m/setups/qms_origin.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace setups {

struct SubdeviceIdentity
{
    QString key;
    std::vector<QString> names; // insertion order, no duplicates
    OptionalText manufacturer;
    OptionalText serialNumber;

    OptionalText displayName() const;
    // "2 MOD8 (B1234)"
    QString toString() const;
    bool operator==(const SubdeviceIdentity&) const = default;
};

struct ConfigDeviceIdentity
{
    OptionalText serialNumber;
    OptionalText manufacturer;
    std::vector<QString> names; // insertion order, no duplicates
    // Absent means nothing is known of the sub-devices, and is never compared.
    std::optional<std::vector<SubdeviceIdentity>> subdevices;

    OptionalText displayName() const;

    static std::optional<ConfigDeviceIdentity> fromConfigJson(const QString& text);
    static ConfigDeviceIdentity
    fromDevice(const QmsDeviceFields& device,
               std::optional<std::vector<SubdeviceIdentity>> subdevices = std::nullopt);
    // The connected device's record (the connection's OpenDAQDevice).
    template <typename Device>
    static ConfigDeviceIdentity
    fromDevice(const Device& device,
               std::optional<std::vector<SubdeviceIdentity>> subdevices = std::nullopt)
    {
        return fromDevice(qmsDeviceFieldsOf(device), std::move(subdevices));
    }
    static ConfigDeviceIdentity fromOrigin(const QmsOrigin& origin);

    ConfigDeviceIdentity withSubdevices(std::optional<std::vector<SubdeviceIdentity>> list) const;
    bool matchesModelOf(const ConfigDeviceIdentity& other) const;
    bool operator==(const ConfigDeviceIdentity&) const = default;
};

std::optional<std::vector<SubdeviceIdentity>>
subdeviceIdentities(const std::optional<std::vector<QmsSubdevice>>& subdevices);

enum class DeviceMismatchKind
{
    none,
    model,
    subdevices,
};

enum class ConfigRetargetSkip
{
    noSerialInConfig,
    noDestinationSerial,
    sameSerial,
    nothingToRewrite,
    noOriginInViews,
    multipleOriginDevices,
};

enum class ConfigRetargetFailure
{
    unparseable,
    ambiguousSerial,
    unsafeDestinationSerial,
    verificationFailed,
    unreadableArchive,
};

QString toString(DeviceMismatchKind kind);
QString toString(ConfigRetargetSkip skip);
QString toString(ConfigRetargetFailure failure);

struct ConfigRetargetApplied
{
    QString text;
    QString fromSerial;
};

struct ConfigRetargetNotNeeded
{
    QString text;
    ConfigRetargetSkip skip;
};

struct ConfigRetargetMismatch
{
    QString text;
    ConfigDeviceIdentity source;
    ConfigDeviceIdentity destination;
    DeviceMismatchKind kind;
};

struct ConfigRetargetFailed
{
    QString text;
    ConfigRetargetFailure failure;
};

using ConfigRetargetResult = std::variant<ConfigRetargetApplied, ConfigRetargetNotNeeded,
                                          ConfigRetargetMismatch, ConfigRetargetFailed>;

// The text to use from now on: the input text for every result but Applied.
const QString& retargetResultText(const ConfigRetargetResult& result);

// Old serial to new serial, in insertion order.
using SerialRewriteMap = std::vector<std::pair<QString, QString>>;

DeviceMismatchKind compareDevices(const ConfigDeviceIdentity& source,
                                  const ConfigDeviceIdentity& destination);
bool isDistinctiveDeviceSerial(const QString& serial);
bool isSafeReplacementSerial(const QString& serial);
bool isSerialDelimiter(QChar c);

SerialRewriteMap serialRewriteMap(const ConfigDeviceIdentity& source,
                                  const ConfigDeviceIdentity& destination);

// Without a replacement the very same string comes back, shared, not copied.
std::pair<QString, int> replaceDeviceSerialTokens(const QString& text, const SerialRewriteMap& map);

ConfigRetargetResult retargetConfigToDevice(const QString& configJson,
                                            const ConfigDeviceIdentity& destination,
                                            bool ignoreModelMismatch = false);

// Devices may hand a configuration back as a JSON string literal.
QString unwrapConfigJsonText(const QString& text);

// Whether the text still holds an old serial. An occurrence that lies inside
// an occurrence of one of the new serials (AB12 inside AB12X) is the new
// serial, not a leftover.
bool holdsOldSerial(const QString& text, const SerialRewriteMap& map);

} // namespace setups
