#pragma once

// The running app's connection and signals layers over the real bridge,
// plug-in and a bench of one device, QV-1001, on the bench's manual clock (or
// its real-time one): AI0 and AI1 at 1 kS/s, a navigation channel, a storing
// block and a system monitor block. One road per test process, since the
// bench is read once.

#include "quorvane_m/signals/testing/app_road.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"

#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace live_road {

using signals_feature::testing::kQuenby;

// Runs the event loop until `done` holds or `limit` passes.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the task to its end; false on a time-out.
bool run(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Counts the bridge's catalogue refreshes from before the app is built.
struct RefreshCount
{
    RefreshCount();
    ~RefreshCount();
    RefreshCount(const RefreshCount&) = delete;
    RefreshCount& operator=(const RefreshCount&) = delete;
};

// Asks a road for the bench's real-time clock.
struct RealTimeBench
{};

struct Road : RefreshCount, signals_feature::testing::AppRoad
{
    // Only on the roads that ask for it: its 1 s poll asks the bridge too.
    std::unique_ptr<system_monitor::SystemMonitorFeature> systemMonitor;
    // What the connect's catalogue read did, in order: "signals loading",
    // "signals success", "update" and "connected <catalogue size>".
    std::vector<std::string> connectSteps;
    bool connected = false;

    // `bench`: another bench's JSON in place of the one above.
    explicit Road(bool withSystemMonitor = false, const std::string& bench = {},
                  QStringList arguments = {});
    // A road over another bench, connected to `connectionString`.
    Road(const std::string& benchJson, const QString& connectionString,
         bool withSystemMonitor = false, QStringList arguments = {});
    // The bench above, or `bench`, sampling in real time.
    explicit Road(RealTimeBench, const std::string& bench = {});
    ~Road();

    signals_feature::SignalsBloc& bloc() { return signalsLayer->signalsBloc(); }
    bridge::OpenDAQFlutter& facade() { return connection->repository().facade(); }

    // How often the bridge refreshed the catalogue after core events since the road began.
    static int catalogueRefreshes();
    // Waits for the refresh that the connect's own events bring: it drops the
    // readers, so a test that counts samples makes its readers after it.
    bool waitForTheConnectsRefresh();

private:
    Road(const signals_feature::testing::AppRoadOptions& options, const QString& connectionString,
         bool withSystemMonitor);
};

} // namespace live_road
