#include "quorvane_m/setups/qms_origin.h"

#include "quorvanem/common/json_access.h"
#include "quorvanem/common/text_trim.h"
#include "quorvanem/common/utf8.h"

namespace setups {

namespace {

OptionalText member(const common::Json& object, std::string_view key)
{
    return cleanedText(common::findMember(object, key));
}

void put(common::Json& object, const char* key, const OptionalText& value)
{
    if (value)
        object[key] = common::encodeUtf8(*value);
}

} // namespace

OptionalText cleanedText(const common::Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto text = common::trimmed(value->get_ref<const std::string&>());
    if (text.empty())
        return std::nullopt;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

OptionalText cleanedText(const OptionalText& value)
{
    if (!value)
        return std::nullopt;
    const common::Json text = common::encodeUtf8(*value);
    return cleanedText(&text);
}

std::optional<QmsSubdevice> QmsSubdevice::fromJson(const common::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto slot = member(value, "slot");
    if (!slot)
        return std::nullopt;
    return QmsSubdevice{*slot, member(value, "model"), member(value, "deviceName"),
                        member(value, "manufacturer"), member(value, "serialNumber")};
}

common::Json QmsSubdevice::toJson() const
{
    common::Json object = common::Json::object();
    object["slot"] = common::encodeUtf8(slot);
    put(object, "model", model);
    put(object, "deviceName", deviceName);
    put(object, "manufacturer", manufacturer);
    put(object, "serialNumber", serialNumber);
    return object;
}

std::optional<QmsOrigin> QmsOrigin::fromJson(const common::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    QmsOrigin origin{member(value, "model"),
                     member(value, "deviceName"),
                     member(value, "manufacturer"),
                     member(value, "serialNumber"),
                     std::nullopt,
                     member(value, "connectionString")};
    if (const auto* list = common::findMember(value, "subdevices"); list && list->is_array()) {
        origin.subdevices.emplace();
        for (const auto& element : *list)
            if (auto subdevice = QmsSubdevice::fromJson(element))
                origin.subdevices->push_back(std::move(*subdevice));
    }
    if (!origin.model && !origin.deviceName && !origin.manufacturer && !origin.serialNumber &&
        !origin.subdevices && !origin.connectionString)
        return std::nullopt;
    return origin;
}

QmsOrigin QmsOrigin::fromDevice(const QmsDeviceFields& device, const OptionalText& serialNumber,
                                std::optional<std::vector<QmsSubdevice>> subdevices)
{
    auto serial = cleanedText(serialNumber);
    if (!serial)
        serial = cleanedText(device.deviceSerialNumber);
    auto connection = cleanedText(device.deviceConnectionString);
    if (!connection)
        connection = cleanedText(device.deviceAddress);
    return QmsOrigin{cleanedText(device.deviceModel),
                     cleanedText(device.deviceName),
                     cleanedText(device.deviceManufacturer),
                     serial,
                     std::move(subdevices),
                     connection};
}

common::Json QmsOrigin::toJson() const
{
    common::Json object = common::Json::object();
    put(object, "model", model);
    put(object, "deviceName", deviceName);
    put(object, "manufacturer", manufacturer);
    put(object, "serialNumber", serialNumber);
    if (subdevices) {
        common::Json list = common::Json::array();
        for (const auto& subdevice : *subdevices)
            list.push_back(subdevice.toJson());
        object["subdevices"] = std::move(list);
    }
    put(object, "connectionString", connectionString);
    return object;
}

std::optional<QmsGroup> QmsGroup::fromJson(const common::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto name = member(value, "name");
    if (!name)
        return std::nullopt;
    return QmsGroup{*name, member(value, "serialNumber")};
}

common::Json QmsGroup::toJson() const
{
    common::Json object = common::Json::object();
    object["name"] = common::encodeUtf8(name);
    put(object, "serialNumber", serialNumber);
    return object;
}

} // namespace setups
