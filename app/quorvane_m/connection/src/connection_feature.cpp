/*
 * Builds the connection objects and wires them into the app with a tab for the connect page, a
 * hook for the main page and three shutdown steps. The repository is started in a detached task,
 * so the registrations do not wait for it. Afterwards control flows from the connect bloc to the
 * main page: the bloc can open a tab, announce a disconnect and pass on whether a device is
 * connected. Tab requests and disconnect notices are dropped until attach() has supplied that
 * page.
 */
#include "quorvane_m/connection/connection_feature.h"

#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvanem/common/async.h"

namespace connection {

// Several members are built from references to others. Members are initialised in the order the
// class declares them, not the order written here, so moving a declaration can hand out an object
// that is not built yet.
ConnectionFeature::ConnectionFeature(shell::QuorvaneMApp& app,
                                     std::unique_ptr<bridge::OpenDAQFlutter> facade)
    : m_app(app), m_repository(std::move(facade), &m_signals), m_devices(m_repository),
      m_discovery(app.localStorageRepository()),
      m_discoveryBloc(m_repository, m_discovery, app.localStorageRepository()),
      m_status(m_repository.facade(), m_devices), m_locks(m_devices),
      m_connect({m_repository, m_devices, m_discovery, m_status, app.localStorageRepository(),
                 app.appSettingsRepository(), app.settingsCubit()})
{
    auto& storage = app.localStorageRepository();
    // The lambda captures nothing and takes its data as parameters, because a coroutine keeps its
    // parameters in its own frame, while captures would vanish with the temporary lambda at the
    // first suspension.
    common::runDetached(
        [](OpenDAQRepository& repository, QString documents, qint64 config,
           qint64 inactivity) -> QCoro::Task<> {
            co_await repository.start(documents);
            // Reached only after start() has finished; if that throws, the timeouts are not set
            // and the error is logged.
            repository.setConnectionTimeouts(config, inactivity);
        }(m_repository, app.folders().documents, storage.configTimeoutMs(),
                              storage.inactivityTimeoutMs()),
        [](const std::exception_ptr& error) { shell::logError(error); });

    m_connect.setPageOpener([this](shell::QvmNavigationPage page) {
        // A request for a tab the main page does not have is ignored.
        if (m_mainPage && m_mainPage->hasTab(page))
            common::runDetached(m_mainPage->selectPage(page),
                                [](const std::exception_ptr& error) { shell::logError(error); });
    });
    QObject::connect(&m_connect, &ConnectBloc::disconnected, &m_connect, [this] {
        if (m_mainPage)
            m_mainPage->notifyDisconnected();
    });

    shell::NavigationTab tab;
    tab.page = shell::QvmNavigationPage::setup;
    tab.label = QStringLiteral("CONNECT");
    tab.icon = QStringLiteral("link");
    tab.makePage = [this](QWidget* parent, const shell::NavigationTab::Shared&) {
        return createConnectPage(parent);
    };
    app.registerTab(std::move(tab));
    app.addMainPageHook([this](shell::BottomNavigationPage& page) { attach(page); });
    addShutDownSteps(app);
}

// Registers one step for each of three stages: stop the device polling, disconnect, end the
// worker. The last two get a time limit each. A failure the disconnect returns is only logged, so
// that step still completes normally.
void ConnectionFeature::addShutDownSteps(shell::QuorvaneMApp& app)
{
    auto& steps = app.shutDown();
    steps.add(shell::ShutDownStage::stopPolling, &m_repository, [this]() -> QCoro::Task<> {
        m_devices.stop();
        co_return;
    });
    steps.add(shell::ShutDownStage::disconnect, &m_repository, [this]() -> QCoro::Task<> {
        const auto failure = co_await m_connect.disconnectOnQuit(kQuitDisconnectLimit);
        if (failure)
            shell::logError(QStringLiteral("Disconnecting when quitting failed: ") + *failure,
                            QString());
    });
    steps.add(shell::ShutDownStage::endWorker, &m_repository, [this]() -> QCoro::Task<> {
        co_await m_repository.facade().shutDown(kQuitWorkerLimit);
    });
}

ConnectionFeature::~ConnectionFeature() = default;

std::unique_ptr<ConnectionFeature> ConnectionFeature::install(shell::QuorvaneMApp& app)
{
    return std::make_unique<ConnectionFeature>(app, OpenDAQRepository::makeFacade());
}

QWidget* ConnectionFeature::createConnectPage(QWidget* parent)
{
    auto* page = new ConnectPage(
        {m_repository, m_devices, m_discovery, m_discoveryBloc, m_connect, m_locks, m_status},
        parent);
    for (const auto& hook : m_connectPageHooks)
        hook(*page);
    return page;
}

// Hooks run in the order they were added, at the end of createConnectPage(). One added later does
// not reach a page that was already built.
void ConnectionFeature::addConnectPageHook(std::function<void(ConnectPage&)> hook)
{
    m_connectPageHooks.push_back(std::move(hook));
}

void ConnectionFeature::attach(shell::BottomNavigationPage& page)
{
    // A second call sends later tab requests and disconnect notices to the newer page.
    m_mainPage = &page;
    // Sets the page's state at once, so that it is right before the next change of the bloc.
    page.setDeviceConnected(m_connect.isConnected());
    m_connect.listen(
        &page, [this, guard = QPointer<shell::BottomNavigationPage>(&page)](const ConnectState&) {
            // The QPointer turns null when the page is destroyed, so a late state change does not
            // reach a deleted page.
            if (guard)
                guard->setDeviceConnected(m_connect.isConnected());
        });
}

} // namespace connection
