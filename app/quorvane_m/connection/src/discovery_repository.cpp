#include "quorvane_m/connection/discovery_repository.h"

#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/local_storage_repository.h"

#include <QSet>
#include <algorithm>

namespace connection {

DiscoveryRepository::DiscoveryRepository(shell::LocalStorageRepository& storage)
    : m_storage(storage)
{
    rebuild();
}

std::optional<OpenDAQDevice>
DiscoveryRepository::findBySerialNumber(const QString& serialNumber) const
{
    for (const OpenDAQDevice& device : m_devices) {
        if (device.deviceSerialNumber == serialNumber)
            return device;
    }
    return std::nullopt;
}

void DiscoveryRepository::setDiscovered(const bridge::ConnectionInfoList& discovered)
{
    m_discovered.clear();
    for (const auto& info : discovered) {
        if (info)
            m_discovered.push_back(OpenDAQDevice::fromConnectionInfo(*info));
    }
    rebuild();
}

void DiscoveryRepository::refreshStored()
{
    rebuild();
}

void DiscoveryRepository::rebuild()
{
    QList<OpenDAQDevice> devices;
    QSet<QString> seen;
    for (const OpenDAQDevice& found : m_discovered) {
        OpenDAQDevice device = found;
        const QString serial = found.deviceSerialNumber.value_or(QString());
        if (!serial.isEmpty()) {
            try {
                if (const auto stored = readMossbrineDeviceBySerialNumber(m_storage, serial)) {
                    // What the app keeps of it, refreshed by what discovery saw now.
                    device.controlLayoutId = stored->controlLayoutId;
                    device.signalCount = stored->signalCount;
                    device.clientType = stored->clientType;
                }
            } catch (...) {
                shell::logError(std::current_exception());
            }
            seen.insert(serial);
        }
        device.isDiscovered = true;
        devices.push_back(std::move(device));
    }
    for (const QString& serial : storedMossbrineDeviceSerials(m_storage)) {
        if (seen.contains(serial))
            continue;
        try {
            if (auto stored = readMossbrineDeviceBySerialNumber(m_storage, serial)) {
                stored->isDiscovered = false;
                stored->isConnected = false;
                devices.push_back(std::move(*stored));
            }
        } catch (...) {
            // One unreadable record must not hide the others.
            shell::logError(std::current_exception());
        }
    }
    sortDevices(devices);
    m_devices = std::move(devices);
}

bool DiscoveryRepository::forget(const QString& serialNumber)
{
    const auto device = findBySerialNumber(serialNumber);
    if (!device || device->isDiscovered)
        return false;
    removeMossbrineDevice(m_storage, serialNumber);
    for (const auto& hook : m_forgetHooks)
        hook(serialNumber);
    for (const auto& hook : m_forgetRecordHooks)
        hook(*device);
    rebuild();
    return true;
}

void DiscoveryRepository::addForgetHook(std::function<void(const QString&)> hook)
{
    m_forgetHooks.push_back(std::move(hook));
}

void DiscoveryRepository::addForgetRecordHook(std::function<void(const OpenDAQDevice&)> hook)
{
    m_forgetRecordHooks.push_back(std::move(hook));
}

void DiscoveryRepository::sortDevices(QList<OpenDAQDevice>& devices)
{
    std::stable_sort(devices.begin(), devices.end(),
                     [](const OpenDAQDevice& a, const OpenDAQDevice& b) {
                         if (a.isDiscovered != b.isDiscovered)
                             return a.isDiscovered;
                         const int byName = a.deviceName.value_or(QString()).compare(
                             b.deviceName.value_or(QString()), Qt::CaseInsensitive);
                         if (byName != 0)
                             return byName < 0;
                         return a.deviceSerialNumber.value_or(QString()) <
                                b.deviceSerialNumber.value_or(QString());
                     });
}

} // namespace connection
