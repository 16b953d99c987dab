#pragma once

// The connection layer over the real bridge, plug-in and simulated bench on
// its manual clock (or its real-time one), for tests: the repositories and
// state holders in start-up order, and the bridge started on a temporary
// documents folder. The bench is read once per process, so a test executable
// keeps one of these.

#include "quorvane/platform/preferences_store.h"
#include "quorvane/testing/run_to_end.h"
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
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/common/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>

namespace connection::testing {

// How the bench's devices produce samples: when a test moves their clock, or
// in real time on their own data thread.
enum class BenchClock
{
    manual,
    realTime,
};

struct ConnectionBench
{
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json")};
    shell::LocalStorageRepository storage{preferences};
    shell::AppSettingsRepository appSettings;
    shell::SettingsCubit settingsCubit{appSettings, storage};
    common::ManualClock clock;
    signals_feature::SignalsRepository signalStore;
    std::shared_ptr<bridge::EngineRestProbe> engineProbe =
        std::make_shared<bridge::EngineRestProbe>();
    OpenDAQRepository repository{
        std::make_unique<bridge::OpenDAQFlutter>(
            bridge::OpenDAQFlutter::dispatcherSpawner(bridge::openDAQEngineFactory(engineProbe))),
        &signalStore};
    OpenDAQDeviceRepository devices{repository, clock};
    DeviceConnectionStatusChangeCubit status{repository.facade(), devices};
    DeviceLockCubit locks{devices};
    DiscoveryRepository discovery{storage};
    DiscoveryBloc discoveryBloc{repository, discovery, storage};
    ConnectBloc connectBloc{
        {repository, devices, discovery, status, storage, appSettings, settingsCubit}};
    // False when the bridge did not start (or the first discovery failed).
    bool started = false;

    // `discover`: a first discovery fills the device list before any test.
    explicit ConnectionBench(bool discover = false, BenchClock benchClock = BenchClock::manual)
    {
        QDir(folder.path()).mkpath("documents");
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
        if (benchClock == BenchClock::manual)
            ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        else
            ::unsetenv("QUORVANEM_BENCH_CLOCK");
        started = true;
        const bool ended = testing_support::runToEnd(
            [](ConnectionBench& bench, bool discover) -> QCoro::Task<> {
                try {
                    co_await bench.repository.start(bench.documents());
                    if (discover) {
                        auto addTask = bench.discoveryBloc.add(DiscoveryStartEvent{});
                        co_await std::move(addTask);
                    }
                } catch (...) {
                    bench.started = false;
                }
            }(*this, discover),
            std::chrono::seconds(30));
        started = started && ended;
    }
    ConnectionBench(const ConnectionBench&) = delete;
    ConnectionBench& operator=(const ConnectionBench&) = delete;

    QString documents() const { return folder.filePath("documents"); }

    // Until the worker has run what the device's last events set off (its debounced
    // refreshes run on the real clock) and the UI has taken what it announced.
    bool waitForWorkerRest()
    {
        const bool rests = QTest::qWaitFor([this] { return engineProbe->engineRests(); }, 20000);
        QCoreApplication::processEvents();
        return rests;
    }

    ConnectPage::Dependencies pageDependencies()
    {
        return {repository, devices, discovery, discoveryBloc, connectBloc, locks, status};
    }
};

} // namespace connection::testing
