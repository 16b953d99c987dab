// The live-data road as the app drives it: fetch_data every 50 ms over many signals of one
// device on a manual clock, beside the SDK multi reader reading the same samples on its own;
// and the catalogue refresh that follows every burst of tree events.
#include "live_road_bench.h"

namespace {

using namespace daq;
using live_road_bench::Bench;
using live_road_bench::folderOf;

// Arguments: channels of 100 signals each.
void GetInstanceSignals(benchmark::State& state)
{
    Bench bench(0, 1000);
    const auto io = folderOf(bench.device, "IO");
    const auto context = bench.instance.getContext();
    for (Int c = 0; c < state.range(0); ++c) {
        auto channel =
            Channel(FunctionBlockType("ai", "AI", ""), context, io, "c" + std::to_string(c));
        io.addItem(channel);
        const auto signals = folderOf(channel, "Sig");
        for (int s = 0; s < 100; ++s) {
            auto signal = Signal(context, signals, "s" + std::to_string(s));
            signal.setDescriptor(
                DataDescriptorBuilder().setName("v").setSampleType(SampleType::Float64).build());
            signal.setDomainSignal(bench.producer.getDomainSignal());
            signals.addItem(signal);
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(get_instance_signals(&bench.context));
    state.counters["signals"] = static_cast<double>(bench.context.signals.count);
    state.counters["per signal"] =
        benchmark::Counter(static_cast<double>(bench.context.signals.count * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(live_road_bench::FetchData)->Name("FetchData")->Apply(live_road_bench::rates);
BENCHMARK(live_road_bench::SdkMultiReader)->Name("SdkMultiReader")->Apply(live_road_bench::rates);
BENCHMARK(GetInstanceSignals)->Arg(3)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
