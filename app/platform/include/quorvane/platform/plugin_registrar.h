#pragma once

#include <memory>
#include <vector>

#include "quorvane/platform/binary_messenger.h"
#include "quorvane/platform/plugin_registrar_c.h"

namespace platform {

class Plugin
{
public:
    virtual ~Plugin() = default;
};

// What one plug-in registers through: the shared messenger for its channels, and
// ownership of its plug-in objects, which live as long as the registrar.
class PluginRegistrar
{
public:
    explicit PluginRegistrar(BinaryMessenger* messenger) : m_messenger(messenger) {}
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    BinaryMessenger* messenger() const { return m_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

    QuorvanePluginRegistrarRef handle() { return reinterpret_cast<QuorvanePluginRegistrarRef>(this); }
    static PluginRegistrar* fromHandle(QuorvanePluginRegistrarRef handle)
    {
        return reinterpret_cast<PluginRegistrar*>(handle);
    }

private:
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace platform
