#pragma once

// The connection layer of the running app: the repositories and state holders
// in start-up order, the bridge started with the documents folder, the stored
// connection timeouts sent, and the CONNECT tab fed into the main page.

#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/signals/signals_repository.h"

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace shell {
class BottomNavigationPage;
class QuorvaneMApp;
} // namespace shell

namespace connection {

class ConnectPage;

class ConnectionFeature
{
public:
    ConnectionFeature(shell::QuorvaneMApp& app, std::unique_ptr<bridge::OpenDAQFlutter> facade);
    ~ConnectionFeature();
    ConnectionFeature(const ConnectionFeature&) = delete;
    ConnectionFeature& operator=(const ConnectionFeature&) = delete;

    // Builds the layer over the plug-in's engine and registers its tab.
    static std::unique_ptr<ConnectionFeature> install(shell::QuorvaneMApp& app);

    signals_feature::SignalsRepository& signalsRepository() { return m_signals; }
    OpenDAQRepository& repository() { return m_repository; }
    OpenDAQDeviceRepository& devices() { return m_devices; }
    DiscoveryRepository& discovery() { return m_discovery; }
    DiscoveryBloc& discoveryBloc() { return m_discoveryBloc; }
    DeviceConnectionStatusChangeCubit& status() { return m_status; }
    DeviceLockCubit& locks() { return m_locks; }
    ConnectBloc& connectBloc() { return m_connect; }

    // How long quitting waits for the device to disconnect, and then for the
    // worker's last replies.
    static constexpr std::chrono::seconds kQuitDisconnectLimit{5};
    static constexpr std::chrono::seconds kQuitWorkerLimit{5};

    // The CONNECT tab's page.
    QWidget* createConnectPage(QWidget* parent);
    // Run on every connect page made, so that a feature above can add its
    // share (the setups feature opens setup files handed to the app).
    void addConnectPageHook(std::function<void(ConnectPage&)> hook);

private:
    void attach(shell::BottomNavigationPage& page);
    // Quitting: the lock poll stops, the current device is disconnected, and
    // the worker ends last.
    void addShutDownSteps(shell::QuorvaneMApp& app);

    shell::QuorvaneMApp& m_app;
    signals_feature::SignalsRepository m_signals;
    OpenDAQRepository m_repository;
    OpenDAQDeviceRepository m_devices;
    DiscoveryRepository m_discovery;
    DiscoveryBloc m_discoveryBloc;
    DeviceConnectionStatusChangeCubit m_status;
    DeviceLockCubit m_locks;
    ConnectBloc m_connect;
    QPointer<shell::BottomNavigationPage> m_mainPage;
    std::vector<std::function<void(ConnectPage&)>> m_connectPageHooks;
};

} // namespace connection
