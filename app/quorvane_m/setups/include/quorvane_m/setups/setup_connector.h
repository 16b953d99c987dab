#pragma once

// The connect screen's road for a setup file handed to the app: the file goes
// into the local setups folder (group setups into its "groups"), the device or
// group it was made on is found and connected, and the setups page is left a
// pending apply for once the device is there.

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace connection {
class ConnectBloc;
class ConnectPage;
class DiscoveryBloc;
class DiscoveryRepository;
class OpenDAQRepository;
} // namespace connection

namespace shell {
class BottomNavigationPage;
class LocalStorageRepository;
class SetupsFolderCubit;
} // namespace shell

namespace setups {

class OpenedSetupFiles;
class QmsRepository;

struct SetupConnectorDependencies
{
    QmsRepository& qms;
    shell::SetupsFolderCubit& folder;
    OpenedSetupFiles& opened;
    connection::DiscoveryRepository& discovery;
    shell::LocalStorageRepository& storage;
    connection::OpenDAQRepository& repository;
    connection::ConnectBloc& connectBloc;
    // Its first run fills the list a file's device or group is looked up in.
    connection::DiscoveryBloc& discoveryBloc;
};

enum class OpenedSetupOutcome
{
    unreadable,        // "This setup file could not be read"; nothing stored
    declined,          // the operator kept the local setup of that name
    notStored,         // the setups folder refused the file
    deviceNotFound,    // stored; no device of the setup is known
    groupNotReachable, // stored; members of the group are not listed
    connectFailed,     // stored; the connect failed, nothing left pending
    connected,         // stored, connected, the apply is pending
    keptDevice,        // opened while connected; the operator stayed connected
    disconnectFailed,  // opened while connected; the device would not go
    screenGone,
};

// Takes the launch path now and opens it once the page is shown; opens every
// file handed over later while the page exists and no device is connected
// (with a device connected, the main page's hook has the file).
void attachOpenedSetupRoad(connection::ConnectPage& page, SetupConnectorDependencies deps);

// One file, from reading it to the end of the connect.
QCoro::Task<OpenedSetupOutcome> openSetupFile(QPointer<connection::ConnectPage> page, QString path,
                                              SetupConnectorDependencies deps);

// The main page's share: a file handed over while a device is connected is
// offered ("Open Setup"); one question at a time, later files meanwhile are
// dropped.
void attachOpenedSetupOffer(shell::BottomNavigationPage& page, SetupConnectorDependencies deps);

// One such file: on "DISCONNECT" the device goes, the CONNECT tab is shown
// and the file takes its connect page's road.
QCoro::Task<OpenedSetupOutcome> offerOpenedSetup(QPointer<shell::BottomNavigationPage> page,
                                                 QString path, SetupConnectorDependencies deps);

} // namespace setups
