#pragma once

// The list of known devices: the devices of the last discovery joined with
// the stored device records by serial number, online ones first, then by
// name. Read in place by the connect page and the setups.

#include "quorvane_m/connection/opendaq_device.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shell {
class LocalStorageRepository;
}

namespace connection {

class DiscoveryRepository
{
public:
    explicit DiscoveryRepository(shell::LocalStorageRepository& storage);

    const QList<OpenDAQDevice>& devices() const { return m_devices; }
    std::optional<OpenDAQDevice> findBySerialNumber(const QString& serialNumber) const;

    // Replaces the list with these discovered devices and the stored records.
    void setDiscovered(const bridge::ConnectionInfoList& discovered);
    // Re-reads the stored records beside the last discovered devices.
    void refreshStored();

    // Forgets an offline device: its record goes and the forget hooks run
    // (they drop what other features keep for it). An online device stays.
    bool forget(const QString& serialNumber);
    void addForgetHook(std::function<void(const QString& serialNumber)> hook);
    // The same with the whole record, for what is kept by device id.
    void addForgetRecordHook(std::function<void(const OpenDAQDevice& device)> hook);

    // Online first, then by name (case-insensitive), then by serial number.
    static void sortDevices(QList<OpenDAQDevice>& devices);

private:
    void rebuild();

    shell::LocalStorageRepository& m_storage;
    QList<OpenDAQDevice> m_discovered;
    QList<OpenDAQDevice> m_devices;
    std::vector<std::function<void(const QString&)>> m_forgetHooks;
    std::vector<std::function<void(const OpenDAQDevice&)>> m_forgetRecordHooks;
};

} // namespace connection
