#pragma once

// The live-data bench that the plug-in's and the bridge's benchmarks share: one device with one
// channel whose value signals share a producer's time domain, on a manual clock; the count of
// every allocation of the process (C and C++); and the SDK multi reader over the same samples,
// the floor of every road above it. Include it from one source per executable: it replaces
// the process's allocation functions.
#include "mossbrine/mossbrine_plugin.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <new>
#include <opendaq/device.h>
#include <opendaq/instance_builder.h>
#include <opendaq/multi_reader.h>
#include <opendaq/signal_producer.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace live_road_bench {

// Every malloc, calloc and realloc of the process (operator new goes through malloc); without
// the sanitizers only.
inline std::atomic<int64_t> cAllocations{0};
// Every operator new.
inline std::atomic<int64_t> cxxAllocations{0};

} // namespace live_road_bench

// The sanitizers bring allocation functions of their own; there only operator new is counted.
// (gcc says so with __SANITIZE_ADDRESS__, clang with __has_feature.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LIVE_ROAD_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LIVE_ROAD_BENCH_SANITIZED 1
#endif
#if !defined(LIVE_ROAD_BENCH_SANITIZED)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);

extern "C" void* malloc(size_t size)
{
    live_road_bench::cAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    live_road_bench::cAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    live_road_bench::cAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
#endif

void* operator new(std::size_t size)
{
    live_road_bench::cxxAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace live_road_bench {

using namespace std::chrono_literals;

constexpr auto pollInterval = 50ms;

inline daq::FolderConfigPtr folderOf(const daq::ComponentPtr& owner, const char* name)
{
    return owner.asPtr<daq::IFolder>().getItem(name).asPtr<daq::IFolderConfig>();
}

// Allocations of a stretch of work, C and C++.
struct AllocationCount
{
    int64_t c = 0;
    int64_t cxx = 0;

    static AllocationCount now() { return {cAllocations.load(), cxxAllocations.load()}; }
    AllocationCount since(const AllocationCount& before) const
    {
        return {c - before.c, cxx - before.cxx};
    }
    AllocationCount& operator+=(const AllocationCount& other)
    {
        c += other.c;
        cxx += other.cxx;
        return *this;
    }
};

// An instance whose one device has one channel, whose signals share a producer's time domain.
struct Bench
{
    explicit Bench(daq::SizeT signalCount, daq::Int sampleRate)
        : instance(daq::InstanceBuilder().build()), device(addDevice()), channel(addChannel()),
          producer(instance.getContext(), folderOf(channel, "Sig"), "time",
                   {.sampleRate = sampleRate})
    {
        const auto signals = folderOf(channel, "Sig");
        signals.addItem(producer.getDomainSignal());
        for (daq::SizeT i = 0; i < signalCount; ++i) {
            auto value = producer.addValueSignal("ai" + std::to_string(i), daq::SampleType::Float64,
                                                 [](uint64_t n) { return double(n % 977); });
            signals.addItem(value);
            values.push_back(value);
        }
        producer.runOn(clock);
        context.instance = static_cast<daq::IInstance*>(instance.addRefAndReturn());
        context.readers_reset_pending = true;
    }
    ~Bench()
    {
        free_context(&context);
        values.clear();
        instance.dispose();
    }

    daq::DevicePtr addDevice()
    {
        const auto folder = folderOf(instance.getRootDevice(), "Dev");
        auto added = daq::Device(instance.getContext(), folder, "dev1");
        folder.addItem(added);
        return added;
    }
    daq::ChannelPtr addChannel()
    {
        const auto io = folderOf(device, "IO");
        auto added =
            daq::Channel(daq::FunctionBlockType("ai", "AI", ""), instance.getContext(), io, "ch0");
        io.addItem(added);
        return added;
    }

    daq::InstancePtr instance;
    daq::DevicePtr device;
    daq::ChannelPtr channel;
    daq::ManualClock clock;
    daq::SignalProducer producer;
    std::vector<daq::SignalPtr> values;
    AppContext context{};
};

inline int64_t deliveredSamples(const SignalDataHashMap& map)
{
    int64_t samples = 0;
    for (size_t i = 0; i < map.count; ++i)
        samples += static_cast<int64_t>(map.items[i].value->value_array.count);
    return samples;
}

// Minor page faults of the process so far: first touches of memory the poll newly mapped.
inline int64_t minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

inline void reportPer(benchmark::State& state, int64_t samples, const AllocationCount& allocations,
                      int64_t faults)
{
    state.counters["samples"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const auto polls = static_cast<double>(state.iterations());
    state.counters["allocs/poll"] = static_cast<double>(allocations.c) / polls;
    state.counters["new/poll"] = static_cast<double>(allocations.cxx) / polls;
    state.counters["faults/poll"] = static_cast<double>(faults) / polls;
}

// Polls before the measured ones: the readers are built, synchronised and every storage grown.
template <typename Poll>
void warmUp(Bench& bench, Poll&& poll)
{
    for (int i = 0; i < 3; ++i) {
        bench.clock.advance(pollInterval);
        poll();
    }
}

// One poll per 50 ms of bench time, the clock moved outside the timing; `poll` gives the
// samples it delivered.
template <typename Poll>
void measurePolls(benchmark::State& state, Bench& bench, Poll&& poll)
{
    int64_t samples = 0;
    int64_t faults = 0;
    AllocationCount allocations;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clock.advance(pollInterval);
        const auto before = AllocationCount::now();
        const auto faultsBefore = minorFaults();
        state.ResumeTiming();
        const int64_t delivered = poll();
        state.PauseTiming();
        allocations += AllocationCount::now().since(before);
        faults += minorFaults() - faultsBefore;
        samples += delivered;
        state.ResumeTiming();
    }
    reportPer(state, samples, allocations, faults);
}

// The plug-in's fetch_data over every signal of a bench; a poll gives the samples it delivered.
class FetchDataPoll
{
public:
    FetchDataPoll(Bench& bench, benchmark::State& state) : m_bench(bench), m_state(state)
    {
        get_instance_signals(&bench.context);
        for (size_t i = 0; i < bench.context.signals.count; ++i)
            m_ids.push_back(const_cast<char*>(F_String_cstr(&bench.context.signals.items[i].id)));
    }

    SignalDataHashMap fetch()
    {
        ArrayOfStrings request{m_ids.size(), m_ids.data()};
        Multi_Reader_Error_List errors{};
        SignalDataHashMap map{};
        bool failed = false;
        if (!fetch_data(&m_bench.context, &request, &failed, &errors, &map) || failed)
            m_state.SkipWithError("fetch_data failed");
        free_multi_reader_error_list(&errors);
        return map;
    }
    int64_t operator()() { return deliveredSamples(fetch()); }

private:
    Bench& m_bench;
    benchmark::State& m_state;
    std::vector<char*> m_ids;
};

// The SDK's own multi reader over the signals of a bench, into storage of its own: the floor of
// fetch_data's cost.
class SdkMultiReaderPoll
{
public:
    SdkMultiReaderPoll(Bench& bench, daq::SizeT perPoll) : m_perPoll(perPoll)
    {
        daq::MultiReaderBuilder builder;
        for (const auto& value : bench.values)
            builder.addSignal(value);
        m_reader = builder.build();
        m_values.assign(bench.values.size(), std::vector<double>(perPoll));
        m_ticks.assign(bench.values.size(), std::vector<int64_t>(perPoll));
        for (size_t i = 0; i < m_values.size(); ++i) {
            m_valuePointers.push_back(m_values[i].data());
            m_tickPointers.push_back(m_ticks[i].data());
        }
        daq::SizeT count = 0;
        m_reader.read(nullptr, &count);
    }

    int64_t operator()()
    {
        daq::SizeT count = std::min(m_perPoll, m_reader.getAvailableCount());
        benchmark::DoNotOptimize(
            m_reader.readWithDomain(m_valuePointers.data(), m_tickPointers.data(), &count));
        return static_cast<int64_t>(count * m_values.size());
    }

private:
    daq::SizeT m_perPoll;
    daq::MultiReaderPtr m_reader;
    std::vector<std::vector<double>> m_values;
    std::vector<std::vector<int64_t>> m_ticks;
    std::vector<void*> m_valuePointers;
    std::vector<void*> m_tickPointers;
};

// The plug-in's fetch_data alone. Arguments: signals, samples per second of each.
inline void FetchData(benchmark::State& state)
{
    Bench bench(static_cast<daq::SizeT>(state.range(0)), state.range(1));
    FetchDataPoll fetch(bench, state);
    warmUp(bench, fetch);
    measurePolls(state, bench, fetch);
}

// The SDK's own multi reader over the same signals and polls: the floor of fetch_data's cost.
inline void SdkMultiReader(benchmark::State& state)
{
    Bench bench(static_cast<daq::SizeT>(state.range(0)), state.range(1));
    SdkMultiReaderPoll read(bench, static_cast<daq::SizeT>(state.range(1) / 20));
    measurePolls(state, bench, read);
}

// 16, 64 and 256 signals at 10 kS/s and 100 kS/s.
inline void rates(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"signals", "rate"});
    for (int64_t signals : {16, 64, 256})
        for (int64_t rate : {10000, 100000})
            benchmark->Args({signals, rate});
    benchmark->Unit(benchmark::kMicrosecond);
}

} // namespace live_road_bench
