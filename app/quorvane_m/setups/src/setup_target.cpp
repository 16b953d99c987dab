#include "quorvane_m/setups/setup_target.h"

#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_parse_exception.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace setups {

namespace {

using connection::OpenDAQDevice;

bool holdsSingleDevice(const OpenDAQDevice& device, const QString& serialNumber)
{
    return !device.isGroupedDevice && device.deviceSerialNumber == serialNumber;
}

SetupTarget resolveDevice(const std::optional<QmsOrigin>& origin,
                          const connection::DiscoveryRepository& discovery,
                          shell::LocalStorageRepository& storage)
{
    if (!origin)
        return SetupTargetUnknown{};
    if (const auto& serial = origin->serialNumber) {
        for (const auto& device : discovery.devices())
            if (holdsSingleDevice(device, *serial))
                return SetupTargetDevice{device, true};
        const auto stored = connection::readMossbrineDeviceBySerialNumber(storage, *serial);
        if (stored && !stored->isGroupedDevice &&
            (stored->deviceConnectionString || stored->deviceAddress))
            return SetupTargetDevice{*stored, false};
    }
    if (const auto& connectionString = origin->connectionString)
        return SetupTargetDevice{deviceForConnectionString(*connectionString, origin->deviceName,
                                                           origin->serialNumber, origin->model),
                                 false};
    return SetupTargetUnknown{origin};
}

SetupTargetGroup resolveGroup(const QmsGroup& group, const std::vector<QmsSetupMember>& members,
                              const connection::DiscoveryRepository& discovery)
{
    SetupTargetGroup target{group.name, std::nullopt, {}, {}};
    for (const auto& device : discovery.devices()) {
        if (device.isGroupedDevice &&
            (device.deviceName == group.name || device.deviceConnectionString == group.name)) {
            target.groupDevice = device;
            break;
        }
    }
    for (const auto& member : members) {
        const auto& serial = *member.origin.serialNumber;
        target.members << serial;
        const auto& devices = discovery.devices();
        if (std::none_of(devices.begin(), devices.end(), [&](const OpenDAQDevice& device) {
                return holdsSingleDevice(device, serial);
            }))
            target.missing << serial;
    }
    return target;
}

// What lies under an archive error, for the debug line.
QString causeText(const std::exception_ptr& cause)
{
    if (!cause)
        return {};
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        return QStringLiteral("(%1)").arg(QString::fromUtf8(error.what()));
    } catch (...) {
    }
    return {};
}

} // namespace

SetupTarget resolveSetupTarget(const QByteArray& bytes,
                               const connection::DiscoveryRepository& discovery,
                               shell::LocalStorageRepository& storage)
{
    try {
        const auto archive = openQms(bytes);
        if (const auto group = findQmsGroup(archive))
            return resolveGroup(*group, findQmsMembers(archive), discovery);
        return resolveDevice(findQmsOrigin(archive), discovery, storage);
    } catch (const QmsParseException& error) {
        qDebug().noquote() << "resolveSetupTarget: could not read the setup:" << error.what()
                           << causeText(error.cause());
    } catch (const std::exception& error) {
        qDebug().noquote() << "resolveSetupTarget: could not read the setup:" << error.what();
    } catch (...) {
        qDebug().noquote() << "resolveSetupTarget: could not read the setup: unknown error";
    }
    return SetupTargetUnknown{};
}

OpenDAQDevice deviceForConnectionString(const QString& connectionString,
                                        const std::optional<QString>& deviceName,
                                        const std::optional<QString>& serialNumber,
                                        const std::optional<QString>& model)
{
    OpenDAQDevice device;
    device.deviceName = deviceName.value_or(QString());
    device.deviceAddress = connectionString;
    device.deviceSerialNumber = serialNumber.value_or(QString());
    device.deviceConnectionString = connectionString;
    device.deviceModel = model;
    device.isSimulator = false;
    device.signalCount = 0;
    device.isDiscovered = false;
    device.clientType = connection::ClientType::control;
    device.isGroupedDevice = false;
    device.connectionError = bridge::ConnectionError::noError;
    device.isConnected = false;
    device.syncError = bridge::SyncError::NONE;
    device.syncTracking = bridge::SyncTracking::TRACKING;
    device.canManipulateSubdevices = true;
    device.controlLayoutId = QString();
    return device;
}

OpenDAQDevice deviceForGroup(const QString& name, const std::optional<QString>& serialNumber)
{
    auto device = deviceForConnectionString(name, name, serialNumber);
    device.isGroupedDevice = true;
    return device;
}

} // namespace setups
