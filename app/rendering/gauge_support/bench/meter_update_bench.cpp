// What 64 digital-meter cells and 64 LED lights cost at the app's 20 Hz value rate:
// one value per cell per frame, then the repaint of what changed.
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/led_widget.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int cells = 64;

// Qt keeps referring to argc and argv for as long as the application lives, so they are static
// like the application itself. The platform has to be chosen before the constructor runs, and a
// value already set in the environment wins.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "gauge_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The ids must be spelled as in frameValues, since they tie a value to its cell.
gauges::MeterSignals meterSignals()
{
    gauges::MeterSignals list;
    for (int i = 0; i < cells; ++i)
        list.append({QStringLiteral("dev/ai%1").arg(i), {QStringLiteral("AI %1").arg(i), "V"}});
    return list;
}

// The index shifts the phase, so cells differ within a frame. The amplitude of 10 carries the
// values across the upper limit of 8 in both directions.
gauges::SignalValues frameValues(int frame)
{
    gauges::SignalValues values;
    values.reserve(cells);
    for (int i = 0; i < cells; ++i)
        values.append({QStringLiteral("dev/ai%1").arg(i), 10 * std::sin(0.05 * frame + i)});
    return values;
}

// Reports the share of one core that 20 frames a second take, in percent.
void reportCoreShare(benchmark::State& state)
{
    // The inverted rate is time * 2000 / iterations, which is seconds per frame times 20 frames
    // times 100 percent. A frame of 1 ms therefore reports 2.
    state.counters["core_percent_at_20Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 2000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DigitalAndLedFrame(benchmark::State& state)
{
    // Widgets can only be created once the application exists.
    application();
    // Declared before both gauges, so it is destroyed after them.
    gauges::SignalValueStream stream;
    gauges::DigitalMeterOptions meterOptions;
    meterOptions.meterSignals = meterSignals();
    meterOptions.constraints = {1600, 800};
    meterOptions.enableUpperLimit = true;
    meterOptions.upperLimit = 8;
    meterOptions.valueStyle = gauges::monoFont(12, 700);
    meterOptions.nameStyle = gauges::nameFont(12);
    gauges::DigitalMeter meter(&stream, meterOptions);

    gauges::LedWidgetOptions ledOptions;
    ledOptions.meterSignals = meterSignals();
    ledOptions.constraints = {1600, 800};
    ledOptions.enableUpperLimit = true;
    ledOptions.upperLimit = 8;
    ledOptions.resetType = gauges::AlertReset::automatic;
    ledOptions.nameStyle = gauges::nameFont(12);
    gauges::LedWidget leds(&stream, ledOptions, nullptr);

    for (QWidget* widget : {static_cast<QWidget*>(&meter), static_cast<QWidget*>(&leds)}) {
        widget->resize(1600, 800);
        widget->show();
    }
    // Handles the pending show and resize events here, so that they do not count in the first
    // timed frame.
    QApplication::processEvents();

    int frame = 0;
    for (auto _ : state) {
        stream.add(frameValues(frame++));
        // Paints what the values made dirty, as the event loop would.
        meter.repaint();
        leds.repaint();
    }
    reportCoreShare(state);
}
BENCHMARK(BM_DigitalAndLedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
