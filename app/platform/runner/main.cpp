// The host runner: starts the application, registers the plug-in libraries that
// sit beside the executable, then hands over to the app.

#include "quorvane/platform/app_identifier.h"
#include "quorvane/platform/host.h"
#include "quorvane/platform/host_application.h"
#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/plugin_host.h"
#include "quorvane/platform/setup_hand_over.h"

int main(int argc, char** argv)
{
    platform::HostApplication application(argc, argv);
    QApplication::setApplicationName("QuorvaneM");
    QApplication::setOrganizationName("Quorvane");

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (const auto setup = platform::setupPathArgument(arguments);
        setup && platform::handOverSetupPath(*setup))
        return 0;

    platform::BinaryMessenger messenger;
    platform::PluginHost plugins(&messenger);
    plugins.loadPlugin("libmossbrine_plugin.so", "MossbrinePluginCApiRegisterWithRegistrar");
    plugins.loadPlugin("libquorvane_alert_plugin.so",
                       "QuorvaneAlertPluginCApiRegisterWithRegistrar");

    // The window's frame follows the app's dark theme already; the runner only
    // acknowledges the app's announcement.
    platform::MethodChannel theme(&messenger, platform::kThemeChannel);
    theme.setMethodCallHandler([](const platform::MethodCall& call, auto result) {
        if (call.method == "setTheme")
            result->success();
        else
            result->notImplemented();
    });

    platform::SetupHandOverServer handOver(&messenger);
    return quorvaneMMain({arguments, &messenger});
}
