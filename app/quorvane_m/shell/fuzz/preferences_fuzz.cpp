// libFuzzer target: the preferences file as the app reads it at start-up.
// The bytes are the file; the store opens it, and every record the app reads
// from it at start or on the first screens is read: the walkthrough, the
// connection timeouts, the setups settings, the stored devices, the
// application settings, the system-monitor rows and the views records.
#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/common/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The application-support folder of the run, in memory where there is a file
// system for it; an unreadable file is moved aside there, so it is emptied
// after every input.
QTemporaryDir& supportFolder()
{
    static auto folder = [] {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                   ? std::make_unique<QTemporaryDir>(memory + QStringLiteral("/prefs_fuzz-XXXXXX"))
                   : std::make_unique<QTemporaryDir>();
    }();
    return *folder;
}

// What the app does with an unreadable record: it logs it and goes on.
void tolerate(const std::function<void()>& read)
{
    try {
        read();
    } catch (const common::JsonError&) {
    }
}

void readAtStart(shell::LocalStorageRepository& storage)
{
    tolerate([&] { storage.readWalkthrough(); });
    storage.configTimeoutMs();
    storage.inactivityTimeoutMs();
    storage.getSetupsFolderChoice();
    storage.getSetupsSource();
    storage.getClearViewsOnNewConfig();
    storage.getSetupsFolderCustomPath();
    storage.preferences().getBool(QString::fromLatin1(connection::kShowSimulatorKey));
    for (const QString& serial : connection::storedMossbrineDeviceSerials(storage))
        tolerate([&] { connection::readMossbrineDeviceBySerialNumber(storage, serial); });
    int viewsRecords = 0;
    for (const QString& key : storage.preferences().keys()) {
        if (key.startsWith(QStringLiteral("appSettings_")))
            tolerate([&] { storage.readAppSettings(key.mid(12)); });
        else if (key.startsWith(QStringLiteral("system_monitor_row_")))
            tolerate([&] { storage.readSystemMonitorRow(key.mid(19)); });
        else if (key.startsWith(QStringLiteral("loaded_group_setup_")))
            storage.getLoadedGroupSetup(key.mid(19));
        // Each read reloads the file; a few records tell as much as all.
        else if (key.startsWith(QStringLiteral("control_layouts_")) && ++viewsRecords <= 4)
            tolerate([&] { storage.readControlLayouts(key); });
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    supportFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QDir folder(supportFolder().path());
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        platform::PreferencesStore preferences(path, [](const QString&) {});
        shell::LocalStorageRepository storage(preferences);
        readAtStart(storage);
    }
    for (const QString& name : folder.entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
    return 0;
}
