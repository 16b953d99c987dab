// The hub's dispatch of recorder blocks: 256 signals at 100 kS/s in 50 ms
// fetches over one block, so that each 2,000,000-sample pool wraps after 20 s,
// against a plain interleaving copy of the same samples into a ring; and one
// statistics worker's "add" with all five statistics on 1 s and 10 s windows
// against a plain pass over the samples those windows hold.

#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvanem/bridge/fetch_data.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <qcoro/qcorotask.h>
#include <unistd.h>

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

// Resident memory of the process, in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

// Runs the event loop until `task` ends.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto waiter = storeResult(std::move(task), result);
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

void await(QCoro::Task<> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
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
    const double residentBefore = residentBytes();
    for (int s = 0; s < kSignals; ++s) {
        hub.sendController("rec" + std::to_string(s), &controller);
        await(hub.subscribeToSignal(signalId(s), "rec" + std::to_string(s),
                                    common::DataType::recorder, 1'000'000));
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
    // Every pool has wrapped, so every page of it is resident.
    state.counters["pool_MB_per_signal"] =
        double(hub.record(signalId(0))->pool->capacity()) * sizeof(double) / 1e6;
    state.counters["resident_MB_per_signal"] = (residentBytes() - residentBefore) / kSignals / 1e6;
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

// The worker's rounds: 50 ms blocks at 100 kS/s; every iteration is one block.
constexpr std::int64_t kShortWindow = 1'000'000;
constexpr std::int64_t kLongWindow = 10'000'000;

struct Round
{
    std::vector<double> values;
    double start = 0;
};

// The next round's block, made outside the timing.
Round nextRound(benchmark::State& state, int& round)
{
    state.PauseTiming();
    Round next;
    next.values.resize(kSamplesPerFetch);
    for (int i = 0; i < kSamplesPerFetch; ++i)
        next.values[i] = std::sin(0.001 * double(round * kSamplesPerFetch + i));
    next.start = double(round) * kSamplesPerFetch * kDelta;
    ++round;
    state.ResumeTiming();
    return next;
}

void BM_WorkerAddWithFiveStatisticsOnTwoWindows(benchmark::State& state)
{
    application();
    auto worker = await(signals_feature::SignalWorker::spawn());
    for (const auto window : {kShortWindow, kLongWindow}) {
        for (const auto type : {common::DataType::act, common::DataType::min, common::DataType::max,
                                common::DataType::avg, common::DataType::rms}) {
            const signals_feature::WorkerCommand listener = signals_feature::AddNewListenerCommand{
                std::string(common::dataTypeName(type)) + std::to_string(window), type, window};
            await(worker->sendData(listener));
        }
    }
    int round = 0;
    for (auto _ : state) {
        auto [values, start] = nextRound(state, round);
        signals_feature::WorkerCommand add = signals_feature::AddCommand{
            common::SignalBatch::linear(std::move(values), start, kDelta)};
        const auto reply = await(worker->sendData(std::move(add)));
        benchmark::DoNotOptimize(reply.size());
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerFetch);
    worker->close();
}
// 60 s of blocks.
BENCHMARK(BM_WorkerAddWithFiveStatisticsOnTwoWindows)
    ->Iterations(1200)
    ->Unit(benchmark::kMicrosecond);

// The same rounds without the worker: interleave the block into a plain ring of
// the worker's size and pass once over each window's samples for min, max,
// sum and sum of squares.
void BM_PlainPassOverTheWindows(benchmark::State& state)
{
    constexpr std::size_t kRingSamples = 524'288;
    std::vector<double> ring(2 * kRingSamples);
    std::size_t kept = 0, next = 0;
    int round = 0;
    for (auto _ : state) {
        const auto [values, start] = nextRound(state, round);
        for (int i = 0; i < kSamplesPerFetch; ++i) {
            ring[2 * next] = start + double(i) * kDelta;
            ring[2 * next + 1] = values[i];
            next = (next + 1) % kRingSamples;
            kept = std::min(kept + 1, kRingSamples);
        }
        const double newest = start + double(kSamplesPerFetch - 1) * kDelta;
        double result = 0;
        for (const auto window : {kShortWindow, kLongWindow}) {
            double low = INFINITY, high = -INFINITY, sum = 0, squares = 0;
            std::size_t count = 0;
            // Newest first, in the ring's two runs, up to the window's start.
            auto pass = [&](std::size_t from, std::size_t to) {
                for (std::size_t at = from; at-- > to;) {
                    if (ring[2 * at] < newest - double(window))
                        return false;
                    const double v = ring[2 * at + 1];
                    low = std::fmin(low, v);
                    high = std::fmax(high, v);
                    sum += v;
                    squares += v * v;
                    ++count;
                }
                return true;
            };
            if (pass(next, 0) && kept == kRingSamples)
                pass(kRingSamples, next);
            result += low + high + sum / double(count) + std::sqrt(squares / double(count));
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerFetch);
}
BENCHMARK(BM_PlainPassOverTheWindows)->Iterations(1200)->Unit(benchmark::kMicrosecond);

} // namespace
