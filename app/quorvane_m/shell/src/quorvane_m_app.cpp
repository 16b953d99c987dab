#include "quorvane_m/shell/quorvane_m_app.h"

#include "quorvane/platform/standard_folders.h"
#include "quorvane_m/shell/error_log.h"

#include <QDir>

namespace shell {

AppFolders AppFolders::standard()
{
    return {platform::StandardFolders::documents(),
            platform::StandardFolders::applicationSupport()};
}

QuorvaneMApp::QuorvaneMApp(QStringList arguments, AppFolders folders)
    : m_arguments(std::move(arguments)), m_folders(std::move(folders)),
      m_preferences(QDir(m_folders.applicationSupport).filePath("preferences.json"),
                    [](const QString& problem) { logError(problem, QString()); }),
      m_localStorageRepository(m_preferences),
      m_settingsCubit(
          std::make_unique<SettingsCubit>(m_appSettingsRepository, m_localStorageRepository)),
      m_loadingCubit(std::make_unique<LoadingCubit>()), m_adsBloc(std::make_unique<AdsBloc>())
{
    try {
        m_appSettingsRepository.walkthrough =
            m_localStorageRepository.readWalkthrough().value_or(Walkthrough{});
    } catch (...) {
        // An unreadable record starts the walkthrough afresh.
        logError(std::current_exception());
    }
}

QuorvaneMApp::~QuorvaneMApp() = default;

void QuorvaneMApp::registerTab(NavigationTab tab)
{
    m_tabs.push_back(std::move(tab));
}

BottomNavigationPage* QuorvaneMApp::createMainPage(QWidget* parent, QvmNavigationPage initial)
{
    return new BottomNavigationPage(m_tabs, initial, parent);
}

std::unique_ptr<QuorvaneMApp> buildQuorvaneMApp(const QStringList& arguments, AppFolders folders)
{
    return std::make_unique<QuorvaneMApp>(arguments, std::move(folders));
}

} // namespace shell
