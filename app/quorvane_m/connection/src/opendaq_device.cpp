#include "quorvane_m/connection/opendaq_device.h"

#include "quorvane_m/shell/local_storage_repository.h"

#include <QUrl>
#include <QUuid>
#include <array>
#include <utility>

namespace connection {

namespace {

const QString kDeviceKeyPrefix = QStringLiteral("device;");

template <typename Enum, std::size_t N>
using EnumNames = std::array<std::pair<Enum, const char*>, N>;

constexpr EnumNames<ClientType, 3> kClientTypes{
    {{ClientType::control, "ClientType.control"},
     {ClientType::exclusiveControl, "ClientType.exclusiveControl"},
     {ClientType::viewOnly, "ClientType.viewOnly"}}};
constexpr EnumNames<bridge::ConnectionError, 5> kConnectionErrors{
    {{bridge::ConnectionError::noError, "ConnectionError.noError"},
     {bridge::ConnectionError::tooManyClients, "ConnectionError.tooManyClients"},
     {bridge::ConnectionError::connectionLimitReached, "ConnectionError.connectionLimitReached"},
     {bridge::ConnectionError::noDevicesConnected, "ConnectionError.noDevicesConnected"},
     {bridge::ConnectionError::undefined, "ConnectionError.undefined"}}};
constexpr EnumNames<bridge::SyncError, 3> kSyncErrors{
    {{bridge::SyncError::UNDEFINED, "SyncError.UNDEFINED"},
     {bridge::SyncError::NONE, "SyncError.NONE"},
     {bridge::SyncError::ERROR, "SyncError.ERROR"}}};
constexpr EnumNames<bridge::SyncTracking, 3> kSyncTrackings{
    {{bridge::SyncTracking::UNDEFINED, "SyncTracking.UNDEFINED"},
     {bridge::SyncTracking::TRACKING, "SyncTracking.TRACKING"},
     {bridge::SyncTracking::FREE_RUNNING, "SyncTracking.FREE_RUNNING"}}};

template <typename Enum, std::size_t N>
QString nameOf(const EnumNames<Enum, N>& names, Enum value)
{
    for (const auto& [entry, text] : names) {
        if (entry == value)
            return QString::fromLatin1(text);
    }
    return QString::fromLatin1(names.front().second);
}

const common::Json* member(const common::Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongKind(const char* key, const common::Json& value, const char* expected)
{
    throw common::JsonError(std::string("\"") + key + "\" is " +
                            std::string(common::jsonKindName(value)) + ", not " + expected);
}

const common::Json* stringMember(const common::Json& json, const char* key)
{
    const common::Json* value = member(json, key);
    if (value && !value->is_string())
        wrongKind(key, *value, "a string");
    return value;
}

std::optional<QString> text(const common::Json& json, const char* key)
{
    const common::Json* value = stringMember(json, key);
    if (!value)
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString textOr(const common::Json& json, const char* key, const QString& fallback = {})
{
    return text(json, key).value_or(fallback);
}

bool flag(const common::Json& json, const char* key, bool fallback)
{
    const common::Json* value = member(json, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongKind(key, *value, "a boolean");
    return value->get<bool>();
}

int whole(const common::Json& json, const char* key, int fallback)
{
    const common::Json* value = member(json, key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        wrongKind(key, *value, "an integer");
    return value->get<int>();
}

template <typename Enum, std::size_t N>
Enum enumeration(const common::Json& json, const char* key, const EnumNames<Enum, N>& names,
                 Enum fallback)
{
    const common::Json* value = stringMember(json, key);
    if (!value)
        return fallback;
    const std::string written = value->get<std::string>();
    for (const auto& [entry, name] : names) {
        if (written == name)
            return entry;
    }
    throw common::JsonError(std::string("\"") + key + "\" holds the unknown value \"" + written +
                            "\"");
}

const common::Json* array(const common::Json& json, const char* key)
{
    const common::Json* value = member(json, key);
    if (value && !value->is_array())
        wrongKind(key, *value, "a list");
    return value;
}

void putText(common::Json& json, const char* key, const std::optional<QString>& value)
{
    json[key] = value ? common::Json(value->toStdString()) : common::Json(nullptr);
}

bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    const QString lower = text.toLower();
    for (const char* word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

QString enumText(ClientType value)
{
    return nameOf(kClientTypes, value);
}
QString enumText(bridge::ConnectionError value)
{
    return nameOf(kConnectionErrors, value);
}
QString enumText(bridge::SyncError value)
{
    return nameOf(kSyncErrors, value);
}
QString enumText(bridge::SyncTracking value)
{
    return nameOf(kSyncTrackings, value);
}

OpenDAQDevice OpenDAQDevice::fromConnectionInfo(const bridge::ConnectionInfo& info)
{
    OpenDAQDevice device;
    device.id = info.id;
    device.deviceName = info.deviceName;
    device.deviceAddress = info.deviceAddress;
    device.deviceConnectionString = info.deviceConnectionString;
    device.deviceLocation = info.deviceLocation;
    device.deviceSerialNumber = info.deviceSerialNumber;
    device.deviceModel = info.deviceModel;
    device.deviceManufacturer = info.deviceManufacturer;
    device.deviceIpv4 = info.deviceIpv4;
    device.deviceIpv6 = info.deviceIpv6;
    device.serverCapabilities = info.serverCapabilities;
    device.connectedClients = info.connectedClients;
    device.canManipulateSubdevices = info.canManipulateSubdevices.value_or(false);
    device.isGroupedDevice = info.isGroupedDevice;
    device.isSimulator =
        info.deviceConnectionString.value_or(QString()).startsWith(QLatin1String("daqref://"));
    return device;
}

common::Json OpenDAQDevice::toJson() const
{
    common::Json json = common::Json::object();
    putText(json, "id", id);
    putText(json, "deviceName", deviceName);
    putText(json, "deviceAddress", deviceAddress);
    putText(json, "deviceConnectionString", deviceConnectionString);
    putText(json, "deviceLocation", deviceLocation);
    putText(json, "deviceSerialNumber", deviceSerialNumber);
    putText(json, "deviceModel", deviceModel);
    putText(json, "deviceManufacturer", deviceManufacturer);
    putText(json, "deviceIpv4", deviceIpv4);
    putText(json, "deviceIpv6", deviceIpv6);
    json["isSimulator"] = isSimulator;
    json["signalCount"] = signalCount;
    common::Json capabilities = common::Json::array();
    for (const auto& capability : serverCapabilities)
        capabilities.push_back(capability.toJson());
    json["serverCapabilities"] = std::move(capabilities);
    json["isDiscovered"] = isDiscovered;
    json["clientType"] = enumText(clientType).toStdString();
    common::Json clients = common::Json::array();
    for (const auto& client : connectedClients)
        clients.push_back({{"clientType", client.clientType.toStdString()}});
    json["connectedClients"] = std::move(clients);
    json["isGroupedDevice"] = isGroupedDevice;
    common::Json serials = common::Json::array();
    for (const auto& serial : groupSerialNumbers)
        serials.push_back(serial.toStdString());
    json["groupSerialNumbers"] = std::move(serials);
    json["connectionError"] = enumText(connectionError).toStdString();
    json["isConnected"] = isConnected;
    json["syncError"] = enumText(syncError).toStdString();
    json["syncTracking"] = enumText(syncTracking).toStdString();
    json["canManipulateSubdevices"] = canManipulateSubdevices;
    putText(json, "controlLayoutId", controlLayoutId);
    json["systemStatusRow"] = systemStatusRow.toJson();
    return json;
}

OpenDAQDevice OpenDAQDevice::fromJson(const common::Json& json)
{
    if (!json.is_object())
        throw common::JsonError("The device record is not a JSON object");
    OpenDAQDevice device;
    device.id = text(json, "id");
    device.deviceName = text(json, "deviceName");
    device.deviceAddress = text(json, "deviceAddress");
    device.deviceConnectionString = text(json, "deviceConnectionString");
    device.deviceLocation = text(json, "deviceLocation");
    device.deviceSerialNumber = text(json, "deviceSerialNumber");
    device.deviceModel = text(json, "deviceModel");
    device.deviceManufacturer = text(json, "deviceManufacturer");
    device.deviceIpv4 = text(json, "deviceIpv4");
    device.deviceIpv6 = text(json, "deviceIpv6");
    device.isSimulator = flag(json, "isSimulator", false);
    device.signalCount = whole(json, "signalCount", 0);
    if (const common::Json* list = array(json, "serverCapabilities")) {
        for (const common::Json& entry : *list) {
            if (!entry.is_object())
                wrongKind("serverCapabilities", entry, "a list of objects");
            device.serverCapabilities.push_back({textOr(entry, "name"),
                                                 textOr(entry, "connectionStringIPv4"),
                                                 textOr(entry, "connectionStringIPv6")});
        }
    }
    device.isDiscovered = flag(json, "isDiscovered", false);
    device.clientType = enumeration(json, "clientType", kClientTypes, ClientType::control);
    if (const common::Json* list = array(json, "connectedClients")) {
        for (const common::Json& entry : *list) {
            if (!entry.is_object())
                wrongKind("connectedClients", entry, "a list of objects");
            device.connectedClients.push_back({textOr(entry, "clientType")});
        }
    }
    device.isGroupedDevice = flag(json, "isGroupedDevice", false);
    if (const common::Json* list = array(json, "groupSerialNumbers")) {
        for (const common::Json& entry : *list) {
            if (!entry.is_string())
                wrongKind("groupSerialNumbers", entry, "a list of strings");
            device.groupSerialNumbers.push_back(QString::fromStdString(entry.get<std::string>()));
        }
    }
    device.connectionError =
        enumeration(json, "connectionError", kConnectionErrors, bridge::ConnectionError::noError);
    device.isConnected = flag(json, "isConnected", false);
    device.syncError = enumeration(json, "syncError", kSyncErrors, bridge::SyncError::NONE);
    device.syncTracking =
        enumeration(json, "syncTracking", kSyncTrackings, bridge::SyncTracking::TRACKING);
    device.canManipulateSubdevices = flag(json, "canManipulateSubdevices", false);
    device.controlLayoutId = text(json, "controlLayoutId");
    if (const common::Json* row = member(json, "systemStatusRow"))
        device.systemStatusRow = SystemStatusRow::fromJson(*row);
    return device;
}

OpenDAQDevice OpenDAQDevice::withControlLayoutId() const
{
    OpenDAQDevice copy = *this;
    if (!copy.controlLayoutId || copy.controlLayoutId->isEmpty())
        copy.controlLayoutId = newControlLayoutId();
    return copy;
}

bool OpenDAQDevice::canShowGrid() const
{
    return containsAny(deviceManufacturer.value_or(QString()), {"quorvane"}) ||
           containsAny(deviceModel.value_or(QString()),
                       {"gatewaydevice", "granvelt", "vantor", "quorvanem", "quorvanedesk"});
}

std::optional<QString> OpenDAQDevice::sftpHost() const
{
    std::optional<QString> host;
    if (deviceIpv6 && deviceIpv6->contains(QLatin1Char('%'))) {
        QString bare = *deviceIpv6;
        bare.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        host = bare;
    } else {
        host = deviceIpv4;
    }
    if (!host || host->isEmpty())
        return std::nullopt;
    return host;
}

std::optional<int> OpenDAQDevice::sftpPort() const
{
    for (const auto& capability : serverCapabilities) {
        if (capability.name != QLatin1String("SFTP"))
            continue;
        const QString& text = capability.connectionStringIPv4.isEmpty()
                                  ? capability.connectionStringIPv6
                                  : capability.connectionStringIPv4;
        const int port = QUrl(text).port();
        if (port > 0)
            return port;
    }
    return std::nullopt;
}

bool isQuorvaneDevice(const OpenDAQDevice& device)
{
    return containsAny(device.deviceManufacturer.value_or(QString()), {"quorvane"}) ||
           containsAny(
               device.deviceModel.value_or(QString()),
               {"quenby", "gatewaydevice", "granvelt", "quorvanem", "quorvanedesk", "vantor"});
}

QString newControlLayoutId()
{
    return QStringLiteral("control_layouts_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<OpenDAQDevice>
readMossbrineDeviceBySerialNumber(shell::LocalStorageRepository& storage,
                                  const QString& serialNumber)
{
    const auto stored = storage.preferences().getString(kDeviceKeyPrefix + serialNumber);
    if (!stored)
        return std::nullopt;
    return OpenDAQDevice::fromJson(common::parseJson(stored->toStdString()));
}

bool writeMossbrineDevice(shell::LocalStorageRepository& storage, const OpenDAQDevice& device)
{
    if (!device.deviceSerialNumber || device.deviceSerialNumber->isEmpty())
        return false;
    storage.preferences().setString(kDeviceKeyPrefix + *device.deviceSerialNumber,
                                    QString::fromStdString(common::writeJson(device.toJson())));
    return true;
}

void removeMossbrineDevice(shell::LocalStorageRepository& storage, const QString& serialNumber)
{
    storage.preferences().remove(kDeviceKeyPrefix + serialNumber);
}

QStringList storedMossbrineDeviceSerials(shell::LocalStorageRepository& storage)
{
    QStringList serials;
    for (const QString& key : storage.preferences().keys()) {
        if (key.startsWith(kDeviceKeyPrefix))
            serials << key.mid(kDeviceKeyPrefix.size());
    }
    return serials;
}

} // namespace connection
