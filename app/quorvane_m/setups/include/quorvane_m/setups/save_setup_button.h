#pragma once

// Saves the setup that is loaded on the connected device or group under its
// own name. It reads the current name at start and again 500 ms after the
// last configuration change or tree change, and shows nothing without a
// device, on a view-only connection, for a logged-in user who is no
// administrator, or once reading the name failed.

#include "quorvane_m/setups/setup_saver.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QStackedLayout;
class QToolButton;

namespace common {
class Clock;
}
namespace connection {
class DebouncedRefresher;
class DeviceLockCubit;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class LocalStorageRepository;
class SetupsFolderCubit;
class UserRepository;
} // namespace shell

namespace setups {

struct SaveSetupButtonDependencies
{
    connection::OpenDAQRepository& daq;
    connection::OpenDAQDeviceRepository& devices;
    connection::DeviceLockCubit& locks;
    connection::DiscoveryRepository& discovery;
    shell::UserRepository& users;
    shell::LocalStorageRepository& storage;
    shell::SetupsFolderCubit& setupsFolder;
    SftpRepository& sftp;
    QmsRepository& qms;
    SetupViewsSource& views;
    // The refresher's clock; the system's when null.
    common::Clock* clock = nullptr;
};

class SaveSetupButton : public QWidget
{
    Q_OBJECT

public:
    explicit SaveSetupButton(SaveSetupButtonDependencies deps, QWidget* parent = nullptr);
    ~SaveSetupButton() override;

    enum class Look
    {
        nothing,
        saving,
        enabled,
        disabled
    };
    Look look() const { return m_look; }
    const std::optional<QString>& currentName() const { return m_currentName; }

    // Saves as a press does; completes when the save has ended.
    QCoro::Task<> save();

    static constexpr const char* kButtonName = "saveSetupButton";

signals:
    // After each read of the current name, successful or not.
    void currentNameRead();

private:
    QCoro::Task<QString> readCurrentName();
    QCoro::Task<> fetch();
    QCoro::Task<> saveGroup(QString name);
    void updateLook();

    SaveSetupButtonDependencies m_deps;
    std::unique_ptr<connection::DebouncedRefresher> m_refresher;
    std::optional<QString> m_currentName;
    bool m_hidden = true;
    bool m_saving = false;
    Look m_look = Look::nothing;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_spinner = nullptr;
    QToolButton* m_button = nullptr;
};

} // namespace setups
