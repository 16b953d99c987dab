// The host runner: starts the application, registers the plug-in libraries that
// sit beside the executable, then hands over to the app.

#include <QApplication>

#include "quorvane/platform/host.h"
#include "quorvane/platform/plugin_host.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("QuorvaneM");
    QApplication::setOrganizationName("Quorvane");

    platform::BinaryMessenger messenger;
    platform::PluginHost plugins(&messenger);
    plugins.loadPlugin("libmossbrine_plugin.so", "MossbrinePluginCApiRegisterWithRegistrar");
    plugins.loadPlugin("libquorvane_alert_plugin.so",
                       "QuorvaneAlertPluginCApiRegisterWithRegistrar");

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return quorvaneMMain({arguments, &messenger});
}
