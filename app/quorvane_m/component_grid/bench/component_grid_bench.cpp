// One published value state of 1,000 analog rows to the repainted table, with
// the viewport at the top and in the middle: the frame the window draws for
// the update, and for comparison both views repainted whole.

#include "fake_grid_editors.h"
#include "grid_fixtures.h"
#include "grid_world.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <quorvane/platform/preferences_store.h>
#include <quorvane_m/component_grid/component_grid.h>
#include <quorvane_m/component_grid/grid_table_model.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvanem/ui_kit/theme.h>

namespace {

using namespace component_grid;
using namespace component_grid::testing;
using namespace std::chrono_literals;

constexpr int kRows = 1000;

// Counts the paint events of the watched viewports and the pixels they cover,
// so the figure shows the update repainted what changed and nothing else.
class PaintWatch final : public QObject
{
public:
    int paints = 0;
    double pixels = 0;

protected:
    // Adds up the rectangles of the region, not its bounding box, so two changed cells far apart
    // do not count the gap between them. Returning false lets the viewport go on to paint.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += double(rect.width()) * rect.height();
        }
        return false;
    }
};

QApplication& application()
{
    // QApplication keeps referring to argc and argv, so they are static like the application
    // itself, which is built on the first call. The platform has to be chosen before that; a value
    // already in the environment stands.
    static int argc = 1;
    static char name[] = "component_grid_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static const bool themed = [] {
        ui_kit::applyDarkTheme(app);
        return true;
    }();
    (void)themed;
    return app;
}

void publishedStateToFrame(benchmark::State& state)
{
    application();
    GridWorld world;
    auto& clock = world.clock;
    auto& calls = world.calls;
    FakeGridEditors editors;
    calls.tags = {"AI"};
    std::vector<common::SignalInfo> catalogue;
    std::vector<bridge::TreeNode> channels;
    std::vector<QString> fetchIds;
    // The catalogue and the fetch results name a signal without its first path segment, while the
    // channel signals and addSignal() use the full path. Both forms have to come from the same id
    // to meet in the grid.
    for (int i = 0; i < kRows; ++i) {
        const QString id = QStringLiteral("AI%1").arg(i);
        channels.push_back(aiChannel("/quorvanem/Dev", id));
        const QString signal = "/quorvanem/Dev/IO/" + id + "/Sig/" + id;
        calls.channelSignals["/quorvanem/Dev/IO/" + id] = {signal};
        common::SignalInfo info;
        info.id = bridge::stripFirstPathSegment(signal).toStdString();
        info.min = -10;
        info.max = 10;
        catalogue.push_back(info);
        fetchIds.push_back(bridge::stripFirstPathSegment(signal));
    }
    calls.channels["AI"] = channels;
    ComponentGrid grid(
        ComponentGridDeps{calls, world.storage, world.devices,
                          [&]() -> const std::vector<common::SignalInfo>& { return catalogue; },
                          editors, clock},
        QString(), false, false);
    grid.resize(1920, 1080);
    grid.show();
    QApplication::processEvents();
    // Every signal is tracked, as if all value cells had been visible once.
    for (int i = 0; i < kRows; ++i)
        grid.valueBloc().addSignal("/quorvanem/Dev/IO/AI" + QString::number(i) + "/Sig/AI" +
                                   QString::number(i));
    auto& bar = *grid.table().verticalScrollBar();
    bar.setValue(state.range(0) == 0 ? 0 : bar.maximum() / 2);
    // The paints caused by showing and scrolling are handled here, before the watch goes in, so
    // they stay out of the counters.
    QApplication::processEvents();
    PaintWatch watch;
    grid.table().viewport()->installEventFilter(&watch);
    grid.pinnedTable().viewport()->installEventFilter(&watch);
    const bool whole = state.range(1) != 0;
    // The scroll value is taken as pixels, so dividing by the row height gives the top shown row.
    // Its text is compared again after the loop: a run whose update did not reach the table is
    // reported as an error, not as a fast time.
    const int shownRow = bar.value() / grid.table().verticalHeader()->defaultSectionSize();
    const int valueColumn = grid.model().valueCells().front().second;
    const QString before = grid.model().liveText(shownRow, valueColumn);
    double sample = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<QString, std::vector<double>>> values;
        values.reserve(kRows);
        // A new value in each iteration, so that each publication changes the cells.
        sample += 0.125;
        for (const auto& id : fetchIds)
            values.push_back({id, {sample}});
        calls.publish(fetchResult(values));
        // Building and handing over the values stays out of the timing. The clock is manual, so
        // its 200 ms pass without a real wait and the measured time is work done.
        state.ResumeTiming();
        // The publication, then the frame the window draws for it.
        clock.advance(200ms);
        if (whole) {
            grid.table().viewport()->repaint();
            grid.pinnedTable().viewport()->repaint();
        }
        // Sends the pending update requests alone, so other posted events are not handled in the
        // measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    if (grid.model().liveText(shownRow, valueColumn) == before)
        state.SkipWithError("the shown value cell did not change");
    state.counters["paints"] = benchmark::Counter(watch.paints, benchmark::Counter::kAvgIterations);
    state.counters["pixels"] = benchmark::Counter(watch.pixels, benchmark::Counter::kAvgIterations);
}
// Four runs: top or middle, each with the update's own frame or with both views repainted whole.
BENCHMARK(publishedStateToFrame)
    ->ArgNames({"middle", "whole"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
