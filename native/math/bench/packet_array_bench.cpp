// Cost of packet_array_add_packet per added sample for 50 ms blocks in the steady state, next to
// a plain pass that copies the block once and reads each value once.
#include "quorvanem/math/quorvanem_math.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Counts the C heap allocations of everything in the process, the library included.
namespace {
std::atomic<uint64_t> g_allocations{0};
}
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

constexpr double blockMicros = 50'000;
constexpr int32_t second = 1'000'000;

using Widths = std::array<int32_t, QUORVANEM_MATH_WINDOW_COUNT>;

Widths windowsFor(int windowCount, int32_t largest)
{
    Widths widths;
    widths.fill(-1);
    if (windowCount == 1) {
        widths[0] = largest;
    } else {
        widths = {1 * second,  2 * second,  5 * second, 10 * second,
                  20 * second, 30 * second, 60 * second};
    }
    return widths;
}

// One 50 ms block of a sine at the given rate; shift() moves it to the next 50 ms.
class Signal
{
public:
    explicit Signal(int64_t rate) : m_samples(static_cast<size_t>(rate / 20))
    {
        m_block.resize(2 * m_samples);
        const double step = 1e6 / double(rate);
        for (size_t i = 0; i < m_samples; ++i) {
            m_block[2 * i] = double(i) * step;
            m_block[2 * i + 1] = std::sin(double(i) * 0.01) * 10.0;
        }
    }

    void shift()
    {
        for (size_t i = 0; i < m_samples; ++i) {
            m_block[2 * i] += blockMicros;
        }
    }

    const double* data() const { return m_block.data(); }
    uint64_t doubles() const { return m_block.size(); }
    size_t samples() const { return m_samples; }

private:
    size_t m_samples;
    std::vector<double> m_block;
};

template <typename Body>
void runTimed(benchmark::State& state, Signal& signal, Body&& body)
{
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t allocationsBefore = g_allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        allocations += g_allocations.load(std::memory_order_relaxed) - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        signal.shift();
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(signal.samples()), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["allocs/add"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

// Arguments: samples per second, number of windows, largest window in seconds. The array with
// the largest window (or the ring) filled.
Packet_Array warmedUp(const benchmark::State& state, Signal& signal)
{
    const Widths widths = windowsFor(int(state.range(1)), int32_t(state.range(2)) * second);
    Packet_Array array = packet_array_init(widths.data());
    const int64_t warmup = state.range(2) * 20 + 20;
    for (int64_t i = 0; i < warmup; ++i) {
        packet_array_add_packet(&array, signal.data(), signal.doubles());
        signal.shift();
    }
    return array;
}

void BM_PacketArrayAddPacket(benchmark::State& state)
{
    Signal signal(state.range(0));
    Packet_Array array = warmedUp(state, signal);
    runTimed(state, signal,
             [&] { packet_array_add_packet(&array, signal.data(), signal.doubles()); });
    state.counters["packets"] = double(packet_array_length(&array));
    benchmark::DoNotOptimize(array.stats[0]);
    packet_array_free(&array);
}

// The floor: copy the block once and read each value once.
void plainPass(const Signal& signal, std::vector<double>& copy)
{
    std::memcpy(copy.data(), signal.data(), signal.doubles() * sizeof(double));
    double sum = 0;
    double low = copy[1];
    double high = copy[1];
    for (size_t i = 1; i < copy.size(); i += 2) {
        sum += copy[i];
        low = std::min(low, copy[i]);
        high = std::max(high, copy[i]);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(low);
    benchmark::DoNotOptimize(high);
}

void BM_PlainPass(benchmark::State& state)
{
    Signal signal(state.range(0));
    std::vector<double> copy(signal.doubles());
    runTimed(state, signal, [&] { plainPass(signal, copy); });
}

// Both in one run, block by block on the same samples, so that the machine's load hits them
// alike: "ratio" is the addition's time over the plain pass's.
void BM_AddPacketOverPlainPass(benchmark::State& state)
{
    Signal signal(state.range(0));
    Packet_Array array = warmedUp(state, signal);
    std::vector<double> copy(signal.doubles());
    double addSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        packet_array_add_packet(&array, signal.data(), signal.doubles());
        const auto added = std::chrono::steady_clock::now();
        plainPass(signal, copy);
        const auto end = std::chrono::steady_clock::now();
        addSeconds += std::chrono::duration<double>(added - start).count();
        plainSeconds += std::chrono::duration<double>(end - added).count();
        state.SetIterationTime(std::chrono::duration<double>(added - start).count());
        signal.shift();
    }
    state.counters["ratio"] = plainSeconds > 0 ? addSeconds / plainSeconds : 0;
    state.counters["ns/sample"] =
        benchmark::Counter(double(signal.samples()), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(array.stats[0]);
    packet_array_free(&array);
}

void rates(benchmark::internal::Benchmark* b)
{
    for (int64_t rate : {1'000, 100'000, 1'000'000}) {
        b->Args({rate, 1, 1});
        b->Args({rate, 1, 60});
        b->Args({rate, 7, 60});
    }
}

BENCHMARK(BM_PacketArrayAddPacket)
    ->Apply(rates)
    ->ArgNames({"rate", "windows", "largest_s"})
    ->UseManualTime();
BENCHMARK(BM_PlainPass)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->ArgName("rate")->UseManualTime();

} // namespace
BENCHMARK(BM_AddPacketOverPlainPass)
    ->Args({100'000, 7, 60})
    ->ArgNames({"rate", "windows", "largest_s"})
    ->UseManualTime();
