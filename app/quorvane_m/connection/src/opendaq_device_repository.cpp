/*
 * Holds the connected device, its member devices and a map of which devices are locked, and
 * signals listeners when these are replaced. start() begins a timed loop that asks
 * OpenDAQRepository for the lock map: scheduleNextPoll() arms one timer, whose tick launches
 * pollDevicesLocked() and arms the next, until stop() clears the flag. An answer replaces the
 * whole map through setDevicesLocked(), and the lock queries read the last one stored.
 */
#include "quorvane_m/connection/opendaq_device_repository.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"

#include <QPointer>

namespace connection {

OpenDAQDeviceRepository::OpenDAQDeviceRepository(OpenDAQRepository& repository,
                                                 common::Clock& clock, QObject* parent)
    : QObject(parent), m_repository(repository), m_clock(clock)
{}

OpenDAQDeviceRepository::~OpenDAQDeviceRepository() = default;

void OpenDAQDeviceRepository::setDevice(OpenDAQDevice device)
{
    m_device = std::move(device);
    ++m_revision;
    Q_EMIT deviceChanged();
}

// Drops the members, group id and lock map along with the device, so lock queries answer false
// until another lock answer arrives.
void OpenDAQDeviceRepository::clearDevice()
{
    m_device.reset();
    m_deviceGroupId.reset();
    m_members.clear();
    m_devicesLocked.clear();
    ++m_revision;
    Q_EMIT deviceChanged();
}

void OpenDAQDeviceRepository::setConnectedSubDevices(QMap<QString, OpenDAQDevice> members)
{
    m_members = std::move(members);
    Q_EMIT deviceChanged();
}

QMap<QString, QString> OpenDAQDeviceRepository::subDevices() const
{
    QMap<QString, QString> names;
    for (const OpenDAQDevice& member : m_members) {
        if (member.id)
            names.insert(*member.id, member.deviceName.value_or(QString()));
    }
    return names;
}

std::optional<OpenDAQDevice>
OpenDAQDeviceRepository::getConnectedSubDevice(const QString& serialNumber) const
{
    const auto found = m_members.find(serialNumber);
    if (found == m_members.end())
        return std::nullopt;
    return *found;
}

std::optional<OpenDAQDevice>
OpenDAQDeviceRepository::getConnectedSubDeviceById(const QString& globalId) const
{
    for (const OpenDAQDevice& member : m_members) {
        if (member.id == globalId)
            return member;
    }
    return std::nullopt;
}

// Members are looked up by serial number. An update whose serial number is not among them is
// ignored without a signal, so this replaces members but does not add one.
void OpenDAQDeviceRepository::updateConnectedSubDevice(const OpenDAQDevice& member)
{
    const QString serial = member.deviceSerialNumber.value_or(QString());
    if (!m_members.contains(serial))
        return;
    m_members[serial] = member;
    Q_EMIT deviceChanged();
}

bool OpenDAQDeviceRepository::areAnyDevicesLocked() const
{
    for (const bool locked : m_devicesLocked) {
        if (locked)
            return true;
    }
    return false;
}

bool OpenDAQDeviceRepository::isDeviceLocked(const QString& globalId) const
{
    // The root id stands for the whole setup: with locks {a: false, b: true} it reports true,
    // while a reports false, as does an id that is not in the map.
    if (globalId == QLatin1String(kRootDeviceId))
        return areAnyDevicesLocked();
    return m_devicesLocked.value(globalId, false);
}

bool OpenDAQDeviceRepository::isViewOnlySession() const
{
    return m_device && m_device->clientType == ClientType::viewOnly;
}

void OpenDAQDeviceRepository::start()
{
    if (m_polling)
        return;
    m_polling = true;
    scheduleNextPoll();
}

void OpenDAQDeviceRepository::stop()
{
    m_polling = false;
    m_pollTimer.reset();
}

void OpenDAQDeviceRepository::scheduleNextPoll()
{
    m_pollTimer = m_clock.startTimer(kLockPollInterval, [this] {
        if (!m_polling)
            return;
        // A tick while the last request is still out is skipped.
        if (!m_inFlight)
            common::runDetached(pollDevicesLocked(),
                                [](const std::exception_ptr& error) { shell::logError(error); });
        if (m_polling)
            scheduleNextPoll();
    });
}

QCoro::Task<> OpenDAQDeviceRepository::pollDevicesLocked()
{
    if (m_inFlight)
        co_return;
    m_inFlight = true;
    // The object can be destroyed while the request is out, so after the co_await its members are
    // touched only if this guard is still set.
    QPointer<OpenDAQDeviceRepository> self(this);
    std::optional<QMap<QString, bool>> answer;
    try {
        answer = co_await m_repository.getDevicesLocked();
    } catch (...) {
        // Cleared on failure as well, since a flag left set would make each later tick skip its
        // request.
        if (self)
            m_inFlight = false;
        throw;
    }
    if (!self)
        co_return;
    m_inFlight = false;
    // No answer keeps the last known map rather than replacing it with an empty one.
    if (!answer)
        co_return;
    setDevicesLocked(std::move(*answer));
}

void OpenDAQDeviceRepository::setDevicesLocked(QMap<QString, bool> locked)
{
    m_devicesLocked = std::move(locked);
    Q_EMIT devicesLockedChanged(m_devicesLocked);
}

} // namespace connection
