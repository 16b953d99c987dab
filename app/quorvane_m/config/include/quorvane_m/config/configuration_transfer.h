#pragma once

// Copying the whole configuration of the shown device into a local ".json"
// file and applying such a file to it: the dialog behind the device card's
// three dots, and the "CONFIG" tile that opens the device's own page.

#include "quorvane_m/config/config_page.h"
#include "quorvane_m/config/device_configuration_bloc.h"
#include "quorvane_m/connection/opendaq_device.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace connection {
class OpenDAQRepository;
}
namespace platform {
class FileDialogs;
}
namespace ui_kit {
class ModalOverlay;
}

namespace config {

struct ConfigurationTransferDeps
{
    DeviceConfigurationBloc& bloc;
    connection::OpenDAQRepository& repository;
    platform::FileDialogs& files;
};

struct ConfigurationActionsInputs
{
    connection::OpenDAQDevice device;
    // The device both transfers address.
    QString deviceId;
    bool disconnected = false;
    bool locked = false;
};

// The id's part after its last "/" and ".json".
QString suggestedConfigurationFileName(const QString& deviceId);
// Both buttons need a connected, unlocked device and a control client.
bool mayTransferConfiguration(const ConfigurationActionsInputs& inputs);

// Opens the dialog over the window of `screen`.
ui_kit::ModalOverlay* openConfigurationActionsDialog(QWidget* screen,
                                                     const ConfigurationTransferDeps& deps,
                                                     const ConfigurationActionsInputs& inputs);

// The two flows, each after the dialog has closed; every outcome is told on
// the window's notice bar.
QCoro::Task<> downloadConfiguration(QPointer<QWidget> screen, ConfigurationTransferDeps deps,
                                    QString deviceId);
QCoro::Task<> uploadConfiguration(QPointer<QWidget> screen, ConfigurationTransferDeps deps,
                                  connection::OpenDAQDevice device, QString deviceId);

// The rounded "CONFIG" tile; a tap anywhere calls `onTap`.
class DeviceConfigurationCard : public QWidget
{
    Q_OBJECT

public:
    DeviceConfigurationCard(QString id, std::function<void()> onTap, bool selected,
                            QWidget* parent = nullptr);

    const QString& id() const { return m_id; }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_id;
    std::function<void()> m_onTap;
    bool m_selected;
};

// The device card's tile: it opens the device's own page, titled with its
// name or "Device", and is selected while the pane shows that page.
CardBuilder deviceConfigurationCardBuilder();
// The device card's three dots: the dialog for the shown device record.
std::function<void(const TopologyContext& context, QWidget* from)>
configurationActionsOpener(ConfigurationTransferDeps deps);

} // namespace config
