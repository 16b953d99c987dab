// The whole live road of one poll: the bench's new samples through the plug-in's fetch_data,
// packed by the bridge into one block with its slices, the block handed over as the reply
// would hand it, and the views made of it on the UI side. Beside it, on the same bench, the
// plug-in's fetch_data alone and the SDK multi reader alone.
#include "engine/sample_packing.h"
#include "live_road_bench.h"
#include "quorvanem/bridge/fetch_data.h"

#include <cstring>
#include <map>
#include <string_view>

namespace {

using live_road_bench::Bench;

// The plug-in linked into this executable, found by name as the bridge finds it in the library.
bridge::native::SymbolLookup linkedPlugin()
{
    static const std::map<std::string_view, void*> functions = {
        {"fetch_data", reinterpret_cast<void*>(&::fetch_data)},
        {"free_multi_reader_error_list", reinterpret_cast<void*>(&::free_multi_reader_error_list)},
        {"F_String_cstr", reinterpret_cast<void*>(&::F_String_cstr)},
    };
    return [](const char* symbol, QString& reason) -> void* {
        const auto found = functions.find(symbol);
        if (found != functions.end())
            return found->second;
        reason = QStringLiteral("not linked into the benchmark");
        return nullptr;
    };
}

// One poll as the facade meets it; the samples it delivered.
int64_t pollOnce(bridge::native::NativeOpenDAQSupportAppBindings& bindings, Bench& bench,
                 bridge::detail::FetchSession& session, const QStringList& ids,
                 benchmark::State& state)
{
    QVariant reply = bridge::detail::fetchSamples(bindings, &bench.context, session, ids).value();
    const auto* wire = static_cast<const bridge::FetchDataWire*>(reply.constData());
    if (wire == nullptr || reply.metaType() != QMetaType::fromType<bridge::FetchDataWire>() ||
        wire->hasError) {
        state.SkipWithError("the fetch failed");
        return 0;
    }
    const auto fetch = bridge::FetchDataWireMaterialize::materialize(*wire);
    int64_t samples = 0;
    for (const auto& [id, data] : fetch.data) {
        benchmark::DoNotOptimize(data.values().data());
        samples += static_cast<int64_t>(data.values().size());
    }
    return samples;
}

// Arguments: signals, samples per second of each.
void LiveRoad(benchmark::State& state)
{
    Bench bench(static_cast<daq::SizeT>(state.range(0)), state.range(1));
    get_instance_signals(&bench.context);
    QStringList ids;
    for (size_t i = 0; i < bench.context.signals.count; ++i)
        ids.append(QString::fromUtf8(F_String_cstr(&bench.context.signals.items[i].id)));
    bridge::native::NativeOpenDAQSupportAppBindings bindings(linkedPlugin());
    bridge::detail::FetchSession session;
    const auto poll = [&] {
        return pollOnce(bindings, bench, session, ids, state);
    };
    live_road_bench::warmUp(bench, poll);
    live_road_bench::measurePolls(state, bench, poll);
}

} // namespace

BENCHMARK(LiveRoad)->Apply(live_road_bench::rates);
BENCHMARK(live_road_bench::FetchData)->Name("FetchData")->Apply(live_road_bench::rates);
BENCHMARK(live_road_bench::SdkMultiReader)->Name("SdkMultiReader")->Apply(live_road_bench::rates);
