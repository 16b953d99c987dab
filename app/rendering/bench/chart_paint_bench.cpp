// Paint time of the line plot at 1920x1080 for 10k, 100k and 1M points per series with
// one and eight series, offscreen into an image, without and with antialiasing.
#include "quorvane/chart/plot_painters.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>

namespace {

// `band`: many periods per pixel column, so every column is filled nearly top to bottom
// (the worst case for the pixel writes).
chart::LinePlotScene scene(int points, int seriesCount, bool band = false)
{
    chart::LinePlotScene scene;
    scene.xRange = {0.0, static_cast<double>(points - 1)};
    scene.gridLines = 7;
    scene.gridPaint = QPen(Qt::gray);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.05);
    for (int s = 0; s < seriesCount; ++s) {
        auto values = std::make_shared<std::vector<double>>();
        values->reserve(2 * static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i) {
            values->push_back(i);
            // The same picture at every point count: s + 1 periods across the plot.
            const double periods = band ? 200.0 * (s + 1) * points / 1e6 : s + 1;
            const double phase = 2 * M_PI * periods * i / points;
            values->push_back(0.8 * std::sin(phase) + noise(random));
        }
        scene.series.push_back({QString::number(s), chart::makeSeriesData(std::move(*values)),
                                QPen(QColor::fromHsv(s * 40, 255, 255)),
                                chart::AxisRange{-1.5, 1.5}});
    }
    return scene;
}

void paint(benchmark::State& state, bool band)
{
    const auto plot =
        scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), band);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, state.range(2) != 0);
        chart::paintLinePlot(painter, image.size(), plot);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void paintLinePlot(benchmark::State& state)
{
    paint(state, false);
}

void paintSolidBand(benchmark::State& state)
{
    paint(state, true);
}

} // namespace

namespace {

// Eight series against one, painted alternately in one loop so that both see the same
// machine: `eight_over_one` is the ratio of their paint times (wall clock), and
// `eight_over_one_cpu` that of the painting thread's CPU time, which a machine busy with
// other work inflates less (the strokes of big series are also worked out on other threads,
// which it leaves out). `scrolling` moves the x range by a fraction of a column before each
// pair of frames, as a running recorder does, so that no frame paints what the one before did.
void compareEightAndOne(benchmark::State& state, bool scrolling)
{
    const int points = static_cast<int>(state.range(0));
    auto one = scene(points, 1);
    auto eight = scene(points, 8);
    double shift = 0;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
    };
    double cpu = 0;
    const auto timed = [&](const chart::LinePlotScene& plot) {
        const double cpuStart = cpuMs();
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, state.range(1) != 0);
        chart::paintLinePlot(painter, image.size(), plot);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        cpu = cpuMs() - cpuStart;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    double oneMs = 0;
    double eightMs = 0;
    double oneCpuMs = 0;
    double eightCpuMs = 0;
    for (auto _ : state) {
        if (scrolling) {
            shift = shift > points / 4.0 ? 0 : shift + 0.37 * points / image.width();
            one.xRange = eight.xRange = {shift, shift + points - 1};
        }
        oneMs += timed(one);
        oneCpuMs += cpu;
        eightMs += timed(eight);
        eightCpuMs += cpu;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["one_ms"] = oneMs / n;
    state.counters["eight_ms"] = eightMs / n;
    state.counters["eight_over_one"] = oneMs > 0 ? eightMs / oneMs : 0;
    state.counters["eight_over_one_cpu"] = oneCpuMs > 0 ? eightCpuMs / oneCpuMs : 0;
}

void eightOverOne(benchmark::State& state)
{
    compareEightAndOne(state, false);
}

void eightOverOneScrolling(benchmark::State& state)
{
    compareEightAndOne(state, true);
}

} // namespace

BENCHMARK(eightOverOne)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(eightOverOneScrolling)
    ->ArgsProduct({{10000, 1000000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(paintSolidBand)->ArgsProduct({{1000000}, {1, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(paintLinePlot)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

namespace {

// The strokes of one series alone, without the canvas.
void lineGeometry(benchmark::State& state)
{
    const auto plot = scene(static_cast<int>(state.range(0)), 1);
    const chart::PlotMapping mapping =
        chart::linePlotMapping(plot.series[0], plot.xRange, QSizeF(1920, 1080));
    for (auto _ : state) {
        auto strokes = chart::seriesStrokes(*plot.series[0].data, mapping, 1);
        benchmark::DoNotOptimize(strokes.columns.data());
    }
}

} // namespace

BENCHMARK(lineGeometry)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
