#pragma once

// The running app's connection and signals layers over the real bridge,
// plug-in and a bench of one device, QV-1001, on the bench's manual clock:
// AI0 and AI1 at 1 kS/s, a navigation channel, a storing block and a system
// monitor block. One road per test process, since the bench is read once.

#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvane_m/system_monitor/system_monitor_feature.h"

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace live_road {

inline const QString kQuenby = QStringLiteral("daq.nd://127.0.0.1:7420");

// Runs the event loop until `done` holds or `limit` passes.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the task to its end; false on a time-out.
bool run(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(30));

struct Road
{
    QTemporaryDir folder;
    std::unique_ptr<shell::QuorvaneMApp> app;
    std::unique_ptr<connection::ConnectionFeature> connection;
    std::unique_ptr<signals_feature::SignalsFeature> signalsLayer;
    // Only on the roads that ask for it: its 1 s poll asks the bridge too.
    std::unique_ptr<system_monitor::SystemMonitorFeature> systemMonitor;
    // What the connect's catalogue read did, in order: "signals loading",
    // "signals success", "update" and "connected <catalogue size>".
    std::vector<std::string> connectSteps;
    bool connected = false;

    // `bench`: another bench's JSON in place of the one above.
    explicit Road(bool withSystemMonitor = false, const char* bench = nullptr,
                  QStringList arguments = {});
    // A road over another bench, connected to `connectionString`.
    Road(const char* benchJson, const QString& connectionString, bool withSystemMonitor = false,
         QStringList arguments = {});
    ~Road();

    signals_feature::SignalsRepository& catalogue() { return connection->signalsRepository(); }
    signals_feature::SignalsBloc& bloc() { return signalsLayer->signalsBloc(); }
    signals_feature::SignalDataRepository& hub() { return signalsLayer->signalData(); }
    bridge::OpenDAQFlutter& facade() { return connection->repository().facade(); }

    // How often the bridge refreshed the catalogue after core events since the road began.
    static int catalogueRefreshes();
    // Waits for the refresh that the connect's own events bring: it drops the
    // readers, so a test that counts samples makes its readers after it.
    bool waitForTheConnectsRefresh();

    // The catalogue id that ends with `suffix`; empty when none does.
    std::string signalEndingWith(std::string_view suffix);
};

} // namespace live_road
