#pragma once

// The connected device's status card: connection, synchronisation, lock and
// operation mode. A refused lock or mode change shows a red notice.

#include "quorvanem/bridge/log_file_info.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace ui_kit {
class PillToggleBase;
}

namespace connection {

class DeviceConnectionStatusChangeCubit;
class DeviceLockCubit;
class OpenDAQDeviceRepository;
class OpenDAQRepository;

class DeviceStatusCard : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        OpenDAQRepository& repository;
        OpenDAQDeviceRepository& devices;
        DeviceLockCubit& locks;
        DeviceConnectionStatusChangeCubit& status;
    };

    DeviceStatusCard(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);

    QString statusText() const;
    QString syncText() const;
    QString operationModeText() const;
    bool isLockedShown() const;
    ui_kit::PillToggleBase* lockToggle() const { return m_lock; }
    // Idle, Operation, Safe operation; nothing selected while the mode is unknown.
    ui_kit::PillToggleBase* operationModeToggle() const { return m_modeToggle; }

    // Asks the device to take the lock or let it go.
    void requestLock(bool lock);
    // Sets the mode of the device and the devices below it.
    void requestOperationMode(bridge::OperationMode mode);
    // Reads the device's mode again; the card shows "Unavailable" until it answers.
    void readOperationMode();

private:
    void refresh();
    void showOperationMode();

    Dependencies m_deps;
    QString m_deviceId;
    QLabel* m_status;
    QLabel* m_sync;
    QLabel* m_mode;
    ui_kit::PillToggleBase* m_lock;
    ui_kit::PillToggleBase* m_modeToggle;
    std::optional<bridge::OperationMode> m_operationMode;
    // The shown device's id and whether it is up, when last read.
    QString m_modeKey;
    // Only the newest read is shown.
    int m_modeRead = 0;
    bool m_busy = false;
    bool m_modeBusy = false;
};

} // namespace connection
