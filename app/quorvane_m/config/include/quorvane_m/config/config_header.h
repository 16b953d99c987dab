#pragma once

// What the main navigation page shows around the CONFIG tab: the top bar's
// header with the "Topology"/"Overview" toggle, the save-setup button and
// the device name, and the drawer's "Config" section with "Device Files".
// Both draw nothing while no device is connected or its connection is down.

#include "quorvane_m/config/config_style.h"
#include "quorvane_m/config/setups_hooks.h"
#include "quorvane_m/connection/opendaq_device.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace connection {
class ConnectBloc;
class DeviceConnectionStatusChangeCubit;
class OpenDAQDeviceRepository;
} // namespace connection
namespace shell {
class DrawerMenuTile;
}

namespace config {

struct ConfigHeaderDeps
{
    connection::OpenDAQDeviceRepository& devices;
    connection::ConnectBloc& connect;
    connection::DeviceConnectionStatusChangeCubit& status;
    // Read at each drawing and tap, so they may be filled after the header is made.
    std::function<ConfigSetupsHooks()> hooks;
};

class ConfigHeader : public QWidget
{
    Q_OBJECT

public:
    // Above this window width the title is centred over the whole bar.
    static constexpr int kWideAbove = 900;
    static constexpr int kTitleClearance = 200;
    static constexpr int kGap = 8;

    ConfigHeader(ConfigHeaderDeps deps, std::shared_ptr<ConfigStyleNotifier> style,
                 QWidget* parent = nullptr);

    // The drawn pieces; null when not drawn.
    QLabel* title() const { return m_title; }
    QWidget* toggle() const { return m_toggle; }
    QWidget* saveButton() const { return m_save; }
    // The toggle and the save button, at the left edge.
    QWidget* leading() const { return m_leading; }
    bool isWideArrangement() const;

protected:
    // The arrangement follows the window's width, which reaches the bar as its own.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    ConfigHeaderDeps m_deps;
    std::shared_ptr<ConfigStyleNotifier> m_style;
    QPointer<QWidget> m_content;
    QLabel* m_title = nullptr;
    QWidget* m_toggle = nullptr;
    QWidget* m_save = nullptr;
    QWidget* m_leading = nullptr;
    QString m_titleText;
};

class ConfigMenuItems : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSftpPort = 22;

    explicit ConfigMenuItems(ConfigHeaderDeps deps, QWidget* parent = nullptr);

    // Null while the section is empty.
    shell::DrawerMenuTile* deviceFilesTile() const { return m_deviceFiles; }
    // Closes the drawer, asks about the device's SFTP login and pushes the
    // device file browser on the root stack.
    void openDeviceFiles();

private:
    void refresh();

    ConfigHeaderDeps m_deps;
    QPointer<QWidget> m_content;
    shell::DrawerMenuTile* m_deviceFiles = nullptr;
};

} // namespace config
