#include "quorvane_m/setups/config_device_retarget.h"

#include "quorvanem/common/json_access.h"
#include "quorvanem/common/utf8.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace setups {

namespace {

// Device families whose members count as one model.
const QString kFamilyWords[] = {QStringLiteral("granvelt")};

void addName(std::vector<QString>& names, const OptionalText& name)
{
    if (name && std::find(names.begin(), names.end(), *name) == names.end())
        names.push_back(*name);
}

OptionalText cleanedMember(const common::Json& object, const char* key)
{
    return cleanedText(common::findMember(object, key));
}

QString familyKey(const QString& name)
{
    const auto lower = name.toLower();
    for (const auto& word : kFamilyWords)
        if (lower.contains(word))
            return word;
    return lower;
}

bool sameModel(const OptionalText& manufacturerA, const std::vector<QString>& namesA,
               const OptionalText& manufacturerB, const std::vector<QString>& namesB,
               bool matchByFamily)
{
    if (manufacturerA && manufacturerB &&
        manufacturerA->compare(*manufacturerB, Qt::CaseInsensitive) != 0)
        return false;
    if (namesA.empty() || namesB.empty())
        return true;
    for (const auto& a : namesA)
        for (const auto& b : namesB) {
            if (matchByFamily ? familyKey(a) == familyKey(b)
                              : a.compare(b, Qt::CaseInsensitive) == 0)
                return true;
        }
    return false;
}

void pairSerials(SerialRewriteMap& map, const OptionalText& oldSerial,
                 const OptionalText& newSerial)
{
    if (!oldSerial || !newSerial || *oldSerial == *newSerial)
        return;
    if (!isDistinctiveDeviceSerial(*oldSerial) || !isSafeReplacementSerial(*newSerial))
        return;
    const auto known = std::find_if(map.begin(), map.end(),
                                    [&](const auto& entry) { return entry.first == *oldSerial; });
    if (known == map.end())
        map.emplace_back(*oldSerial, *newSerial);
}

// Every text and key of the value, with an explicit stack: a configuration
// may nest far deeper than the call stack reaches.
bool stringsHoldOldSerial(const common::Json& value, const SerialRewriteMap& map)
{
    std::vector<const common::Json*> pending{&value};
    while (!pending.empty()) {
        const auto* current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            if (holdsOldSerial(QString::fromStdString(current->get_ref<const std::string&>()), map))
                return true;
        } else if (current->is_object()) {
            for (const auto& [key, member] : current->items()) {
                if (holdsOldSerial(QString::fromStdString(key), map))
                    return true;
                pending.push_back(&member);
            }
        } else if (current->is_array()) {
            for (const auto& element : *current)
                pending.push_back(&element);
        }
    }
    return false;
}

bool isRetargeted(const QString& text, const QString& destinationSerial,
                  const SerialRewriteMap& map)
{
    const auto decoded = common::tryParseJsonAtAnyDepth(common::encodeUtf8(text));
    if (!decoded || !decoded->is_object())
        return false;
    const auto* serial = common::findMember(*decoded, "serialNumber");
    if (!serial || !serial->is_string() ||
        QString::fromStdString(serial->get_ref<const std::string&>()) != destinationSerial)
        return false;
    return !stringsHoldOldSerial(*decoded, map);
}

} // namespace

OptionalText SubdeviceIdentity::displayName() const
{
    return names.empty() ? OptionalText{} : OptionalText{names.front()};
}

QString SubdeviceIdentity::toString() const
{
    QString text = key;
    if (const auto name = displayName())
        text += QLatin1Char(' ') + *name;
    if (serialNumber)
        text += QStringLiteral(" (") + *serialNumber + QLatin1Char(')');
    return text;
}

OptionalText ConfigDeviceIdentity::displayName() const
{
    return names.empty() ? OptionalText{} : OptionalText{names.front()};
}

std::optional<ConfigDeviceIdentity> ConfigDeviceIdentity::fromConfigJson(const QString& text)
{
    const auto decoded = common::tryParseJsonAtAnyDepth(common::encodeUtf8(text));
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    ConfigDeviceIdentity identity;
    identity.serialNumber = cleanedMember(*decoded, "serialNumber");
    identity.manufacturer = cleanedMember(*decoded, "manufacturer");
    addName(identity.names, cleanedMember(*decoded, "name"));
    std::vector<SubdeviceIdentity> subdevices;
    const auto* dev = common::findMember(*decoded, "Dev");
    const auto* items = dev && dev->is_object() ? common::findMember(*dev, "items") : nullptr;
    if (items && items->is_object()) {
        for (const auto& [key, value] : items->items()) {
            if (!value.is_object())
                continue;
            SubdeviceIdentity subdevice;
            subdevice.key = QString::fromStdString(key);
            addName(subdevice.names, cleanedMember(value, "name"));
            subdevice.manufacturer = cleanedMember(value, "manufacturer");
            subdevice.serialNumber = cleanedMember(value, "serialNumber");
            subdevices.push_back(std::move(subdevice));
        }
    }
    identity.subdevices = std::move(subdevices);
    return identity;
}

ConfigDeviceIdentity
ConfigDeviceIdentity::fromDevice(const QmsDeviceFields& device,
                                 std::optional<std::vector<SubdeviceIdentity>> subdevices)
{
    ConfigDeviceIdentity identity;
    addName(identity.names, cleanedText(device.deviceModel));
    addName(identity.names, cleanedText(device.deviceName));
    identity.serialNumber = cleanedText(device.deviceSerialNumber);
    identity.manufacturer = cleanedText(device.deviceManufacturer);
    identity.subdevices = std::move(subdevices);
    return identity;
}

ConfigDeviceIdentity ConfigDeviceIdentity::fromOrigin(const QmsOrigin& origin)
{
    ConfigDeviceIdentity identity;
    identity.serialNumber = origin.serialNumber;
    identity.manufacturer = origin.manufacturer;
    addName(identity.names, origin.model);
    addName(identity.names, origin.deviceName);
    identity.subdevices = subdeviceIdentities(origin.subdevices);
    return identity;
}

ConfigDeviceIdentity
ConfigDeviceIdentity::withSubdevices(std::optional<std::vector<SubdeviceIdentity>> list) const
{
    auto copy = *this;
    copy.subdevices = std::move(list);
    return copy;
}

bool ConfigDeviceIdentity::matchesModelOf(const ConfigDeviceIdentity& other) const
{
    return sameModel(manufacturer, names, other.manufacturer, other.names, true);
}

std::optional<std::vector<SubdeviceIdentity>>
subdeviceIdentities(const std::optional<std::vector<QmsSubdevice>>& subdevices)
{
    if (!subdevices)
        return std::nullopt;
    std::vector<SubdeviceIdentity> identities;
    identities.reserve(subdevices->size());
    for (const auto& subdevice : *subdevices) {
        SubdeviceIdentity identity;
        identity.key = subdevice.slot;
        addName(identity.names, subdevice.model);
        addName(identity.names, subdevice.deviceName);
        identity.manufacturer = subdevice.manufacturer;
        identity.serialNumber = subdevice.serialNumber;
        identities.push_back(std::move(identity));
    }
    return identities;
}

QString toString(DeviceMismatchKind kind)
{
    switch (kind) {
    case DeviceMismatchKind::none:
        return QStringLiteral("DeviceMismatchKind.none");
    case DeviceMismatchKind::model:
        return QStringLiteral("DeviceMismatchKind.model");
    case DeviceMismatchKind::subdevices:
        return QStringLiteral("DeviceMismatchKind.subdevices");
    }
    return {};
}

QString toString(ConfigRetargetSkip skip)
{
    static const char* const names[] = {"noSerialInConfig", "noDestinationSerial",
                                        "sameSerial",       "nothingToRewrite",
                                        "noOriginInViews",  "multipleOriginDevices"};
    return QStringLiteral("ConfigRetargetSkip.") + QLatin1String(names[static_cast<int>(skip)]);
}

QString toString(ConfigRetargetFailure failure)
{
    static const char* const names[] = {"unparseable", "ambiguousSerial", "unsafeDestinationSerial",
                                        "verificationFailed", "unreadableArchive"};
    return QStringLiteral("ConfigRetargetFailure.") +
           QLatin1String(names[static_cast<int>(failure)]);
}

const QString& retargetResultText(const ConfigRetargetResult& result)
{
    return std::visit([](const auto& variant) -> const QString& { return variant.text; }, result);
}

DeviceMismatchKind compareDevices(const ConfigDeviceIdentity& source,
                                  const ConfigDeviceIdentity& destination)
{
    if (!source.matchesModelOf(destination))
        return DeviceMismatchKind::model;
    if (!source.subdevices || !destination.subdevices)
        return DeviceMismatchKind::none;
    const auto& from = *source.subdevices;
    const auto& to = *destination.subdevices;
    if (from.size() != to.size())
        return DeviceMismatchKind::subdevices;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i].key != to[i].key ||
            !sameModel(from[i].manufacturer, from[i].names, to[i].manufacturer, to[i].names, false))
            return DeviceMismatchKind::subdevices;
    }
    return DeviceMismatchKind::none;
}

bool isDistinctiveDeviceSerial(const QString& serial)
{
    if (serial.size() < 4)
        return false;
    bool letter = false;
    bool digit = false;
    for (const QChar c : serial) {
        const auto u = c.unicode();
        letter = letter || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        digit = digit || (u >= '0' && u <= '9');
    }
    return letter && digit;
}

bool isSerialDelimiter(QChar c)
{
    const auto u = c.unicode();
    return u == '"' || u == '/' || u == '_' || u == '\\';
}

bool isSafeReplacementSerial(const QString& serial)
{
    return !serial.isEmpty() && std::none_of(serial.begin(), serial.end(), isSerialDelimiter);
}

SerialRewriteMap serialRewriteMap(const ConfigDeviceIdentity& source,
                                  const ConfigDeviceIdentity& destination)
{
    SerialRewriteMap map;
    pairSerials(map, source.serialNumber, destination.serialNumber);
    if (!source.subdevices || !destination.subdevices)
        return map;
    QHash<QString, const SubdeviceIdentity*> byKey;
    for (const auto& subdevice : *destination.subdevices)
        byKey.insert(subdevice.key, &subdevice);
    for (const auto& from : *source.subdevices) {
        const auto* to = byKey.value(from.key);
        if (to && sameModel(from.manufacturer, from.names, to->manufacturer, to->names, false))
            pairSerials(map, from.serialNumber, to->serialNumber);
    }
    return map;
}

std::pair<QString, int> replaceDeviceSerialTokens(const QString& text, const SerialRewriteMap& map)
{
    std::vector<const std::pair<QString, QString>*> keys;
    for (const auto& entry : map)
        if (!entry.first.isEmpty())
            keys.push_back(&entry);
    if (keys.empty())
        return {text, 0};
    std::stable_sort(keys.begin(), keys.end(), [](const auto* a, const auto* b) {
        return a->first.size() > b->first.size();
    });

    const qsizetype length = text.size();
    QString out;
    qsizetype copiedUpTo = 0;
    int count = 0;
    for (qsizetype p = 1; p < length; ++p) {
        if (!isSerialDelimiter(text[p - 1]))
            continue;
        for (const auto* key : keys) {
            const auto end = p + key->first.size();
            if (end >= length || !isSerialDelimiter(text[end]) ||
                QStringView(text).sliced(p, key->first.size()) != key->first)
                continue;
            out += QStringView(text).sliced(copiedUpTo, p - copiedUpTo);
            out += key->second;
            ++count;
            copiedUpTo = end;
            // The closing delimiter opens the next candidate.
            p = end;
            break;
        }
    }
    if (count == 0)
        return {text, 0};
    out += QStringView(text).sliced(copiedUpTo);
    return {out, count};
}

bool holdsOldSerial(const QString& text, const SerialRewriteMap& map)
{
    for (const auto& [oldSerial, newSerial] : map) {
        if (oldSerial.isEmpty())
            continue;
        for (auto at = text.indexOf(oldSerial); at >= 0; at = text.indexOf(oldSerial, at + 1)) {
            bool insideNew = false;
            for (const auto& entry : map) {
                const auto& serial = entry.second;
                if (serial.size() <= oldSerial.size() || !serial.contains(oldSerial))
                    continue;
                // Every placement of the new serial that would cover this occurrence.
                for (auto inner = serial.indexOf(oldSerial); inner >= 0 && !insideNew;
                     inner = serial.indexOf(oldSerial, inner + 1)) {
                    const auto start = at - inner;
                    insideNew = start >= 0 && start + serial.size() <= text.size() &&
                                QStringView(text).sliced(start, serial.size()) == serial;
                }
                if (insideNew)
                    break;
            }
            if (!insideNew)
                return true;
        }
    }
    return false;
}

ConfigRetargetResult retargetConfigToDevice(const QString& configJson,
                                            const ConfigDeviceIdentity& destination,
                                            bool ignoreModelMismatch)
{
    const auto source = ConfigDeviceIdentity::fromConfigJson(configJson);
    if (!source)
        return ConfigRetargetFailed{configJson, ConfigRetargetFailure::unparseable};
    if (!source->serialNumber)
        return ConfigRetargetNotNeeded{configJson, ConfigRetargetSkip::noSerialInConfig};
    if (!destination.serialNumber)
        return ConfigRetargetNotNeeded{configJson, ConfigRetargetSkip::noDestinationSerial};
    if (*source->serialNumber == *destination.serialNumber)
        return ConfigRetargetNotNeeded{configJson, ConfigRetargetSkip::sameSerial};
    if (!isDistinctiveDeviceSerial(*source->serialNumber))
        return ConfigRetargetFailed{configJson, ConfigRetargetFailure::ambiguousSerial};
    if (!isSafeReplacementSerial(*destination.serialNumber))
        return ConfigRetargetFailed{configJson, ConfigRetargetFailure::unsafeDestinationSerial};
    const auto kind = compareDevices(*source, destination);
    if (!ignoreModelMismatch && kind != DeviceMismatchKind::none)
        return ConfigRetargetMismatch{configJson, *source, destination, kind};
    const auto map = serialRewriteMap(*source, destination);
    auto rewritten = replaceDeviceSerialTokens(configJson, map).first;
    if (!isRetargeted(rewritten, *destination.serialNumber, map))
        return ConfigRetargetFailed{configJson, ConfigRetargetFailure::verificationFailed};
    return ConfigRetargetApplied{std::move(rewritten), *source->serialNumber};
}

QString unwrapConfigJsonText(const QString& text)
{
    const auto trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('"')))
        return text;
    const auto decoded = common::tryParseJson(common::encodeUtf8(trimmed));
    if (!decoded || !decoded->is_string())
        return text;
    return QString::fromStdString(decoded->get_ref<const std::string&>());
}

} // namespace setups
