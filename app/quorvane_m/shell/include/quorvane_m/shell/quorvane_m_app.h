#pragma once

// The app object: owns every repository and state holder for the whole run,
// built in start-up order and destroyed in reverse, and hands each page what
// it needs through its constructor. Features insert their members at their
// place in that order and register their tabs.

#include "quorvane/map/download_manager.h"
#include "quorvane/map/tile_cache_service.h"
#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/secure_store.h"
#include "quorvane_m/shell/ads_bloc.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/loading_cubit.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/shut_down.h"
#include "quorvane_m/shell/user_repository.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
namespace platform {
class BinaryMessenger;
class FileDialogs;
} // namespace platform
namespace setups {
class OpenedSetupFiles;
class QmsRepository;
class SftpBloc;
class SftpRepository;
} // namespace setups
namespace ui_kit {
class NavigationStack;
}

namespace shell {

struct AppFolders
{
    // The user's documents folder (error log, setups) and the app's own data
    // folder (preferences, the map tile cache).
    QString documents;
    QString applicationSupport;

    static AppFolders standard();
};

class QuorvaneMApp
{
public:
    // The messenger carries the host runner's "openSetup" calls.
    QuorvaneMApp(QStringList arguments, AppFolders folders,
                 platform::BinaryMessenger* messenger = nullptr);
    ~QuorvaneMApp();
    QuorvaneMApp(const QuorvaneMApp&) = delete;
    QuorvaneMApp& operator=(const QuorvaneMApp&) = delete;

    const QStringList& arguments() const { return m_arguments; }
    const AppFolders& folders() const { return m_folders; }

    platform::PreferencesStore& preferences() { return m_preferences; }
    platform::SecureStore& secureStore() { return m_secureStore; }
    AppSettingsRepository& appSettingsRepository() { return m_appSettingsRepository; }
    LocalStorageRepository& localStorageRepository() { return m_localStorageRepository; }
    SettingsCubit& settingsCubit() { return *m_settingsCubit; }
    LoadingCubit& loadingCubit() { return *m_loadingCubit; }
    AdsBloc& adsBloc() { return *m_adsBloc; }
    UserRepository& userRepository() { return m_userRepository; }
    // The platform's open, folder and save dialogs for every screen.
    platform::FileDialogs& fileDialogs() { return *m_fileDialogs; }
    // The device's files over SFTP, the setup store on it and in local
    // folders, the local setups folder, and setup files handed to the app.
    setups::SftpRepository& sftpRepository() { return *m_sftpRepository; }
    // The file browser's state holder on that repository; every main page's
    // disconnect resets it.
    setups::SftpBloc& sftpBloc() { return *m_sftpBloc; }
    setups::QmsRepository& qmsRepository() { return *m_qmsRepository; }
    SetupsFolderCubit& setupsFolderCubit() { return *m_setupsFolderCubit; }
    setups::OpenedSetupFiles& openedSetupFiles() { return *m_openedSetupFiles; }
    // The map tile cache in the app's data folder and the one owner of all
    // region downloads. Both open nothing until first used.
    map::TileCacheService& tileCache() { return *m_tileCache; }
    map::DownloadManager& downloadManager() { return *m_downloadManager; }
    // Start-up's opening of the map cache: one listing of its stores as a probe
    // (a failure is logged and start-up goes on), then the pending downloads
    // come back, paused.
    QCoro::Task<> openMapCache();
    // The map's share of clearing all application data: every download stops
    // before the tile database is closed and its folder deleted, so no run
    // writes into the new one. A failed reset reaches the caller.
    QCoro::Task<> clearMapData();

    // A feature's tab on the main navigation page.
    void registerTab(NavigationTab tab);
    const std::vector<NavigationTab>& tabs() const { return m_tabs; }

    // A section of the side menu for the whole app, made for every main page.
    using DrawerSectionBuilder =
        std::function<QWidget*(QWidget* parent, BottomNavigationPage& page)>;
    void registerAppDrawerSection(DrawerSectionBuilder builder);

    // Run on every main page made, so that a feature can feed it (the
    // connection feeds its "connected" input).
    void addMainPageHook(std::function<void(BottomNavigationPage&)> hook);

    // The main navigation page with every registered tab.
    BottomNavigationPage* createMainPage(QWidget* parent,
                                         QvmNavigationPage initial = QvmNavigationPage::setup);

    // The main window's root: one stack whose first page is the main page.
    ui_kit::NavigationStack* createRootStack(QWidget* parent);
    // After a disconnect: the root stack holds only the main page, on its
    // setup tab. Several pages react to one disconnect, so a root that already
    // holds only the main page keeps it and just selects the tab.
    void showMainPageOnSetup(ui_kit::NavigationStack& root);
    static constexpr const char* kMainPageKey = "BottomNavigationPage";

    // Run when the application quits, before anything is destroyed; the app
    // itself writes out the preferences and the error log at the flush stage.
    ShutDownSequence& shutDown() { return m_shutDown; }
    // The whole quit may take this long; each stage bounds its own waits.
    static constexpr std::chrono::seconds kShutDownLimit{20};

private:
    const QStringList m_arguments;
    const AppFolders m_folders;
    // Start-up order; the members of later features go where their comment is.
    platform::PreferencesStore m_preferences;
    platform::SecureStore m_secureStore;
    // Nobody signs in yet, so it holds no user and keeps nothing in the secure store.
    UserRepository m_userRepository;
    // SignalsRepository and OpenDAQRepository (which starts the native bridge) go here.
    AppSettingsRepository m_appSettingsRepository;
    LocalStorageRepository m_localStorageRepository;
    // The stored connection timeouts are applied here, without waiting; then
    // OpenDAQDeviceRepository, SignalsBloc, SignalDataRepository,
    // DiscoveryRepository and DiscoveryBloc.
    std::unique_ptr<SettingsCubit> m_settingsCubit;
    std::unique_ptr<LoadingCubit> m_loadingCubit;
    std::unique_ptr<AdsBloc> m_adsBloc;
    std::unique_ptr<platform::FileDialogs> m_fileDialogs;
    std::unique_ptr<setups::SftpRepository> m_sftpRepository;
    std::unique_ptr<setups::SftpBloc> m_sftpBloc;
    std::unique_ptr<setups::QmsRepository> m_qmsRepository;
    std::unique_ptr<SetupsFolderCubit> m_setupsFolderCubit;
    // The map tile cache and OpenedSetupFiles (from the arguments) go last.
    std::unique_ptr<map::TileCacheService> m_tileCache;
    std::unique_ptr<map::DownloadManager> m_downloadManager;
    std::unique_ptr<setups::OpenedSetupFiles> m_openedSetupFiles;
    std::vector<NavigationTab> m_tabs;
    std::vector<DrawerSectionBuilder> m_appDrawerSections;
    std::vector<std::function<void(BottomNavigationPage&)>> m_mainPageHooks;
    ShutDownSequence m_shutDown;
    // Hears the application's quit. Declared last, so it goes first and no
    // quit reaches a half-destroyed app.
    std::unique_ptr<QObject> m_quitListener;
};

// Sets the map's tile server, place search and attribution page for this run:
// each from the command line, else the environment, else the stored
// preferences, else the built-in one.
void applyStartUpMapSettings(const platform::PreferencesStore& preferences,
                             const QStringList& arguments);

// Builds the app object for this run: the preferences file in the app's data
// folder, the walkthrough flags read from it, the map's servers.
std::unique_ptr<QuorvaneMApp> buildQuorvaneMApp(const QStringList& arguments,
                                                AppFolders folders = AppFolders::standard(),
                                                platform::BinaryMessenger* messenger = nullptr);

} // namespace shell
