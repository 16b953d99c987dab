// Registers an "echo" channel that answers "echo" with its arguments.
#include <memory>

#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/plugin_registrar.h"

namespace {

class EchoPlugin : public platform::Plugin
{
};

} // namespace

extern "C" QUORVANE_PLUGIN_EXPORT void
PlatformTestPluginCApiRegisterWithRegistrar(QuorvanePluginRegistrarRef handle)
{
    auto* registrar = platform::PluginRegistrar::fromHandle(handle);
    platform::MethodChannel channel(registrar->messenger(), "platform_test/echo");
    channel.setMethodCallHandler([](const platform::MethodCall& call, auto result) {
        if (call.method == "echo")
            result->success(call.arguments);
        else
            result->notImplemented();
    });
    registrar->addPlugin(std::make_unique<EchoPlugin>());
}
