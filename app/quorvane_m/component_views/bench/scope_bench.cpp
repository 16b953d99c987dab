// Output signal scopes on the UI thread: 20 expanded scopes at "10s" on the
// bench's 1 kS/s analog inputs against one scope, in the same run, through
// the real bridge, plug-in, bench and live data hub. Each measure is the UI
// thread's CPU time over one second of wall time, while the bench's manual
// clock follows the wall clock. Target: twenty / (20 × one) at most 1.2.

#include "quorvane/chart/quorvane_chart.h"
#include "quorvane_m/component_views/output_signal_scope.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/signals/poll_merger.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace std::chrono_literals;

QApplication& application()
{
    static int argc = 3;
    static char name[] = "component_views_scope_bench";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static QApplication app(argc, argv);
    return app;
}

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct ScopeRoad : connection::testing::ConnectionBench
{
    signals_feature::PollMerger merger{[this](const std::vector<common::SignalInfo>& catalogue,
                                              const std::vector<std::string>& ids) {
        signals_feature::requestFetch(repository.facade(), catalogue, ids);
    }};
    signals_feature::SignalsBloc bloc{
        [this]() { return signals_feature::loadCatalogue(repository); }, signalStore};
    signals_feature::SignalDataRepository hub{
        merger, signalStore, [this] { return devices.device().has_value(); }, bloc};
    QStringList analogIds;

    ScopeRoad()
    {
        hub.listenTo(repository.facade());
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
        testing_support::runToEnd(connectBloc.add(event), 30s);
        // The app's hub polls from the connect on.
        hub.fetchData();
        for (const auto& info : signalStore.signalList())
            if (info.delta >= 1 && info.dimensionCount == 0 &&
                QString::fromStdString(info.id).contains(QLatin1String("/AI")))
                analogIds << QString::fromStdString(info.id);
    }
};

ScopeRoad& road()
{
    application();
    static ScopeRoad made;
    return made;
}

// Runs the loop for `span` of wall time, the bench following in 50 ms steps.
void runFor(std::chrono::milliseconds span)
{
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { bridge_test::advanceBenchClock(50ms); });
    clock.start(50);
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The UI thread's CPU seconds over one second with `count` running scopes.
double uiSecondsWith(int count)
{
    auto& r = road();
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    std::vector<component_views::OutputSignalScope*> scopes;
    for (int i = 0; i < count; ++i) {
        component_views::OutputSignalScopeInputs inputs;
        inputs.componentId = QStringLiteral("/quorvanem/bench/c%1").arg(i);
        inputs.signalId = r.analogIds.at(i % r.analogIds.size());
        inputs.signalNode = bridge::TreeNode(QStringLiteral("/quorvanem/") + inputs.signalId);
        inputs.signalNode.name = inputs.signalId.section('/', -1);
        inputs.scopeable = true;
        auto* scope = new component_views::OutputSignalScope(
            {r.repository, r.signalStore, r.bloc, r.hub, {}}, inputs, &column);
        scope->chooseWindow(QStringLiteral("10s"));
        layout->addWidget(scope);
        scopes.push_back(scope);
    }
    column.resize(800, count * 320);
    column.show();
    // Running, then filled once across the window.
    runFor(1500ms);
    for (auto* scope : scopes) {
        const auto* model = scope->recorder();
        if (!scope->hasRedrawTimer() || !model || !model->chartData ||
            !model->chartData->count(scope->inputs().signalId) || scope->chart()->isHidden()) {
            std::fprintf(stderr, "%d timer=%d model=%d data=%d\n", count, scope->hasRedrawTimer(),
                         model != nullptr, model && model->chartData != nullptr);
            return -1.0;
        }
    }
    const double before = threadCpuSeconds();
    runFor(1000ms);
    return threadCpuSeconds() - before;
}

void BM_TwentyExpandedScopesAgainstOne(benchmark::State& state)
{
    if (road().analogIds.isEmpty()) {
        state.SkipWithError("the bench has no analog input");
        return;
    }
    double one = 0;
    double twenty = 0;
    for (auto _ : state) {
        one = uiSecondsWith(1);
        twenty = uiSecondsWith(20);
    }
    if (one <= 0 || twenty <= 0) {
        state.SkipWithError("a scope did not start");
        return;
    }
    state.counters["one_scope_ui_s"] = one;
    state.counters["twenty_scopes_ui_s"] = twenty;
    state.counters["ratio_to_20x_one"] = twenty / (20.0 * one);
}
BENCHMARK(BM_TwentyExpandedScopesAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
