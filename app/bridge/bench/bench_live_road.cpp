// The live road of one poll. WholeRoad: the poll sent through the facade, fetched and packed
// by the engine on the worker thread, its block crossing to the UI thread in the reply and
// delivered on fetchDataStream to a consumer that reads every sample. LiveRoad: the fetch,
// the packing and the views on one thread, without the worker. Beside them, on the same
// bench, the plug-in's fetch_data alone and the SDK multi reader alone. RoadBesideBaselines
// times all of them poll by poll in one loop, with the road of two passes (fetch_data, then a
// copy into the block) that reading in place replaced, and gives the ratios as counters.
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
#include <functional>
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

// How the worker reads a group's samples: into the block it publishes, or into the plug-in's
// map and from there, in a second pass, into the block (the road of a library without
// fetch_data_in_place).
enum class Reading
{
    inPlace,
    twoPass,
};

// The plug-in linked into this executable, found by name as the bridge finds it in the library.
bridge::native::SymbolLookup linkedPlugin(Reading reading = Reading::inPlace)
{
    static const std::map<std::string_view, void*> functions = {
        {"create_instance", reinterpret_cast<void*>(&handOverBenchContext)},
        {"is_assigned", reinterpret_cast<void*>(&::is_assigned)},
        {"fetch_data", reinterpret_cast<void*>(&::fetch_data)},
        {"fetch_data_in_place", reinterpret_cast<void*>(&::fetch_data_in_place)},
        {"free_multi_reader_error_list", reinterpret_cast<void*>(&::free_multi_reader_error_list)},
        {"F_String_cstr", reinterpret_cast<void*>(&::F_String_cstr)},
        {"get_instance_signals", reinterpret_cast<void*>(&::get_instance_signals)},
        {"reset_readers", reinterpret_cast<void*>(&::reset_readers)},
    };
    return [reading](const char* symbol, QString& reason) -> void* {
        const auto found = functions.find(symbol);
        if (found != functions.end() &&
            (reading == Reading::inPlace || found->first != "fetch_data_in_place"))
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
    explicit FacadeOverBench(Bench& bench, Reading reading = Reading::inPlace)
    {
        uiApplication();
        benchContextForTheEngine = &bench.context;
        auto factory = [this, reading](bridge::detail::WorkerLoop& loop, const QString& libraryPath,
                                       const QString& documentsPath,
                                       const QString& uniqueId) -> std::unique_ptr<bridge::Engine> {
            auto engine = std::make_unique<bridge::OpenDAQ>(
                loop, linkedPlugin(reading), libraryPath, documentsPath, uniqueId,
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

// The whole road of one bench: each poll sent through the facade and waited for on this
// thread, the published block read by a consumer that looks at every value, as a plot's
// envelope does (the least and the greatest value of each signal's block).
class RoadPoll
{
public:
    RoadPoll(Bench& bench, benchmark::State& state, Reading reading = Reading::inPlace)
        : m_ids(catalogueIds(bench)), m_road(bench, reading), m_state(state)
    {
        if (!m_road.started()) {
            state.SkipWithError("the facade did not start");
            return;
        }
        QObject::connect(&m_road.facade(), &bridge::OpenDAQFlutter::fetchDataStream,
                         [this](const bridge::FetchData& fetch) { consume(fetch); });
    }

    bool started() const { return m_road.started(); }

    int64_t operator()()
    {
        const auto begun = threadCpuTime();
        m_delivered = 0;
        m_published = false;
        auto task = m_road.facade().fetchData(m_ids);
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        uiBusy += threadCpuTime() - begun;
        ++measured;
        if (!m_published)
            m_state.SkipWithError("the poll published nothing");
        return m_delivered;
    }

    void restartCounts()
    {
        uiBusy = {};
        consuming = {};
        measured = 0;
    }

    std::chrono::nanoseconds uiBusy{};
    std::chrono::nanoseconds consuming{};
    int64_t measured = 0;

private:
    void consume(const bridge::FetchData& fetch)
    {
        const auto begun = threadCpuTime();
        m_published = true;
        for (const auto& [id, data] : fetch.data) {
            const auto [least, greatest] = rangeOf(data.values());
            m_envelope += greatest - least;
            m_delivered += static_cast<int64_t>(data.values().size());
        }
        benchmark::DoNotOptimize(m_envelope);
        consuming += threadCpuTime() - begun;
    }

    QStringList m_ids;
    FacadeOverBench m_road;
    benchmark::State& m_state;
    int64_t m_delivered = 0;
    double m_envelope = 0.0;
    bool m_published = false;
};

// Arguments: signals, samples per second of each.
void WholeRoad(benchmark::State& state)
{
    Bench bench(static_cast<daq::SizeT>(state.range(0)), state.range(1));
    RoadPoll poll(bench, state);
    if (!poll.started())
        return;
    live_road_bench::warmUp(bench, poll);
    poll.restartCounts();
    live_road_bench::measurePolls(state, bench, poll);
    const double polls = double(std::max<int64_t>(poll.measured, 1));
    state.counters["consumer_us/poll"] =
        std::chrono::duration<double, std::micro>(poll.consuming).count() / polls;
    state.counters["ui_us/poll"] =
        std::chrono::duration<double, std::micro>(poll.uiBusy).count() / polls;
}

// The CPU time of the whole process: the road's work runs on the UI thread and the worker.
std::chrono::nanoseconds processCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Every figure beside its baseline, poll by poll in one loop over benches of their own that
// get the same samples: the whole road (read in place), the road of two passes it replaced,
// fetch_data alone and the SDK multi reader alone; the ratios as counters.
// Arguments: signals, samples per second of each.
void RoadBesideBaselines(benchmark::State& state)
{
    const auto signalCount = static_cast<daq::SizeT>(state.range(0));
    const auto rate = state.range(1);
    Bench forFetch(signalCount, rate);
    Bench forRoad(signalCount, rate);
    Bench forTwoPass(signalCount, rate);
    Bench forReader(signalCount, rate);
    live_road_bench::FetchDataPoll fetch(forFetch, state);
    RoadPoll road(forRoad, state, Reading::inPlace);
    RoadPoll twoPass(forTwoPass, state, Reading::twoPass);
    live_road_bench::SdkMultiReaderPoll reader(forReader, static_cast<daq::SizeT>(rate / 20));
    if (!road.started() || !twoPass.started())
        return;
    live_road_bench::warmUp(forFetch, fetch);
    live_road_bench::warmUp(forRoad, road);
    live_road_bench::warmUp(forTwoPass, twoPass);
    live_road_bench::warmUp(forReader, reader);

    struct Figure
    {
        Bench& bench;
        std::function<int64_t()> poll;
        std::chrono::nanoseconds spent{};
        int64_t samples = 0;
    };
    std::array<Figure, 4> figures{Figure{forFetch,
                                         [&] {
                                             return fetch();
                                         }},
                                  Figure{forRoad,
                                         [&] {
                                             return road();
                                         }},
                                  Figure{forTwoPass,
                                         [&] {
                                             return twoPass();
                                         }},
                                  Figure{forReader, [&] {
                                             return reader();
                                         }}};
    for (auto _ : state) {
        for (auto& figure : figures) {
            state.PauseTiming();
            figure.bench.clock.advance(live_road_bench::pollInterval);
            state.ResumeTiming();
            const auto begun = processCpuTime();
            figure.samples += figure.poll();
            figure.spent += processCpuTime() - begun;
        }
    }
    const double polls = double(std::max<int64_t>(state.iterations(), 1));
    const auto perPoll = [&](const Figure& figure) {
        return std::chrono::duration<double, std::micro>(figure.spent).count() / polls;
    };
    const auto ratio = [](double a, double b) {
        return b > 0 ? a / b : 0.0;
    };
    const double fetchUs = perPoll(figures[0]);
    const double roadUs = perPoll(figures[1]);
    const double twoPassUs = perPoll(figures[2]);
    const double readerUs = perPoll(figures[3]);
    state.counters["fetch_data_us"] = fetchUs;
    state.counters["road_us"] = roadUs;
    state.counters["two_pass_road_us"] = twoPassUs;
    state.counters["multi_reader_us"] = readerUs;
    state.counters["road_over_fetch_data"] = ratio(roadUs, fetchUs);
    state.counters["two_pass_road_over_fetch_data"] = ratio(twoPassUs, fetchUs);
    state.counters["fetch_data_over_multi_reader"] = ratio(fetchUs, readerUs);
    // Every figure must have carried the same samples, or the ratios compare unlike work.
    for (const auto& figure : figures)
        if (figure.samples != figures[0].samples)
            state.SkipWithError("the figures delivered different sample counts");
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
BENCHMARK(RoadBesideBaselines)->Apply(live_road_bench::rates)->MeasureProcessCPUTime();
BENCHMARK(LiveRoad)->Apply(live_road_bench::rates)->MeasureProcessCPUTime();
BENCHMARK(live_road_bench::FetchData)
    ->Name("FetchData")
    ->Apply(live_road_bench::rates)
    ->MeasureProcessCPUTime();
BENCHMARK(live_road_bench::SdkMultiReader)
    ->Name("SdkMultiReader")
    ->Apply(live_road_bench::rates)
    ->MeasureProcessCPUTime();
