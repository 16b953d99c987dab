/*
 * Converts a SystemStatusRow to and from JSON. toJson() writes six keys and fromJson() reads them
 * back, treating an absent or null one as unset but throwing JsonError when one has the wrong
 * type. The list helpers follow the same rule, and a single name table serves both directions for
 * computed properties.
 */
#include "quorvane_m/connection/system_status_row.h"

#include <array>

namespace connection {

namespace {

// A new enum value needs an entry here and a larger array size; without one it is written as
// "unknown" and its name cannot be read back.
constexpr std::array<std::pair<ComputedProperties, const char*>, 6> kComputedNames{
    {{ComputedProperties::remainingDiskSpace, "remainingDiskSpace"},
     {ComputedProperties::storingStatus, "storingStatus"},
     {ComputedProperties::storedChannelCount, "storedChannelCount"},
     {ComputedProperties::storedFilename, "storedFilename"},
     {ComputedProperties::storeOn, "storeOn"},
     {ComputedProperties::unknown, "unknown"}}};

// Returns null for an absent or null member, which texts() treats as an empty list. The pointer
// aims into json, so json must outlive it.
const common::Json* listMember(const common::Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    if (!it->is_array())
        throw common::JsonError(std::string("\"") + key + "\" is not a list");
    return &*it;
}

// One entry that is not text rejects the whole list rather than being skipped. fromJson() lets the
// exception through, so its caller gets no half-read row.
std::vector<QString> texts(const common::Json& json, const char* key)
{
    std::vector<QString> result;
    if (const common::Json* list = listMember(json, key)) {
        for (const common::Json& entry : *list) {
            if (!entry.is_string())
                throw common::JsonError(std::string("\"") + key + "\" holds a non-text entry");
            result.push_back(QString::fromStdString(entry.get<std::string>()));
        }
    }
    return result;
}

common::OrderedSet<QString> textSet(const common::Json& json, const char* key)
{
    common::OrderedSet<QString> set;
    for (QString& text : texts(json, key))
        set.insert(std::move(text));
    return set;
}

common::Json textArray(const common::OrderedSet<QString>& set)
{
    common::Json array = common::Json::array();
    for (const QString& text : set)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

QString computedPropertiesName(ComputedProperties value)
{
    for (const auto& [entry, name] : kComputedNames) {
        if (entry == value)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

// Accepts "storeOn" and "ComputedProperties.storeOn" alike, matching case. Other text becomes
// unknown rather than an error, so a name missing from the table does not stop a row from loading.
ComputedProperties getComputedPropertiesFromString(const QString& text)
{
    for (const auto& [entry, name] : kComputedNames) {
        const QString bare = QString::fromLatin1(name);
        if (text == bare || text == QStringLiteral("ComputedProperties.") + bare)
            return entry;
    }
    return ComputedProperties::unknown;
}

common::Json SystemStatusRow::toJson() const
{
    common::Json json = common::Json::object();
    json["signalIdList"] = textArray(signalIdList);
    json["initialized"] = initialized;
    common::Json names = common::Json::object();
    for (const auto& [id, name] : customSignalNames)
        names[id.toStdString()] = name.toStdString();
    json["customSignalNames"] = std::move(names);
    common::Json computed = common::Json::array();
    for (const ComputedProperties value : computedPropertyList)
        computed.push_back(computedPropertiesName(value).toStdString());
    json["computedPropertyList"] = std::move(computed);
    json["devicePropertyList"] = textArray(devicePropertyList);
    json["storingIdList"] = textArray(storingIdList);
    return json;
}

SystemStatusRow SystemStatusRow::fromJson(const common::Json& json)
{
    if (!json.is_object())
        throw common::JsonError("The system status row is not a JSON object");
    SystemStatusRow row;
    row.signalIdList = textSet(json, "signalIdList");
    row.devicePropertyList = textSet(json, "devicePropertyList");
    row.storingIdList = textSet(json, "storingIdList");
    // When the key is absent or null, the row keeps the value it was constructed with.
    if (const auto it = json.find("initialized"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw common::JsonError("\"initialized\" is not a boolean");
        row.initialized = it->get<bool>();
    }
    if (const auto it = json.find("customSignalNames"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw common::JsonError("\"customSignalNames\" is not an object");
        for (const auto& [id, name] : it->items()) {
            if (!name.is_string())
                throw common::JsonError("\"customSignalNames\" holds a non-text name");
            row.customSignalNames[QString::fromStdString(id)] =
                QString::fromStdString(name.get<std::string>());
        }
    }
    // Texts not in the table are stored as unknown, so a later toJson() writes "unknown" for them
    // and not the text that was read.
    for (const QString& text : texts(json, "computedPropertyList"))
        row.computedPropertyList.insert(getComputedPropertiesFromString(text));
    return row;
}

} // namespace connection
