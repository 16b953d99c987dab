#pragma once

// The CONNECT tab: the discovered and known devices with a refresh, a connect
// by connection string with a client-type choice, and the connected device
// with DISCONNECT.

#include "quorvane_m/connection/opendaq_device.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace connection {

class ConnectBloc;
class DeviceConnectionStatusChangeCubit;
class DeviceLockCubit;
class DiscoveryBloc;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;

class ConnectPage : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        OpenDAQRepository& repository;
        OpenDAQDeviceRepository& devices;
        DiscoveryRepository& discovery;
        DiscoveryBloc& discoveryBloc;
        ConnectBloc& connectBloc;
        DeviceLockCubit& locks;
        DeviceConnectionStatusChangeCubit& status;
    };

    // Starts a discovery run unless one has run before.
    ConnectPage(Dependencies dependencies, QWidget* parent = nullptr);

    void refreshDiscovery();
    void connectTo(const OpenDAQDevice& device);
    void connectToTypedString();
    void disconnectDevice();

    ClientType selectedClientType() const;
    void setSelectedClientType(ClientType type);
    QLineEdit* connectionStringField() const { return m_field; }
    QPushButton* connectStringButton() const { return m_connectString; }
    QLabel* connectionStringHint() const { return m_hint; }
    // One row per listed device, in list order.
    QList<QWidget*> deviceRows() const { return m_rows; }
    QWidget* connectedCard() const { return m_connected; }

private:
    void rebuildList();
    void rebuildConnected();
    void refreshBusy();
    void validateField();
    QWidget* deviceRow(const OpenDAQDevice& device, QWidget* parent);

    Dependencies m_deps;
    QVBoxLayout* m_listColumn;
    QList<QWidget*> m_rows;
    QWidget* m_connected;
    QVBoxLayout* m_connectedColumn;
    QLabel* m_listState;
    QPushButton* m_refresh;
    QLineEdit* m_field;
    QComboBox* m_clientType;
    QPushButton* m_connectString;
    QLabel* m_hint;
};

} // namespace connection
