#include "live_road.h"

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/connect_bloc.h"

#include <atomic>

namespace live_road {

namespace {

const std::string kBench = signals_feature::testing::quenbyBench(
    R"({"id": "AI0", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 5,
         "amplitude": 2.5},
        {"id": "AI1", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 3,
         "amplitude": 2, "noiseAmplitude": 0.3},
        {"id": "Navigation0", "kind": "Nav", "sampleRate": 10})",
    R"("functionBlockTypes": ["QNStoringVrk", "QNSystemMonitor"],
    "functionBlocks": ["QNStoringVrk", "QNSystemMonitor"])");

std::atomic<int> g_refreshes{0};
QtMessageHandler g_previousHandler = nullptr;

// The bridge writes a line on its worker thread for every catalogue refresh.
void countRefreshes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Refreshing the signal catalogue after core events")))
        ++g_refreshes;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int Road::catalogueRefreshes()
{
    return g_refreshes;
}

bool Road::waitForTheConnectsRefresh()
{
    return waitFor([] { return g_refreshes > 0; });
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return testing_support::waitFor(done, limit);
}

bool run(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    return testing_support::runToEnd(std::move(task), limit);
}

RefreshCount::RefreshCount()
{
    g_refreshes = 0;
    g_previousHandler = qInstallMessageHandler(countRefreshes);
}

RefreshCount::~RefreshCount()
{
    qInstallMessageHandler(g_previousHandler);
}

Road::Road(bool withSystemMonitor, const std::string& bench, QStringList arguments)
    : Road(bench.empty() ? kBench : bench, kQuenby, withSystemMonitor, std::move(arguments))
{}

Road::Road(RealTimeBench, const std::string& bench)
    : Road(
          signals_feature::testing::AppRoadOptions{bench.empty() ? kBench : bench, false, {}, true},
          kQuenby, false)
{}

Road::Road(const std::string& benchJson, const QString& connectionString, bool withSystemMonitor,
           QStringList arguments)
    : Road(signals_feature::testing::AppRoadOptions{benchJson, false, std::move(arguments)},
           connectionString, withSystemMonitor)
{}

Road::Road(const signals_feature::testing::AppRoadOptions& options, const QString& connectionString,
           bool withSystemMonitor)
    : AppRoad(options)
{
    if (withSystemMonitor) {
        systemMonitor = system_monitor::SystemMonitorFeature::install(*app, *connection);
        systemMonitor->setSignalsBloc(&bloc());
    }

    bloc().listen(&bloc(), [this](const signals_feature::SignalsState& state) {
        if (std::holds_alternative<signals_feature::SignalsGetLoadingState>(state))
            connectSteps.push_back("signals loading");
        else if (std::holds_alternative<signals_feature::SignalsGetSuccessState>(state))
            connectSteps.push_back("signals success");
    });
    QObject::connect(&bloc(), &signals_feature::SignalsBloc::signalEvents, &bloc(),
                     [this](const signals_feature::SignalEventMessage& message) {
                         connectSteps.push_back(signals_feature::messageKind(message));
                     });
    auto& connect = connection->connectBloc();
    connect.listen(&connect, [this](const connection::ConnectState& state) {
        if (std::holds_alternative<connection::ConnectToDeviceSuccessState>(state))
            connectSteps.push_back("connected " + std::to_string(catalogue().signalList().size()));
    });

    connection::ConnectToDeviceEvent event;
    event.connectionString = connectionString;
    event.clientType = bridge::ClientType::control;
    connected = run(connect.add(event)) && connect.isConnected();
}

Road::~Road()
{
    systemMonitor.reset();
}

} // namespace live_road
