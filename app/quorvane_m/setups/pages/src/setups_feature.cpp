#include "quorvane_m/setups/setups_feature.h"

#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/quorvane_m_app.h"

namespace setups {

namespace {

// Stands in for the live views until start-up hands them over.
class NoLiveViews final : public SetupViewsSource
{
public:
    QString viewsKey() const override { return {}; }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

} // namespace

SftpRepository::PortOfHost announcedSftpPorts(const connection::OpenDAQDeviceRepository& devices,
                                              const connection::DiscoveryRepository& discovery)
{
    return [&devices, &discovery](const QString& host) -> std::optional<int> {
        const auto portOf = [&host](const connection::OpenDAQDevice& device) {
            return device.sftpHost() == host ? device.sftpPort() : std::nullopt;
        };
        if (const auto connected = devices.device())
            if (const auto port = portOf(*connected))
                return port;
        for (const auto& member : devices.connectedSubDevices())
            if (const auto port = portOf(member))
                return port;
        for (const auto& listed : discovery.devices())
            if (const auto port = portOf(listed))
                return port;
        return std::nullopt;
    };
}

SetupsFeature::SetupsFeature(shell::QuorvaneMApp& app, connection::ConnectionFeature& connection)
    : m_app(app),
      m_connection(connection), m_road{app.qmsRepository(),          app.setupsFolderCubit(),
                                       app.openedSetupFiles(),       connection.discovery(),
                                       app.localStorageRepository(), connection.repository(),
                                       connection.connectBloc(),     connection.discoveryBloc()},
      m_noViews(std::make_unique<NoLiveViews>())
{
    app.sftpRepository().setPortOfHost(
        announcedSftpPorts(connection.devices(), connection.discovery()));
    // Setup files handed over: the connect page opens them while nothing is
    // connected, the main page offers to disconnect first.
    connection.addConnectPageHook(
        [road = m_road](connection::ConnectPage& page) { attachOpenedSetupRoad(page, road); });
    app.addMainPageHook([road = m_road](shell::BottomNavigationPage& page) {
        attachOpenedSetupOffer(page, road);
        // The tab's page follows whether it is the current one.
        auto* setups = page.findChild<SetupPage*>();
        if (!setups)
            return;
        setups->setCurrentPage(page.currentPage() == shell::QvmNavigationPage::setups);
        QObject::connect(&page, &shell::BottomNavigationPage::pageShown, setups,
                         [setups](shell::QvmNavigationPage shown) {
                             setups->setCurrentPage(shown == shell::QvmNavigationPage::setups);
                         });
    });

    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::setups;
    tab.label = shell::AppLocalizations::setupsTab;
    tab.icon = QStringLiteral("inventory_2");
    tab.makePage = [this](QWidget* parent, const shell::NavigationTab::Shared&) -> QWidget* {
        return new SetupPage(tabDependencies(), parent);
    };
    tab.makeBar = [this](QWidget* parent, const shell::NavigationTab::Shared&) -> QWidget* {
        return new SetupHeader(m_connection.devices(), m_connection.locks(), parent);
    };
    app.registerTab(std::move(tab));
}

SetupsFeature::~SetupsFeature() = default;

std::unique_ptr<SetupsFeature> SetupsFeature::install(shell::QuorvaneMApp& app,
                                                      connection::ConnectionFeature& connection)
{
    return std::make_unique<SetupsFeature>(app, connection);
}

DeviceSetupsPageDeps SetupsFeature::pageDependencies()
{
    DeviceSetupsPageDeps deps{m_connection.repository(),
                              m_connection.devices(),
                              m_connection.locks(),
                              m_connection.discovery(),
                              m_app.localStorageRepository(),
                              m_app.setupsFolderCubit(),
                              m_app.userRepository(),
                              m_app.sftpRepository(),
                              m_app.qmsRepository(),
                              m_liveViews.views ? *m_liveViews.views : *m_noViews,
                              m_liveViews.rebuild,
                              m_app.fileDialogs(),
                              m_reloadDeviceStructure,
                              m_liveViews.clearAllViews,
                              m_liveViews.clearThumbnails,
                              {},
                              nullptr};
    if (!deps.viewRebuild)
        deps.viewRebuild = [](const common::Json& view) {
            return view;
        };
    return deps;
}

GroupSetupDeps SetupsFeature::groupDependencies()
{
    return {m_connection.repository(),
            m_connection.devices(),
            m_connection.discovery(),
            m_app.qmsRepository(),
            m_app.localStorageRepository(),
            groupSetupsRootOf(m_app.setupsFolderCubit().state().effectiveRoot())};
}

SetupPageDeps SetupsFeature::tabDependencies()
{
    return {m_connection.devices(),
            m_app.qmsRepository(),
            [this] { return groupDependencies(); },
            &m_app.sftpBloc(),
            [this](DeviceSetupsInputs inputs, QWidget* parent) -> DeviceSetupsPage* {
                return new DeviceSetupsPage(pageDependencies(), std::move(inputs), parent);
            },
            nullptr};
}

} // namespace setups
