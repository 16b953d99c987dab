// The hub's dispatch of recorder blocks: 256 signals at 100 kS/s in 50 ms
// fetches over one block, so that each 2,000,000-sample pool wraps after 20 s,
// against a plain interleaving copy of the same samples into a ring.

#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvanem/bridge/fetch_data.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

constexpr int kSignals = 256;
constexpr int kSamplesPerFetch = 5'000; // 50 ms at 100 kS/s
constexpr double kDelta = 10.0;         // µs

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "live_data_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string signalId(int i)
{
    return "Dev/IO/AI" + std::to_string(i) + "/Sig/AI" + std::to_string(i);
}

// One fetch of every signal, its times starting at `start`.
bridge::FetchData fetchAt(double start)
{
    bridge::FetchDataWire wire;
    const std::size_t total = std::size_t(kSignals) * kSamplesPerFetch;
    std::shared_ptr<double[]> block(new double[total]);
    for (std::size_t i = 0; i < total; ++i)
        block[i] = double(i % 977) * 0.001;
    for (int s = 0; s < kSignals; ++s) {
        bridge::WireSlice slice;
        slice.offset = std::int64_t(s) * kSamplesPerFetch;
        slice.count = kSamplesPerFetch;
        slice.start = start;
        slice.delta = kDelta;
        wire.slices.emplace_back(QString::fromStdString(signalId(s)), slice);
    }
    wire.buffer = std::make_shared<bridge::WireBuffer>(bridge::WireBuffer{block});
    wire.bufferLength = std::int64_t(total);
    return bridge::FetchDataWireMaterialize::materialize(wire);
}

void BM_DispatchIntoRecorderPools(benchmark::State& state)
{
    application();
    signals_feature::SignalsRepository catalogue;
    signals_feature::PollMerger merger{{}};
    signals_feature::SignalsBloc bloc{{}, catalogue};
    signals_feature::SignalDataRepository hub{merger, catalogue, [] { return true; }, bloc};
    common::InstrumentDataController controller;
    for (int s = 0; s < kSignals; ++s) {
        hub.sendController("rec" + std::to_string(s), &controller);
        auto subscribed = hub.subscribeToSignal(signalId(s), "rec" + std::to_string(s),
                                                common::DataType::recorder, 1'000'000);
        (void)subscribed;
    }
    double start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fetch = fetchAt(start);
        state.ResumeTiming();
        auto dispatched = hub.dispatch(std::move(fetch));
        benchmark::DoNotOptimize(dispatched.isReady());
        start += kSamplesPerFetch * kDelta;
    }
    state.SetItemsProcessed(state.iterations() * kSignals * kSamplesPerFetch);
    hub.stop();
    QCoreApplication::processEvents();
}
// 60 s of data: 1,200 fetches.
BENCHMARK(BM_DispatchIntoRecorderPools)->Iterations(1200)->Unit(benchmark::kMillisecond);

void BM_PlainInterleavingCopy(benchmark::State& state)
{
    std::vector<std::vector<double>> rings(kSignals, std::vector<double>(4'000'000));
    std::vector<std::size_t> at(kSignals, 0);
    double start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fetch = fetchAt(start);
        state.ResumeTiming();
        for (int s = 0; s < kSignals; ++s) {
            const auto* data = fetch.data.find(QString::fromStdString(signalId(s)));
            const auto values = data->values();
            auto& ring = rings[s];
            for (std::size_t i = 0; i < values.size(); ++i) {
                ring[at[s]] = data->start() + double(i) * data->delta();
                ring[at[s] + 1] = values[i];
                at[s] = at[s] + 2 == ring.size() ? 0 : at[s] + 2;
            }
        }
        benchmark::ClobberMemory();
        start += kSamplesPerFetch * kDelta;
    }
    state.SetItemsProcessed(state.iterations() * kSignals * kSamplesPerFetch);
}
BENCHMARK(BM_PlainInterleavingCopy)->Iterations(1200)->Unit(benchmark::kMillisecond);

} // namespace
