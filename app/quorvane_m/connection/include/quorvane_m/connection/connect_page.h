#pragma once

// The CONNECT tab: the connected device with DISCONNECT, the client type for
// new connections, a connect by connection string and the discovered and
// known devices with a refresh; stored devices that are offline can be
// removed from the list. The page sits in the connection alert, which shows
// the connecting view while a connect runs.

#include "quorvane_m/connection/opendaq_device.h"

#include <QList>
#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace connection {

class ConnectBloc;
class ConnectionAlert;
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

    // Rows stack and pictures go on windows this wide or narrower.
    static constexpr int kNarrowUpTo = 480;

    // Starts a discovery run unless one has run before.
    ConnectPage(Dependencies dependencies, QWidget* parent = nullptr);

    void refreshDiscovery();
    void connectTo(const OpenDAQDevice& device);
    void connectToTypedString();
    void disconnectDevice();
    // Asks, then removes the stored, offline device from the list with what
    // other features keep for it.
    void removeDevice(const QString& serialNumber);

    // The client type of every new connection, from the list or by string.
    ClientType selectedClientType() const;
    void setSelectedClientType(ClientType type);
    QComboBox* clientTypeChoice() const { return m_clientType; }
    QLineEdit* connectionStringField() const { return m_field; }
    QPushButton* connectStringButton() const { return m_connectString; }
    QLabel* connectionStringHint() const { return m_hint; }
    // One row per listed device, in list order.
    QList<QWidget*> deviceRows() const { return m_rows; }
    // The frame of the connected device, shown while a device is connected.
    QWidget* connectedCard() const { return m_connected; }
    // Its content, made anew for every change.
    QWidget* connectedCardBody() const { return m_connectedBody; }
    ConnectionAlert* alert() const { return m_alert; }
    bool isNarrow() const { return m_narrow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList();
    void rebuildConnected();
    void refreshBusy();
    void validateField();
    void refitBody();
    void relayoutForWidth();
    QWidget* deviceRow(const OpenDAQDevice& device, QWidget* parent);
    QWidget* connectedBody(const OpenDAQDevice& device, bool disconnecting);

    Dependencies m_deps;
    ConnectionAlert* m_alert;
    QScrollArea* m_scroll;
    QVBoxLayout* m_listColumn;
    QList<QWidget*> m_rows;
    QWidget* m_connected;
    QVBoxLayout* m_connectedColumn;
    QWidget* m_connectedBody = nullptr;
    QLabel* m_listState;
    QPushButton* m_refresh;
    QLineEdit* m_field;
    QBoxLayout* m_typedRow;
    QComboBox* m_clientType;
    QPushButton* m_connectString;
    QLabel* m_hint;
    bool m_narrow = false;
};

} // namespace connection
