#pragma once

// The connected device's status card: connection, synchronisation, lock and
// operation mode. A refused lock change shows a red notice.

#include <QString>
#include <QWidget>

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

    // Asks the device to take the lock or let it go.
    void requestLock(bool lock);

private:
    void refresh();

    Dependencies m_deps;
    QString m_deviceId;
    QLabel* m_status;
    QLabel* m_sync;
    QLabel* m_mode;
    ui_kit::PillToggleBase* m_lock;
    bool m_busy = false;
};

} // namespace connection
