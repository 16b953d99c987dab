#pragma once

// The setups side of the running app: the SETUPS tab with its page and
// header, and the road of setup files handed to the app (the connect page
// opens them, the main page offers them while connected) whose pending apply
// the setups page takes. The live views and the configuration side come
// later in start-up; they are handed over once made, before any page is.

#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/setup_connector.h"
#include "quorvane_m/setups/setup_page.h"

#include <functional>
#include <memory>
#include <optional>

namespace connection {
class ConnectionFeature;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
} // namespace connection
namespace shell {
class QuorvaneMApp;
}

namespace setups {

// The SFTP port that the record of a host's device announces: the connected
// device's, its group members', then the listed devices'.
SftpRepository::PortOfHost announcedSftpPorts(const connection::OpenDAQDeviceRepository& devices,
                                              const connection::DiscoveryRepository& discovery);

class SetupsFeature
{
public:
    SetupsFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection);
    ~SetupsFeature();
    SetupsFeature(const SetupsFeature&) = delete;
    SetupsFeature& operator=(const SetupsFeature&) = delete;

    // Registers the tab, takes the opened-setup road's two hooks and has the
    // app's SFTP access ask each device where it announces its server.
    static std::unique_ptr<SetupsFeature> install(shell::QuorvaneMApp& app,
                                                  connection::ConnectionFeature& connection);

    struct LiveViews
    {
        SetupViewsSource* views = nullptr;
        QmsViewRebuild rebuild;
        std::function<QCoro::Task<>()> clearAllViews;
        std::function<QCoro::Task<>()> clearThumbnails;
    };
    void setLiveViews(LiveViews views) { m_liveViews = std::move(views); }
    // Has the configuration side read the device structure again.
    void setDeviceStructureReload(std::function<void()> reload)
    {
        m_reloadDeviceStructure = std::move(reload);
    }

    const SetupConnectorDependencies& openedSetupRoad() const { return m_road; }
    DeviceSetupsPageDeps pageDependencies();
    SetupPageDeps tabDependencies();
    GroupSetupDeps groupDependencies();

private:
    shell::QuorvaneMApp& m_app;
    connection::ConnectionFeature& m_connection;
    SetupConnectorDependencies m_road;
    LiveViews m_liveViews;
    std::function<void()> m_reloadDeviceStructure;
    std::unique_ptr<SetupViewsSource> m_noViews;
};

} // namespace setups
