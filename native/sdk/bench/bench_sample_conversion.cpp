// The copy-with-conversion that readers run for every sample they deliver.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <opendaq/sample_conversion.h>
#include <vector>

namespace {

constexpr size_t sampleCount = 1'000'000;

template <class In>
void convertToFloat64(benchmark::State& state, daq::SampleType type)
{
    std::vector<In> source(sampleCount);
    for (size_t i = 0; i < sampleCount; ++i)
        source[i] = static_cast<In>(i % 1000);
    std::vector<double> target(sampleCount);
    for (auto _ : state) {
        daq::convertSamples<double>(type, source.data(), target.data(), sampleCount);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sampleCount));
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * sampleCount * (sizeof(In) + sizeof(double))));
}

void Float64ToFloat64(benchmark::State& state)
{
    convertToFloat64<double>(state, daq::SampleType::Float64);
}
void Int16ToFloat64(benchmark::State& state)
{
    convertToFloat64<int16_t>(state, daq::SampleType::Int16);
}
void Int64ToFloat64(benchmark::State& state)
{
    convertToFloat64<int64_t>(state, daq::SampleType::Int64);
}

} // namespace

BENCHMARK(Float64ToFloat64);
BENCHMARK(Int16ToFloat64);
BENCHMARK(Int64ToFloat64);
