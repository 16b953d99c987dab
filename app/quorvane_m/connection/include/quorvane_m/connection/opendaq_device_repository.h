#pragma once

// The current device: its record, its group and the group's members, and the
// lock state of the connected devices, polled every second while connected.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvanem/common/clock.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace connection {

class OpenDAQRepository;

class OpenDAQDeviceRepository : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLockPollInterval{1};
    // The local root device of the app's own instance.
    static constexpr const char* kRootDeviceId = "/quorvanem";

    explicit OpenDAQDeviceRepository(OpenDAQRepository& repository,
                                     common::Clock& clock = common::SystemClock::instance(),
                                     QObject* parent = nullptr);
    ~OpenDAQDeviceRepository() override;

    // A copy of the current device, or nothing while none is connected.
    std::optional<OpenDAQDevice> device() const { return m_device; }
    void setDevice(OpenDAQDevice device);
    // Forgets the device, its group and the lock map.
    void clearDevice();
    // Counts setDevice and clearDevice calls.
    std::uint64_t revision() const { return m_revision; }

    std::optional<QString> deviceGroupId() const { return m_deviceGroupId; }
    void setDeviceGroupId(std::optional<QString> groupId) { m_deviceGroupId = std::move(groupId); }
    // The connected group members, by serial number.
    const QMap<QString, OpenDAQDevice>& connectedSubDevices() const { return m_members; }
    void setConnectedSubDevices(QMap<QString, OpenDAQDevice> members);
    // Member id to name.
    QMap<QString, QString> subDevices() const;
    std::optional<OpenDAQDevice> getConnectedSubDevice(const QString& serialNumber) const;
    std::optional<OpenDAQDevice> getConnectedSubDeviceById(const QString& globalId) const;
    // Replaces the member record of that serial, when there is one.
    void updateConnectedSubDevice(const OpenDAQDevice& member);

    const QMap<QString, bool>& devicesLocked() const { return m_devicesLocked; }
    // Takes an answer of the poll and publishes it.
    void setDevicesLocked(QMap<QString, bool> locked);
    bool areAnyDevicesLocked() const;
    // For the local root, whether any device is locked; else the map's entry.
    bool isDeviceLocked(const QString& globalId) const;
    // No current device counts as a control client.
    bool isViewOnlySession() const;

    // The lock poll; one request in flight at a time.
    void start();
    void stop();
    bool isPolling() const { return m_polling; }
    // One poll now (also while stopped).
    QCoro::Task<> pollDevicesLocked();

Q_SIGNALS:
    void deviceChanged();
    // Every answer of the poll, as it came.
    void devicesLockedChanged(const QMap<QString, bool>& locked);

private:
    void scheduleNextPoll();

    OpenDAQRepository& m_repository;
    common::Clock& m_clock;
    std::optional<OpenDAQDevice> m_device;
    std::uint64_t m_revision = 0;
    std::optional<QString> m_deviceGroupId;
    QMap<QString, OpenDAQDevice> m_members;
    QMap<QString, bool> m_devicesLocked;
    bool m_polling = false;
    bool m_inFlight = false;
    std::unique_ptr<common::ClockTimer> m_pollTimer;
};

} // namespace connection
