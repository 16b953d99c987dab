// The app's start: the error log and its handlers first, then the app object,
// then the main window with its root stack on the navigation page.

#include "quorvane/platform/host.h"
#include "quorvane/platform/standard_folders.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/setups/opened_setup_files.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/theme_announcer.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QMainWindow>

int quorvaneMMain(const platform::HostContext& host)
{
    shell::ErrorLog errorLog(platform::StandardFolders::documents());
    shell::ErrorLog::install(&errorLog);
    shell::installErrorHandlers();
    ui_kit::applyDarkTheme(*qApp);

    const auto app = shell::buildQuorvaneMApp(host.arguments);
    setups::OpenedSetupFiles openedSetupFiles(host.arguments, host.messenger);
    const auto connectionLayer = connection::ConnectionFeature::install(*app);
    const auto systemMonitor =
        system_monitor::SystemMonitorFeature::install(*app, *connectionLayer);

    QMainWindow window;
    window.setWindowTitle("QuorvaneM");
    window.setCentralWidget(app->createRootStack(&window));
    window.resize(1280, 800);
    window.show();
    if (host.messenger)
        shell::announceThemeAfterFirstFrame(window, *host.messenger);
    return QApplication::exec();
}
