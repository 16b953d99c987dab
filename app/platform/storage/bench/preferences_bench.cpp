// One key written into a 4 MB store: what the UI thread pays (the in-memory
// change) against the background writer's encoding and atomic file write. The
// counter "ui_share" gives the ratio, measured in the same run.

#include "quorvane/platform/preferences_store.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void fillTo4MB(platform::PreferencesStore& store)
{
    const QString value(1000, QChar('v'));
    for (int i = 0; i < 4000; ++i)
        store.setString(QString("data_grid_/_S_%1").arg(i), value);
    store.flush();
}

void BM_OneKeyInto4MBStore(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::PreferencesStore store(dir.filePath("preferences.json"));
    fillTo4MB(store);
    double uiSeconds = 0;
    double writerSeconds = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store.setInt("walkthrough", ++i);
        const auto changed = std::chrono::steady_clock::now();
        store.flush();
        const auto written = std::chrono::steady_clock::now();
        uiSeconds += std::chrono::duration<double>(changed - start).count();
        writerSeconds += std::chrono::duration<double>(written - changed).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ui_us"] = uiSeconds / n * 1e6;
    state.counters["write_us"] = writerSeconds / n * 1e6;
    state.counters["ui_share"] = writerSeconds > 0 ? uiSeconds / writerSeconds : 0;
}
BENCHMARK(BM_OneKeyInto4MBStore)->Unit(benchmark::kMillisecond);

} // namespace
