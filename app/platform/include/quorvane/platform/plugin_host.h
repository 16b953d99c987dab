#pragma once

#include <QLibrary>
#include <QString>
#include <memory>
#include <vector>

#include "quorvane/platform/plugin_registrar.h"

namespace platform {

// Opens plug-in libraries and calls their registration export, one registrar each.
// Registrars (and so the plug-in objects) are destroyed before the libraries.
class PluginHost
{
public:
    explicit PluginHost(BinaryMessenger* messenger) : m_messenger(messenger) {}
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Opens `libraryPath` (a bare file name is looked for beside the executable)
    // and calls `exportName` with a new registrar. A missing library or export is
    // logged and answered with false; the app goes on without the plug-in.
    bool loadPlugin(const QString& libraryPath, const char* exportName);

    // Registers a plug-in that is linked into the executable.
    void registerPlugin(QuorvanePluginRegisterFunction registerFunction);

private:
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<QLibrary>> m_libraries;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace platform
