/*
 * Loads plug-in libraries and gives each registration its own registrar. A library is kept only
 * once its export is found; from there loaded and linked-in plug-ins take the same path through
 * registerPlugin().
 */
#include "quorvane/platform/plugin_host.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace platform {

PluginHost::~PluginHost()
{
    // Plug-in objects live in the libraries' code: destroy them first.
    m_registrars.clear();
    m_libraries.clear();
}

bool PluginHost::loadPlugin(const QString& libraryPath, const char* exportName)
{
    QString path = libraryPath;
    // A path equal to its own file name has no folder part; with an application object present it
    // is looked up beside the executable.
    if (QFileInfo(libraryPath).fileName() == libraryPath && QCoreApplication::instance())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(libraryPath);

    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        qWarning().noquote() << "plug-in" << libraryPath << "not loaded:" << library->errorString();
        return false;
    }
    auto registerFunction =
        reinterpret_cast<QuorvanePluginRegisterFunction>(library->resolve(exportName));
    if (!registerFunction) {
        qWarning().noquote() << "plug-in" << libraryPath << "has no export" << exportName;
        return false;
    }
    m_libraries.push_back(std::move(library));
    registerPlugin(registerFunction);
    return true;
}

void PluginHost::registerPlugin(QuorvanePluginRegisterFunction registerFunction)
{
    auto registrar = std::make_unique<PluginRegistrar>(m_messenger);
    registerFunction(registrar->handle());
    // Only the owning pointer moves; the registrar stays at the address the plug-in got as its
    // handle.
    m_registrars.push_back(std::move(registrar));
}

} // namespace platform
