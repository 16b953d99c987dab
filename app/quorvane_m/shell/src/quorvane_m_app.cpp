/*
 * Assembles the application object and the main pages made from it. The constructor builds
 * storage, cubits, blocs, map services and the quit handling; tabs, drawer sections and hooks are
 * registered afterwards and used when createMainPage runs, so a section or hook added later does
 * not reach a page that already exists. buildQuorvaneMApp fixes the start order: construct the
 * app, apply the map settings from its preferences, set the alert and error outlets, register the
 * settings section, then open the map cache.
 */
#include "quorvane_m/shell/quorvane_m_app.h"

#include "quorvane/map/map_settings.h"
#include "quorvane/meters/meter_errors.h"
#include "quorvane/platform/file_dialogs.h"
#include "quorvane/platform/standard_folders.h"
#include "quorvane_alert/quorvane_alert.h"
#include "quorvane_m/setups/opened_setup_files.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/offline_map_settings_page.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QCoreApplication>
#include <QDir>
#include <stdexcept>

namespace shell {

AppFolders AppFolders::standard()
{
    return {platform::StandardFolders::documents(),
            platform::StandardFolders::applicationSupport()};
}

// Members are initialised in the order of their declarations, not of this list, and several hold
// on to earlier ones: the storage repository needs m_preferences, the SFTP bloc needs
// m_sftpRepository and the download manager needs m_tileCache. Reordering the declarations would
// hand out unbuilt objects. The parameters are moved from at once, so later initialisers read
// m_arguments and m_folders.
QuorvaneMApp::QuorvaneMApp(QStringList arguments, AppFolders folders,
                           platform::BinaryMessenger* messenger)
    : m_arguments(std::move(arguments)), m_folders(std::move(folders)),
      m_preferences(QDir(m_folders.applicationSupport).filePath("preferences.json"),
                    [](const QString& problem) { logError(problem, QString()); }),
      m_localStorageRepository(m_preferences),
      m_settingsCubit(
          std::make_unique<SettingsCubit>(m_appSettingsRepository, m_localStorageRepository)),
      m_loadingCubit(std::make_unique<LoadingCubit>()), m_adsBloc(std::make_unique<AdsBloc>()),
      m_fileDialogs(std::make_unique<platform::QtFileDialogs>()),
      m_sftpRepository(std::make_unique<setups::SftpRepository>(setups::SftpRepositorySettings{
          QDir(m_folders.applicationSupport).filePath("sftp_known_hosts")})),
      m_sftpBloc(std::make_unique<setups::SftpBloc>(
          *m_sftpRepository, [](const std::exception_ptr& error) { logError(error); })),
      m_qmsRepository(std::make_unique<setups::QmsRepository>(*m_sftpRepository)),
      m_setupsFolderCubit(std::make_unique<SetupsFolderCubit>(
          m_localStorageRepository,
          [documents = m_folders.documents] {
              // The check waits until the folder is asked for, so a missing documents folder does
              // not stop the app from being constructed. Without it an empty path would give a
              // relative QuorvaneM folder under the current directory. With /home/u/Documents the
              // result is /home/u/Documents/QuorvaneM.
              if (documents.isEmpty())
                  throw std::runtime_error("the documents folder cannot be found");
              return QDir(documents).filePath("QuorvaneM");
          })),
      m_tileCache(std::make_unique<map::TileCacheService>(
          [folder = m_folders.applicationSupport] { return folder; })),
      m_downloadManager(std::make_unique<map::DownloadManager>(
          *m_tileCache, [folder = m_folders.applicationSupport] { return folder; })),
      m_openedSetupFiles(std::make_unique<setups::OpenedSetupFiles>(m_arguments, messenger))
{
    try {
        m_appSettingsRepository.walkthrough =
            m_localStorageRepository.readWalkthrough().value_or(Walkthrough{});
    } catch (...) {
        // An unreadable record starts the walkthrough afresh.
        logError(std::current_exception());
    }
    // The SFTP settings and listing go with the device.
    addMainPageHook([this](BottomNavigationPage& page) {
        page.addDisconnectedHook([this] { m_sftpBloc->add(setups::SftpResetEvent{}); });
    });
    addMainPageHook([this](BottomNavigationPage& page) {
        // The page is the context of the connection, which therefore ends with the page, and the
        // captured reference is not used after that.
        QObject::connect(m_openedSetupFiles.get(), &setups::OpenedSetupFiles::opened, &page,
                         [&page](const QString& path) { page.notifySetupFileOpened(path); });
    });

    // This object owns the flush step and is the context of the aboutToQuit connection. The app is
    // captured as a plain pointer, so the connection has to end when this member is destroyed.
    m_quitListener = std::make_unique<QObject>();
    m_shutDown.add(ShutDownStage::flush, m_quitListener.get(), [this]() -> QCoro::Task<> {
        // The preferences go first so that a failed write is already in the error log when the log
        // itself is flushed.
        if (!m_preferences.flush())
            logError(QStringLiteral("The preferences could not be written when quitting"),
                     QString());
        if (auto* log = ErrorLog::installed())
            log->flush();
        co_return;
    });
    // Without an application object nothing is connected, and the shut-down steps wait for some
    // other caller to run them.
    if (auto* application = QCoreApplication::instance()) {
        // The event loop is ending when this signal comes, so the steps are driven to their end
        // inside the handler, within the limit, instead of being left to finish later.
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_quitListener.get(), [this] {
            if (!m_shutDown.runBlocking(kShutDownLimit))
                logError(QStringLiteral("Quitting took too long"), QString());
        });
    }
}

QuorvaneMApp::~QuorvaneMApp() = default;

void QuorvaneMApp::registerTab(NavigationTab tab)
{
    m_tabs.push_back(std::move(tab));
}

void QuorvaneMApp::registerAppDrawerSection(DrawerSectionBuilder builder)
{
    m_appDrawerSections.push_back(std::move(builder));
}

void QuorvaneMApp::addMainPageHook(std::function<void(BottomNavigationPage&)> hook)
{
    m_mainPageHooks.push_back(std::move(hook));
}

// Sections are added before the hooks run, so a hook receives a page whose drawer is already
// filled. Both follow their order of registration.
BottomNavigationPage* QuorvaneMApp::createMainPage(QWidget* parent, QvmNavigationPage initial)
{
    auto* page = new BottomNavigationPage(m_tabs, initial, parent);
    for (const auto& section : m_appDrawerSections)
        page->addAppDrawerSection(section(page, *page));
    for (const auto& hook : m_mainPageHooks)
        hook(*page);
    return page;
}

ui_kit::NavigationStack* QuorvaneMApp::createRootStack(QWidget* parent)
{
    auto* root = new ui_kit::NavigationStack(nullptr, parent);
    root->replaceAll(kMainPageKey, [this] { return createMainPage(nullptr); });
    return root;
}

// replaceAll reports whether it made a page. A new one already starts on the setup tab; otherwise
// the page on top is switched, but only if it is a main page that has a setup tab and is showing
// another one.
void QuorvaneMApp::showMainPageOnSetup(ui_kit::NavigationStack& root)
{
    const bool made = root.replaceAll(
        kMainPageKey, [this] { return createMainPage(nullptr, QvmNavigationPage::setup); });
    if (made)
        return;
    if (auto* main = qobject_cast<BottomNavigationPage*>(root.top());
        main && main->currentPage() != QvmNavigationPage::setup &&
        main->hasTab(QvmNavigationPage::setup))
        fireAndForget(main->selectPage(QvmNavigationPage::setup));
}

// A failure to list the stores is logged and does not keep the download manager from being
// initialised. An exception from that second step is not caught here and passes to whoever holds
// the task.
QCoro::Task<> QuorvaneMApp::openMapCache()
{
    try {
        auto listing = m_tileCache->listStores();
        const QStringList stores = co_await std::move(listing);
        map::mapDebugLog(QStringLiteral("Tile cache opened with %1 stores").arg(stores.size()));
    } catch (...) {
        logError(std::current_exception());
    }
    co_await m_downloadManager->initialize();
}

QCoro::Task<> QuorvaneMApp::clearMapData()
{
    // Downloads are stopped and awaited first, so that none is still writing tiles while the
    // database is reset.
    co_await m_downloadManager->stopAll();
    co_await m_tileCache->resetDatabase();
}

void applyStartUpMapSettings(const platform::PreferencesStore& preferences,
                             const QStringList& arguments)
{
    map::MapSettingsSources sources;
    // A missing preference becomes an empty string, which is also what qEnvironmentVariable gives
    // for an unset variable, so both sources report absence in the same way.
    sources.stored = [&preferences](const QString& key) {
        return preferences.getString(key).value_or(QString());
    };
    sources.environment = [](const QString& name) {
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    };
    sources.arguments = arguments;
    const auto resolved = map::resolveMapSettings(map::defaultMapSettings(), sources);
    // Problems are only logged; the settings that came out of the resolution are installed all the
    // same.
    for (const QString& problem : resolved.problems)
        map::mapDebugLog(problem);
    map::setMapSettings(resolved.settings);
    map::mapDebugLog(QStringLiteral("Map tiles from %1, place search at %2")
                         .arg(resolved.settings.tileUrlTemplate,
                              resolved.settings.placeSearchBaseUrl));
}

std::unique_ptr<QuorvaneMApp> buildQuorvaneMApp(const QStringList& arguments, AppFolders folders,
                                                platform::BinaryMessenger* messenger)
{
    auto app = std::make_unique<QuorvaneMApp>(arguments, std::move(folders), messenger);
    // Before any map is made: every map part reads its servers when it starts.
    applyStartUpMapSettings(app->preferences(), arguments);
    // The LEDs' beeps go to the host's alert plug-in; the gauges' reports to the error log.
    if (messenger)
        quorvane_alert::QuorvaneAlertPlatform::setInstance(
            std::make_unique<quorvane_alert::MethodChannelQuorvaneAlert>(messenger));
    instruments::setMeterErrorSink([](const QString& message) { logError(message); });
    // The builder is stored inside the app it points to, so it cannot outlive it, and the raw
    // pointer stays valid when the unique_ptr is returned to the caller.
    app->registerAppDrawerSection([app = app.get()](QWidget* parent, BottomNavigationPage& page) {
        return makeSettingsDrawerSection(*app, page, parent);
    });
    // The cache's SQL runs synchronously, so this ends before the app is handed out.
    fireAndForget(app->openMapCache());
    return app;
}

} // namespace shell
