// The live road of one poll. WholeRoad: the poll sent through the facade, fetched and packed
// by the engine on the worker thread, its block crossing to the UI thread in the reply and
// delivered on fetchDataStream to a consumer that reads every sample. LiveRoad: the fetch,
// the packing and the views on one thread, without the worker. Beside them, on the same
// bench, the plug-in's fetch_data alone and the SDK multi reader alone.
#include "engine/opendaq.h"
#include "engine/sample_packing.h"
#include "live_road_bench.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string_view>

namespace {

using live_road_bench::Bench;

// The context the next engine takes over in place of a new instance: the bench's.
AppContext* benchContextForTheEngine = nullptr;

// Hands the bench's context over; the bench's own record is left empty, so that only the
// engine's copy owns the instance reference and the readers.
AppContext handOverBenchContext(const char*, const char*, CoreEventCallback, const char*)
{
    AppContext handed{};
    std::swap(handed, *benchContextForTheEngine);
    return handed;
}

// The plug-in linked into this executable, found by name as the bridge finds it in the library.
bridge::native::SymbolLookup linkedPlugin()
{
    static const std::map<std::string_view, void*> functions = {
        {"create_instance", reinterpret_cast<void*>(&handOverBenchContext)},
        {"is_assigned", reinterpret_cast<void*>(&::is_assigned)},
        {"fetch_data", reinterpret_cast<void*>(&::fetch_data)},
        {"free_multi_reader_error_list", reinterpret_cast<void*>(&::free_multi_reader_error_list)},
        {"F_String_cstr", reinterpret_cast<void*>(&::F_String_cstr)},
        {"get_instance_signals", reinterpret_cast<void*>(&::get_instance_signals)},
        {"reset_readers", reinterpret_cast<void*>(&::reset_readers)},
    };
    return [](const char* symbol, QString& reason) -> void* {
        const auto found = functions.find(symbol);
        if (found != functions.end())
            return found->second;
        reason = QStringLiteral("not linked into the benchmark");
        return nullptr;
    };
}

QStringList catalogueIds(Bench& bench)
{
    get_instance_signals(&bench.context);
    QStringList ids;
    for (size_t i = 0; i < bench.context.signals.count; ++i)
        ids.append(QString::fromUtf8(F_String_cstr(&bench.context.signals.items[i].id)));
    return ids;
}

// The CPU time of the calling thread: waiting in the event loop costs none.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QCoreApplication& uiApplication()
{
    static int argc = 1;
    static char name[] = "quorvanem_bridge_bench";
    static char* argv[] = {name, nullptr};
    static auto* application = QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::instance()
                                   : new QCoreApplication(argc, argv);
    return *application;
}

// The least and the greatest value; four chains of comparisons, so that the scan is not held
// up by the latency of each one.
std::pair<double, double> rangeOf(std::span<const double> values)
{
    if (values.empty())
        return {0.0, 0.0};
    std::array<double, 4> least;
    least.fill(values.front());
    std::array<double, 4> greatest = least;
    std::size_t i = 0;
    for (; i + 4 <= values.size(); i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            least[lane] = std::min(least[lane], values[i + lane]);
            greatest[lane] = std::max(greatest[lane], values[i + lane]);
        }
    }
    for (; i < values.size(); ++i) {
        least[0] = std::min(least[0], values[i]);
        greatest[0] = std::max(greatest[0], values[i]);
    }
    return {*std::min_element(least.begin(), least.end()),
            *std::max_element(greatest.begin(), greatest.end())};
}

// A facade whose worker runs an engine over the linked plug-in and the bench's instance; this
// thread is the UI thread. The engine's debounce tick runs on a clock that never moves.
class FacadeOverBench
{
public:
    explicit FacadeOverBench(Bench& bench)
    {
        uiApplication();
        benchContextForTheEngine = &bench.context;
        auto factory = [this](bridge::detail::WorkerLoop& loop, const QString& libraryPath,
                              const QString& documentsPath,
                              const QString& uniqueId) -> std::unique_ptr<bridge::Engine> {
            auto engine = std::make_unique<bridge::OpenDAQ>(
                loop, linkedPlugin(), libraryPath, documentsPath, uniqueId,
                std::make_shared<common::ManualClock>());
            m_context = engine->contextBlock();
            return engine;
        };
        m_facade = std::make_unique<bridge::OpenDAQFlutter>(
            bridge::OpenDAQFlutter::dispatcherSpawner(std::move(factory)));
        m_started = testing_support::runToEnd(
                        m_facade->addNativeLibPath(QStringLiteral("."), QStringLiteral(".")),
                        std::chrono::seconds(30)) &&
                    m_context != nullptr;
    }
    ~FacadeOverBench()
    {
        // The worker and its engine end first; the readers and the instance reference of the
        // handed context go before the bench disposes of its instance.
        m_facade.reset();
        if (m_context != nullptr)
            free_context(m_context);
    }
    FacadeOverBench(const FacadeOverBench&) = delete;
    FacadeOverBench& operator=(const FacadeOverBench&) = delete;

    bool started() const { return m_started; }
    bridge::OpenDAQFlutter& facade() { return *m_facade; }

private:
    std::unique_ptr<bridge::OpenDAQFlutter> m_facade;
    AppContext* m_context = nullptr;
    bool m_started = false;
};

// Arguments: signals, samples per second of each.
void WholeRoad(benchmark::State& state)
{
    Bench bench(static_cast<daq::SizeT>(state.range(0)), state.range(1));
    const QStringList ids = catalogueIds(bench);
    FacadeOverBench road(bench);
    if (!road.started()) {
        state.SkipWithError("the facade did not start");
        return;
    }
    // The consumer reads every value of every signal, as a plot's envelope does: the least
    // and the greatest value of each signal's block.
    int64_t delivered = 0;
    double envelope = 0.0;
    bool published = false;
    std::chrono::nanoseconds consuming{};
    QObject::connect(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream,
                     [&](const bridge::FetchData& fetch) {
                         const auto begun = threadCpuTime();
                         published = true;
                         for (const auto& [id, data] : fetch.data) {
                             const auto [least, greatest] = rangeOf(data.values());
                             envelope += greatest - least;
                             delivered += static_cast<int64_t>(data.values().size());
                         }
                         consuming += threadCpuTime() - begun;
                     });
    std::chrono::nanoseconds uiBusy{};
    int64_t measured = 0;
    const auto poll = [&] {
        const auto begun = threadCpuTime();
        delivered = 0;
        published = false;
        auto task = road.facade().fetchData(ids);
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        uiBusy += threadCpuTime() - begun;
        ++measured;
        if (!published)
            state.SkipWithError("the poll published nothing");
        return delivered;
    };
    live_road_bench::warmUp(bench, poll);
    uiBusy = {};
    consuming = {};
    measured = 0;
    live_road_bench::measurePolls(state, bench, poll);
    benchmark::DoNotOptimize(envelope);
    state.counters["consumer_us/poll"] =
        std::chrono::duration<double, std::micro>(consuming).count() /
        double(std::max<int64_t>(measured, 1));
    state.counters["ui_us/poll"] = std::chrono::duration<double, std::micro>(uiBusy).count() /
                                   double(std::max<int64_t>(measured, 1));
}

// One poll as the facade meets it, on one thread; the samples it delivered.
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
    const QStringList ids = catalogueIds(bench);
    bridge::native::NativeOpenDAQSupportAppBindings bindings(linkedPlugin());
    bridge::detail::FetchSession session;
    const auto poll = [&] {
        return pollOnce(bindings, bench, session, ids, state);
    };
    live_road_bench::warmUp(bench, poll);
    live_road_bench::measurePolls(state, bench, poll);
}

} // namespace

// The CPU column counts every thread of the process: for the whole road the UI thread and the
// worker, for the others whatever their calls set off on the SDK's threads.
BENCHMARK(WholeRoad)->Apply(live_road_bench::rates)->MeasureProcessCPUTime();
BENCHMARK(LiveRoad)->Apply(live_road_bench::rates)->MeasureProcessCPUTime();
BENCHMARK(live_road_bench::FetchData)
    ->Name("FetchData")
    ->Apply(live_road_bench::rates)
    ->MeasureProcessCPUTime();
BENCHMARK(live_road_bench::SdkMultiReader)
    ->Name("SdkMultiReader")
    ->Apply(live_road_bench::rates)
    ->MeasureProcessCPUTime();
