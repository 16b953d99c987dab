#pragma once

#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/plugin_registrar.h"

#include <memory>

namespace quorvane_alert {

// The plug-in object that the registrar owns. Its sound state is process-wide,
// so the object itself holds nothing.
class QuorvaneAlertPlugin : public platform::Plugin
{
public:
    static void registerWithRegistrar(platform::PluginRegistrar& registrar);

    ~QuorvaneAlertPlugin() override;

    void handleMethodCall(const platform::MethodCall& call,
                          std::unique_ptr<platform::MethodResult> result);
};

} // namespace quorvane_alert
