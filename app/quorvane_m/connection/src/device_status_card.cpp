/*
 * Shows one device's connection, sync, lock and operation mode, and lets the user change the last
 * two. The device repository, the lock cubit and the status cubit all lead to refresh(), which
 * reads the current values anew. The operation mode is fetched asynchronously, and a counter
 * discards answers that a later read has overtaken. User requests run as detached coroutines, with
 * one busy flag per toggle that blocks a second request and keeps refreshes from moving the
 * selection meanwhile.
 */
#include "quorvane_m/connection/device_status_card.h"

#include "quorvane_m/connection/connect_bloc.h"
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

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace connection {

namespace {
QLabel* cardText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: white; font-size: 15px; background: transparent");
    return label;
}

// A name and its toggle side by side, as the window's other name/value rows, while the card
// is wide enough for both; else the toggle goes under its name. A narrow column (the CONFIG
// tab's master column of a wide window) then neither clips the card nor scrolls sideways.
class DeviceToggleTile : public QWidget
{
public:
    // Both widgets become children of the tile. It starts side by side, and the first resize event
    // decides with a real width.
    DeviceToggleTile(QWidget* title, QWidget* toggle)
        : m_title(title), m_toggle(toggle), m_grid(new QGridLayout(this))
    {
        setObjectName("DeviceToggleTile");
        m_title->setParent(this);
        m_toggle->setParent(this);
        m_grid->setSpacing(0);
        // The tile's minimum is its stacked one (minimumSizeHint), not the side-by-side one.
        m_grid->setSizeConstraint(QLayout::SetNoConstraint);
        // Maximum makes the size hint the upper limit of the height, so the tile takes no spare
        // room in the column.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        arrange(true);
    }

    bool isSideBySide() const { return m_sideBySide; }

    QSize minimumSizeHint() const override
    {
        // The wider of the two widgets sets the width. Only one side margin is added because the
        // stacked form has none on the right, and the 4 stands for its top and bottom margins of 2
        // each.
        const int content =
            std::max(m_title->minimumSizeHint().width(), m_toggle->minimumSizeHint().width());
        return {kSideMargin + content,
                m_title->sizeHint().height() + m_toggle->sizeHint().height() + 4};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The tile's own width decides: in the master column of a wide window the card is
        // narrow although the window is not.
        arrange(width() >= sideBySideWidth());
    }

private:
    static constexpr int kSideMargin = 20;

    // Side by side only while the toggle's labels stay whole there.
    int sideBySideWidth() const
    {
        // With a name 100 px wide and a toggle of 200 px, the tile needs 340 px to stay side by
        // side.
        return 2 * kSideMargin + m_title->sizeHint().width() + m_toggle->sizeHint().width();
    }

    void arrange(bool sideBySide)
    {
        // Without this test each resize would take the grid apart and ask the parent for a new
        // layout. m_arranged lets the constructor's call through, since m_sideBySide already
        // starts as true.
        if (m_arranged && sideBySide == m_sideBySide)
            return;
        m_arranged = true;
        m_sideBySide = sideBySide;
        // A widget has to leave its old cell before it gets another. Stretch factors and minimum
        // widths belong to the grid's columns and not to the widgets, so both branches set them
        // again.
        m_grid->removeWidget(m_title);
        m_grid->removeWidget(m_toggle);
        m_grid->setColumnStretch(1, 0);
        if (sideBySide) {
            m_grid->setContentsMargins(kSideMargin, 5, kSideMargin, 5);
            m_grid->addWidget(m_title, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
            m_grid->addWidget(m_toggle, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
            // The toggle keeps the room its labels need; the name takes what is left.
            m_grid->setColumnStretch(0, 1);
            m_grid->setColumnStretch(1, 0);
            m_grid->setColumnMinimumWidth(1, m_toggle->sizeHint().width());
        } else {
            // Undoes the minimum from the side-by-side form; otherwise the empty second column
            // would go on taking the toggle's width.
            m_grid->setColumnMinimumWidth(1, 0);
            m_grid->setContentsMargins(kSideMargin, 2, 0, 2);
            m_grid->addWidget(m_title, 0, 0, Qt::AlignLeft);
            // Under its label the toggle takes the whole line, up to what it needs.
            m_grid->addWidget(m_toggle, 1, 0);
            m_grid->setColumnStretch(0, 1);
        }
        // Tells the parent layout that the tile's size hint has changed.
        updateGeometry();
    }

    QWidget* m_title;
    QWidget* m_toggle;
    QGridLayout* m_grid;
    bool m_arranged = false;
    bool m_sideBySide = true;
};

QString syncName(bridge::SyncError error, bridge::SyncTracking tracking)
{
    // An error outranks the tracking state, so a device that still reports TRACKING is shown as
    // Error.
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

QString modeName(bridge::OperationMode mode)
{
    switch (mode) {
    case bridge::OperationMode::idle:
        return QStringLiteral("Idle");
    case bridge::OperationMode::operation:
        return QStringLiteral("Operation");
    // Leaves the switch for the last return, which also serves a value outside the listed ones.
    case bridge::OperationMode::safeOperation:
        break;
    }
    return QStringLiteral("Safe operation");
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
    // "Unavailable" beside the toggle gives way in a narrow column rather than widen the card.
    m_mode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // 0 unlocked, 1 locked (a vector of bool hands out no references).
    m_lock = new ui_kit::PillToggle<int>(
        {{0, 1},
         [](const int& locked) { return locked ? QString("Locked") : QString("Unlocked"); },
         {},
         0,
         [this](const int& locked) { requestLock(locked != 0); },
         false},
        body);
    m_lock->setLabelsMayElide(true);
    m_modeToggle = new ui_kit::PillToggle<bridge::OperationMode>(
        {{bridge::OperationMode::idle, bridge::OperationMode::operation,
          bridge::OperationMode::safeOperation},
         modeName,
         {},
         bridge::OperationMode::operation,
         [this](const bridge::OperationMode& mode) { requestOperationMode(mode); },
         false},
        body);
    // No mode is marked until the first read has answered.
    m_modeToggle->setSelectedIndex(-1);
    // The master column of an 800 px window leaves the three modes less than their labels.
    m_modeToggle->setLabelsMayElide(true);
    auto* modeRow = new QWidget;
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addWidget(m_mode);
    modeLayout->addWidget(m_modeToggle);
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Status", nullptr), m_status));
    rows->addWidget(new ui_kit::PropertyListTile(cardText("Sync", nullptr), m_sync));
    rows->addWidget(new DeviceToggleTile(cardText("Lock", nullptr), m_lock));
    // The row holds both the text and the toggle for the mode, so the two move together when the
    // tile stacks.
    rows->addWidget(new DeviceToggleTile(cardText("Operation mode", nullptr), modeRow));
    auto* title = cardText("Device status", nullptr);
    title->setStyleSheet("color: white; font-size: 17px; font-weight: bold; padding: 12px 16px;"
                         " background: transparent");
    column->addWidget(new ui_kit::TitleCard(title, body, this));

    // The subscriptions come after the labels and toggles are built, because refresh() uses them
    // unchecked. The call at the end fills the card and, if a device is there, starts the first
    // read of its mode.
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
    // Index 1 is the second option of the toggle, the locked one. While a request is running it
    // need not match the repository.
    return m_lock->selectedIndex() == 1;
}

void DeviceStatusCard::refresh()
{
    // The root alias and the current device's own id both lead to the current device; another id
    // is looked up among the connected sub-devices. The empty record from value_or() lets the ids
    // be compared when there is no device.
    const auto device = m_deviceId == QLatin1String(OpenDAQDeviceRepository::kRootDeviceId) ||
                                m_deps.devices.device().value_or(OpenDAQDevice{}).id == m_deviceId
                            ? m_deps.devices.device()
                            : m_deps.devices.getConnectedSubDeviceById(m_deviceId);
    // The cubit's flag covers all devices that have reported, so this card can read Disconnected
    // because another device is reconnecting, even though its own record says connected.
    const bool up = m_deps.status.connected() && device && device->isConnected;
    m_status->setText(up ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    m_status->setStyleSheet(QString("color: %1; font-size: 15px; background: transparent")
                                .arg((up ? ui_kit::colors::green : ui_kit::colors::red).name()));
    m_sync->setText(device ? syncName(device->syncError, device->syncTracking)
                           : QStringLiteral("Unknown"));
    // While a lock request is running the toggle is left alone. The refresh at the end of the
    // request sets it from the repository, after a refusal too.
    if (!m_busy)
        m_lock->setSelectedIndex(m_deps.devices.isDeviceLocked(m_deviceId) ? 1 : 0);
    // A view-only session disables both toggles. The one for the mode also needs a device record.
    const bool viewOnly = m_deps.devices.isViewOnlySession();
    m_lock->setEnabled(!viewOnly);
    m_modeToggle->setEnabled(!viewOnly && device.has_value());
    // A new device or a reconnect may bring another mode.
    const QString modeKey = device ? device->id.value_or(QString()) +
                                         (device->isConnected ? QStringLiteral(":up") : QString())
                                   : QString();
    // For a device with the id dev1 the key is dev1:up while connected and dev1 otherwise. A
    // refresh caused by a lock or sync change leaves it the same and so starts no further read.
    if (modeKey != m_modeKey) {
        m_modeKey = modeKey;
        if (device) {
            readOperationMode();
        } else {
            // Raising the counter without starting a read makes an answer still on its way out of
            // date, so it cannot bring back the mode of a device that is gone.
            ++m_modeRead;
            m_operationMode.reset();
        }
    }
    showOperationMode();
}

void DeviceStatusCard::showOperationMode()
{
    m_mode->setText(m_operationMode ? modeName(*m_operationMode) : QStringLiteral("Unavailable"));
    // With a known mode the toggle alone shows it. The hidden label still gets its text, which
    // operationModeText() returns.
    m_mode->setVisible(!m_operationMode);
    // The mode's numeric value serves as the option index, so the enum's values have to match the
    // order of the options in the constructor. During a request the selection is not touched.
    if (!m_modeBusy)
        m_modeToggle->setSelectedIndex(m_operationMode ? static_cast<int>(*m_operationMode) : -1);
}

void DeviceStatusCard::readOperationMode()
{
    // If read 4 answers after read 5 has started, its number no longer equals m_modeRead and it
    // changes nothing.
    const int read = ++m_modeRead;
    QPointer<DeviceStatusCard> self(this);
    common::runDetached(
        [](QPointer<DeviceStatusCard> self, OpenDAQRepository& repository, QString id,
           int read) -> QCoro::Task<> {
            // Stays empty when the read throws, which replaces an earlier mode with Unavailable.
            std::optional<bridge::OperationMode> mode;
            try {
                mode = co_await repository.getDeviceOperationMode(id);
            } catch (const std::exception& error) {
                // A group's root or a device the engine cannot reach has none to show.
                qDebug().noquote() << QString::fromUtf8(error.what());
            }
            // The card may have been destroyed during the await, so self is tested before its
            // counter is read.
            if (!self || self->m_modeRead != read)
                co_return;
            self->m_operationMode = mode;
            self->showOperationMode();
        }(self, m_deps.repository, m_deviceId, read),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

void DeviceStatusCard::requestOperationMode(bridge::OperationMode mode)
{
    // One request at a time: a choice made while another is running is dropped, not queued.
    if (m_modeBusy)
        return;
    m_modeBusy = true;
    m_modeToggle->setBusy(true);
    QPointer<DeviceStatusCard> self(this);
    // The host is looked up before the await and guarded on its own, so a failure can still be
    // shown when the card is gone but the host is not.
    QPointer<ui_kit::NoticeHost> notices(ui_kit::NoticeHost::of(this));
    common::runDetached(
        [](QPointer<DeviceStatusCard> self, QPointer<ui_kit::NoticeHost> notices,
           OpenDAQRepository& repository, QString id, bridge::OperationMode mode) -> QCoro::Task<> {
            QString failure;
            try {
                // A refusal comes back as false and other failures as exceptions; both end as text
                // in failure, and an empty text means success.
                if (!co_await repository.changeDeviceOperationMode(id, mode))
                    failure = QStringLiteral("The device refused the operation mode.");
            } catch (const std::exception& error) {
                failure = withoutExceptionPrefix(QString::fromUtf8(error.what()));
            }
            if (!failure.isEmpty() && notices)
                notices->show(failure, ui_kit::NoticeColor::red);
            if (self) {
                // Has to be cleared before the mode is read back, because showOperationMode() does
                // not move the toggle while it is set.
                self->m_modeBusy = false;
                self->m_modeToggle->setBusy(false);
                // Runs after success and failure alike, so the toggle ends on what the device
                // reports and not on what was asked for.
                self->readOperationMode();
            }
        }(self, notices, m_deps.repository, m_deviceId, mode),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

// Follows the same pattern as requestOperationMode(), with m_busy as its own flag, so a lock
// request and a mode request can run side by side. After an accepted change it polls the lock
// states, so that the closing refresh() finds the new one in the repository.
void DeviceStatusCard::requestLock(bool lock)
{
    if (m_busy)
        return;
    m_busy = true;
    m_lock->setBusy(true);
    ui_kit::NoticeHost* notices = ui_kit::NoticeHost::of(this);
    QPointer<DeviceStatusCard> self(this);
    // Taken before the coroutine starts, since the parent chain of the card cannot be searched
    // once the card is destroyed.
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
                failure = withoutExceptionPrefix(QString::fromUtf8(error.what()));
            }
            if (!failure.isEmpty() && notices)
                notices->show(failure, ui_kit::NoticeColor::red);
            if (self) {
                // Cleared before refresh(), which skips the lock toggle while the flag is set.
                // After a refusal this is what moves the toggle back to the stored state.
                self->m_busy = false;
                self->m_lock->setBusy(false);
                self->refresh();
            }
        }(self, noticeGuard, m_deps.repository, m_deps.devices, m_deviceId, lock),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

} // namespace connection
