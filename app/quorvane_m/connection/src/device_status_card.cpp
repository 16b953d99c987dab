#include "quorvane_m/connection/device_status_card.h"

#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/property_list_tile.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace connection {

namespace {
QLabel* cardText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: white; font-size: 15px; background: transparent");
    return label;
}

QString syncName(bridge::SyncError error, bridge::SyncTracking tracking)
{
    if (error == bridge::SyncError::ERROR)
        return QStringLiteral("Error");
    switch (tracking) {
    case bridge::SyncTracking::TRACKING:
        return QStringLiteral("Tracking");
    case bridge::SyncTracking::FREE_RUNNING:
        return QStringLiteral("Free running");
    case bridge::SyncTracking::UNDEFINED:
        break;
    }
    return QStringLiteral("Unknown");
}
} // namespace

DeviceStatusCard::DeviceStatusCard(Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), m_deps(dependencies), m_deviceId(std::move(deviceId))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 8, 16, 12);
    m_status = cardText(QString(), body);
    m_sync = cardText(QString(), body);
    m_mode = cardText(QString(), body);
    // 0 unlocked, 1 locked (a vector of bool hands out no references).
    m_lock = new ui_kit::PillToggle<int>(
        {{0, 1},
         [](const int& locked) { return locked ? QString("Locked") : QString("Unlocked"); },
         {},
         0,
         [this](const int& locked) { requestLock(locked != 0); },
         false},
        body);
    m_lock->setMinimumWidth(220);
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Status", nullptr), m_status));
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Sync", nullptr), m_sync));
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Lock", nullptr), m_lock));
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Operation mode", nullptr), m_mode));
    auto* title = cardText("Device status", nullptr);
    title->setStyleSheet("color: white; font-size: 17px; font-weight: bold; padding: 12px 16px;"
                         " background: transparent");
    column->addWidget(new ui_kit::TitleCard(title, body, this));

    connect(&m_deps.devices, &OpenDAQDeviceRepository::deviceChanged, this, [this] { refresh(); });
    m_deps.locks.listen(this, [this](const auto&) { refresh(); });
    m_deps.status.listen(this, [this](const auto&) { refresh(); });
    refresh();
}

QString DeviceStatusCard::statusText() const
{
    return m_status->text();
}
QString DeviceStatusCard::syncText() const
{
    return m_sync->text();
}
QString DeviceStatusCard::operationModeText() const
{
    return m_mode->text();
}
bool DeviceStatusCard::isLockedShown() const
{
    return m_lock->selectedIndex() == 1;
}

void DeviceStatusCard::refresh()
{
    const auto device = m_deviceId == QLatin1String(OpenDAQDeviceRepository::kRootDeviceId) ||
                                m_deps.devices.device().value_or(OpenDAQDevice{}).id == m_deviceId
                            ? m_deps.devices.device()
                            : m_deps.devices.getConnectedSubDeviceById(m_deviceId);
    const bool up = m_deps.status.connected() && device && device->isConnected;
    m_status->setText(up ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    m_status->setStyleSheet(QString("color: %1; font-size: 15px; background: transparent")
                                .arg((up ? ui_kit::colors::green : ui_kit::colors::red).name()));
    m_sync->setText(device ? syncName(device->syncError, device->syncTracking)
                           : QStringLiteral("Unknown"));
    // The modes come with the device's operation-mode calls.
    m_mode->setText(QStringLiteral("Unavailable"));
    if (!m_busy)
        m_lock->setSelectedIndex(m_deps.devices.isDeviceLocked(m_deviceId) ? 1 : 0);
    m_lock->setEnabled(!m_deps.devices.isViewOnlySession());
}

void DeviceStatusCard::requestLock(bool lock)
{
    if (m_busy)
        return;
    m_busy = true;
    m_lock->setBusy(true);
    ui_kit::NoticeHost* notices = ui_kit::NoticeHost::of(this);
    QPointer<DeviceStatusCard> self(this);
    QPointer<ui_kit::NoticeHost> noticeGuard(notices);
    common::runDetached(
        [](QPointer<DeviceStatusCard> self, QPointer<ui_kit::NoticeHost> notices,
           OpenDAQRepository& repository, OpenDAQDeviceRepository& devices, QString id,
           bool lock) -> QCoro::Task<> {
            QString failure;
            try {
                if (!co_await repository.setDeviceLock(id, lock))
                    failure = lock ? QStringLiteral("The device refused the lock.")
                                   : QStringLiteral("The device refused to unlock.");
                else
                    co_await devices.pollDevicesLocked();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            if (!failure.isEmpty() && notices)
                notices->show(failure, ui_kit::NoticeColor::red);
            if (self) {
                self->m_busy = false;
                self->m_lock->setBusy(false);
                self->refresh();
            }
        }(self, noticeGuard, m_deps.repository, m_deps.devices, m_deviceId, lock),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

} // namespace connection
