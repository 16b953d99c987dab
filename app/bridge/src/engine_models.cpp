#include "quorvanem/bridge/connection_info.h"
#include "quorvanem/bridge/log_file_info.h"

#include <quorvanem/common/json.h>
#include <quorvanem/common/utf8.h>

namespace bridge {

namespace {

common::Json textOrNull(const std::optional<QString>& text)
{
    return text ? common::Json(common::encodeUtf8(*text)) : common::Json(nullptr);
}

} // namespace

std::string_view clientTypeName(ClientType type)
{
    switch (type) {
    case ClientType::control:
        return "control";
    case ClientType::exclusiveControl:
        return "exclusiveControl";
    case ClientType::viewOnly:
        return "viewOnly";
    }
    return "control";
}

std::string clientTypeText(ClientType type)
{
    return "ClientType." + std::string(clientTypeName(type));
}

common::Json ServerCapability::toJson() const
{
    common::Json object = common::Json::object();
    object["name"] = common::encodeUtf8(name);
    object["connectionStringIPv4"] = common::encodeUtf8(connectionStringIPv4);
    object["connectionStringIPv6"] = common::encodeUtf8(connectionStringIPv6);
    return object;
}

std::string ConnectionInfo::toJson() const
{
    common::Json capabilities = common::Json::array();
    for (const auto& capability : serverCapabilities)
        capabilities.push_back(capability.toJson());
    common::Json object = common::Json::object();
    object["id"] = textOrNull(id);
    object["deviceName"] = textOrNull(deviceName);
    object["deviceAddress"] = textOrNull(deviceAddress);
    object["deviceConnectionString"] = textOrNull(deviceConnectionString);
    object["deviceLocation"] = textOrNull(deviceLocation);
    object["deviceSerialNumber"] = textOrNull(deviceSerialNumber);
    object["deviceModel"] = textOrNull(deviceModel);
    object["deviceManufacturer"] = textOrNull(deviceManufacturer);
    object["deviceIpv4"] = textOrNull(deviceIpv4);
    object["deviceIpv6"] = textOrNull(deviceIpv6);
    object["serverCapabilities"] = common::writeJson(capabilities);
    return common::writeJson(object);
}

std::string LogFileInfo::toString() const
{
    return "LogFileInfo(id: " + id.toStdString() + ", localPath: " + localPath.toStdString() +
           ", name: " + name.toStdString() + ", description: " + description.toStdString() +
           ", encoding: " + encoding.toStdString() + ", lastModified: " + lastModified.toString() +
           ", size: " + std::to_string(size) + ")";
}

std::string operationModeText(OperationMode mode)
{
    switch (mode) {
    case OperationMode::idle:
        return "OperationMode.idle";
    case OperationMode::operation:
        return "OperationMode.operation";
    case OperationMode::safeOperation:
        return "OperationMode.safeOperation";
    }
    return "OperationMode.idle";
}

} // namespace bridge
