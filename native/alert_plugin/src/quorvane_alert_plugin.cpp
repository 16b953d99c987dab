/*
 * Connects the host's C registration call to the alert sound. The exported function turns the
 * registrar handle into a C++ registrar, which receives a plug-in object, while the channel gets a
 * handler that forwards calls to answerAlertCall. Every plug-in object shares one process-wide
 * ShortBeep, so throttling spans registrations.
 */
#include "quorvane_alert_plugin.h"

#include "alert_method_handler.h"
#include "embedded_resources.h"
#include "qt_audio_player.h"
#include "quorvane_alert/quorvane_alert_plugin_c_api.h"

#include <QtGlobal>
#include <exception>

namespace quorvane_alert {

namespace {

ShortBeep& processShortBeep()
{
    // Process-wide, like the module's resources; built on first use, thread-safely.
    static const ModuleResourceLookup resources("quorvane_alert_plugin", embeddedResources());
    // Built before beep, which refers to both resources and player; statics are destroyed in
    // reverse order, so both outlive it.
    static QtAudioPlayer player;
    static ShortBeep beep(resources, player);
    return beep;
}

} // namespace

QuorvaneAlertPlugin::~QuorvaneAlertPlugin() = default;

void QuorvaneAlertPlugin::registerWithRegistrar(platform::PluginRegistrar& registrar)
{
    platform::MethodChannel channel(registrar.messenger(), channelName);
    auto plugin = std::make_unique<QuorvaneAlertPlugin>();
    // The raw pointer is taken before the move below; moving the unique_ptr leaves the object at
    // the same address.
    channel.setMethodCallHandler(
        [pluginPointer = plugin.get()](const platform::MethodCall& call, auto result) {
            pluginPointer->handleMethodCall(call, std::move(result));
        });
    registrar.addPlugin(std::move(plugin));
}

void QuorvaneAlertPlugin::handleMethodCall(const platform::MethodCall& call,
                                           std::unique_ptr<platform::MethodResult> result)
{
    answerAlertCall(processShortBeep(), call, *result);
}

} // namespace quorvane_alert

extern "C" void QuorvaneAlertPluginCApiRegisterWithRegistrar(QuorvanePluginRegistrarRef registrar)
{
    // No exception may cross into the host.
    try {
        if (auto* wrapper = platform::PluginRegistrar::fromHandle(registrar))
            quorvane_alert::QuorvaneAlertPlugin::registerWithRegistrar(*wrapper);
    } catch (const std::exception& e) {
        qWarning("quorvane_alert_plugin: registration failed: %s", e.what());
    } catch (...) {
        qWarning("quorvane_alert_plugin: registration failed");
    }
}
