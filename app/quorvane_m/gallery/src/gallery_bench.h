#pragma once

// What the gallery's scenarios share: one started bridge over the simulated
// bench for the gallery's process, with the connection and signals layers the
// screens read, and the dark frame a screen is shown in.

#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace gallery {

// Lives until the application object goes (see bench()).
class GalleryBench : public QObject
{
public:
    static constexpr const char* kQuenby = "daq.nd://127.0.0.1:7420";
    static constexpr const char* kAxelor = "daq.nd://127.0.0.1:7423";
    static constexpr const char* kGateway = "daq.nd://127.0.0.5:7422";

    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json")};
    shell::LocalStorageRepository storage{preferences};
    shell::AppSettingsRepository appSettings;
    shell::SettingsCubit settingsCubit{appSettings, storage};
    signals_feature::SignalsRepository signalStore;
    connection::OpenDAQRepository repository{connection::OpenDAQRepository::makeFacade(),
                                             &signalStore};
    connection::OpenDAQDeviceRepository devices{repository};
    connection::DeviceConnectionStatusChangeCubit status{repository.facade(), devices};
    connection::DeviceLockCubit locks{devices};
    connection::DiscoveryRepository discovery{storage};
    connection::DiscoveryBloc discoveryBloc{repository, discovery, storage};
    connection::ConnectBloc connectBloc{
        {repository, devices, discovery, status, storage, appSettings, settingsCubit}};
    // The catalogue of the connected device, as the running app reads it.
    signals_feature::SignalsBloc signalsBloc;
    signals_feature::PollMerger merger;

    GalleryBench();

    // Runs the task to its end on the event loop (30 s at most).
    static void settle(QCoro::Task<> task);
    // Runs the event loop until `done` holds or `limit` passed; whether it holds.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Disconnects, then connects to the bench device at `connectionString`.
    void connectTo(const QString& connectionString, connection::ClientType type);
    // Connected to QV-1001 with control, its catalogue read.
    void connectQuenby();
    // The same unless the bench is connected to it that way already.
    void ensureQuenby();
    // The catalogue ids of the first `count` sampled analog signals, in order.
    QStringList sampledAnalogSignals(int count) const;

    static QString serialOf(const QString& connectionString);
    connection::ConnectPage* page(QWidget* parent);
};

// One T for the gallery's process, made on first use and ended while the application
// object still runs its event loop machinery.
template <typename T>
T& untilApplicationEnds()
{
    static T* instance = nullptr;
    if (!instance) {
        instance = new T();
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

GalleryBench& bench();

// A dark page of the given size for a scenario to fill.
std::unique_ptr<QWidget> galleryFrame(int width, int height);
// An 800 × 600 dark page named `name` that shows `text` as its title.
std::unique_ptr<QWidget> galleryBackdrop(const QString& name, const QString& text);

} // namespace gallery
