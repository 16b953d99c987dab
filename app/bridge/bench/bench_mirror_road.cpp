// The engine's own readings over the real plug-in, the binding layer and a generated bench on
// its manual clock: the signal catalogue against reading the catalogue's texts alone, the
// component mirror's rebuilds, and bursts of core events raised by real SDK changes until the
// mirror has settled (shortened timers, flushes and warm-ups included). The bench is read once
// per process, so every size is a device of its own, connected alone while it is measured.
#include "../tests/loaded_plugin.h"
#include "engine/opendaq.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <quorvanem/common/utf8.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// One row describes a device twice over: benchText writes it into the bench file and Road::use
// dials its port, so each row needs a port and serial number of its own.
struct BenchDevice
{
    const char* serial;
    int port;
    int channels;
};

// One catalogued signal a channel (its time signal is not listed): 300, 1,000 and 4,000.
constexpr BenchDevice catalogueDevices[] = {
    {"QV-S0300", 7460, 300}, {"QV-S1000", 7461, 1000}, {"QV-S4000", 7462, 4000}};
// About 1,250, 2,500 and 5,000 components in the mirror: seven a channel, thirteen besides.
constexpr BenchDevice treeDevices[] = {
    {"QV-T1250", 7463, 177}, {"QV-T2500", 7464, 355}, {"QV-T5000", 7465, 712}};

// Writes all six devices into a single document, because nothing added after the process has read
// the bench would be seen.
QByteArray benchText()
{
    QJsonArray devices;
    const auto add = [&devices](const BenchDevice& device) {
        QJsonArray channels;
        // The ids run from AI0 to AI(channels - 1). MirrorEventBurst builds its channel paths from
        // the same pattern, so a change here has to be made there too.
        for (int index = 0; index < device.channels; ++index)
            channels.append(QJsonObject{
                {"id", QStringLiteral("AI%1").arg(index)}, {"kind", "AI"}, {"sampleRate", 10}});
        devices.append(QJsonObject{{"serialNumber", device.serial},
                                   {"name", QStringLiteral("Bench %1").arg(device.serial)},
                                   {"model", "Quenby"},
                                   {"manufacturer", "Quorvane"},
                                   {"ipv4", "127.0.0.1"},
                                   {"port", device.port},
                                   {"clientLimit", 8},
                                   {"channels", channels},
                                   {"functionBlockTypes", QJsonArray{"RefFBModuleStatistics"}}});
    };
    for (const auto& device : catalogueDevices)
        add(device);
    for (const auto& device : treeDevices)
        add(device);
    return QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Compact);
}

// Looks an export up by its bare name, so the caller's Function type is the only statement of its
// signature. Callers test the pointer for null before the first call.
template <typename Function>
Function plugin(const char* name)
{
    return bridge_test::loadedPluginFunction<Function>(name);
}

// One started facade for the process, and the one bench device it has connected.
class Road
{
public:
    static Road& get()
    {
        // Allocated once and not deleted, so neither the facade nor its worker is torn down while
        // the process's static objects are being destroyed.
        static Road* road = new Road();
        return *road;
    }

    bool started() const { return m_started; }
    // Dereferences the pointer unchecked, so started() must have returned true first. The
    // benchmarks call this only inside work passed to onWorker, which keeps their use of the
    // engine on its own thread.
    bridge::OpenDAQ& engine() { return *m_engine.load(); }

    void onWorker(const std::function<void()>& work)
    {
        // The blocking connection returns only after the work has run on the engine's thread,
        // which is why callers may capture locals by reference and read them afterwards. Calling
        // it from that thread itself would deadlock.
        QMetaObject::invokeMethod(m_engine.load(), work, Qt::BlockingQueuedConnection);
    }

    // The device's global id, connected alone; empty when it failed.
    QString use(const BenchDevice& device)
    {
        const QString address = QStringLiteral("daq.nd://127.0.0.1:%1").arg(device.port);
        // Asking again for the connected device costs nothing: MirrorEventBurst calls use a second
        // time, after ready, just to get the id.
        if (address == m_address)
            return m_deviceId;
        // The previous device goes first, so that its signals and components do not count towards
        // the next size. Clearing the id matters as well: connect leaves it untouched on failure,
        // and the check below takes an empty id for a failed connection.
        if (!m_address.isEmpty()) {
            (void)testing_support::runToEnd(disconnect(m_deviceId), std::chrono::minutes(2));
            m_address.clear();
            m_deviceId.clear();
        }
        if (!testing_support::runToEnd(connect(address), std::chrono::minutes(2)) ||
            m_deviceId.isEmpty())
            return {};
        // Recorded only after success, so a failed attempt is tried again by the next call instead
        // of being answered from the cache.
        m_address = address;
        // Connecting sets off mirror work of its own; waiting here keeps it out of the first timed
        // pass.
        settle();
        return m_deviceId;
    }

    // Until the mirror has run all that its last core events set off.
    void settle()
    {
        // Asks on the worker and then sleeps on this thread, so that between two questions the
        // worker's event loop is free to run the timers and warm-ups being waited for. Where the
        // wait is timed, the pause of 100 microseconds and one hand-over are about the most it
        // adds.
        for (;;) {
            bool settled = false;
            onWorker([&] { settled = engine().mirrorSettled(); });
            if (settled)
                return;
            QThread::usleep(100);
        }
    }

private:
    Road()
    {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
        // outlast this constructor.
        static int argc = 1;
        static char name[] = "quorvanem_bridge_mirror_bench";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
        // The file and the environment variables have to be in place before the facade starts the
        // engine, since the bench is read only once. If the file cannot be opened, m_started stays
        // false, and ready then skips every benchmark.
        const QString benchFile = m_folder.filePath(QStringLiteral("bench.json"));
        QFile file(benchFile);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(benchText());
        file.close();
        ::setenv("QUORVANEM_BENCH", benchFile.toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_FOLDER", m_folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        const QString documents = m_folder.filePath(QStringLiteral("documents"));
        std::filesystem::create_directories(documents.toStdString());
        bridge::EngineOptions options;
        // No other reference to this clock is kept, so nothing here moves it forward; the short
        // mirror delay below is what keeps the bursts from waiting long.
        options.clock = std::make_shared<common::ManualClock>();
        options.mirrorDelay = std::chrono::milliseconds(1);
        options.onStarted = [this](bridge::OpenDAQ& engine) {
            m_engine = &engine;
        };
        m_facade = std::make_unique<bridge::OpenDAQFlutter>(
            bridge::OpenDAQFlutter::dispatcherSpawner(bridge::openDAQEngineFactory(options)));
        m_started = testing_support::runToEnd(
            start(QCoreApplication::applicationDirPath(), documents), std::chrono::minutes(1));
        // A finished start is not enough: without the pointer from onStarted, engine() and
        // onWorker would work on null.
        m_started = m_started && m_engine.load() != nullptr;
    }

    // The coroutines take their strings by value, so that the copies live in the coroutine frame
    // across co_await; a reference could outlive the caller's temporary.
    QCoro::Task<> start(QString libraryPath, QString documents)
    {
        co_await m_facade->addNativeLibPath(libraryPath, documents);
    }

    QCoro::Task<> connect(QString address)
    {
        const auto result = co_await m_facade->connect(address, bridge::ClientType::control, false);
        // Any other outcome, a success without devices or a device without an id leaves m_deviceId
        // empty, which use reports as a failure. With several devices the last in the list is
        // taken.
        if (const auto* success = std::get_if<bridge::ConnectionSuccess>(&result);
            success && !success->devices.isEmpty())
            m_deviceId = success->devices.back()->id.value_or(QString());
    }

    QCoro::Task<> disconnect(QString deviceId) { co_await m_facade->disconnect(deviceId, false); }

    QTemporaryDir m_folder;
    std::unique_ptr<bridge::OpenDAQFlutter> m_facade;
    // Written by the engine's start callback and read from both the benchmark thread and the
    // worker, hence atomic.
    std::atomic<bridge::OpenDAQ*> m_engine{nullptr};
    bool m_started = false;
    // Empty means that no device is connected; otherwise m_deviceId belongs to this address.
    QString m_address;
    QString m_deviceId;
};

// Time spent on the worker, read there, so that the hand-over to it is not measured.
template <typename Work>
void timeOnWorker(benchmark::State& state, Road& road, Work&& work)
{
    // Filled in on the worker and read here, which is sound only because onWorker blocks until the
    // work is done.
    Clock::duration spent{};
    road.onWorker([&] {
        const auto begun = Clock::now();
        work();
        spent = Clock::now() - begun;
    });
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
}

void perItem(benchmark::State& state, const char* name, double items)
{
    state.counters[name] = items;
    // The rate multiplies the items of one pass by the iterations and divides by the measured
    // time; inverting it gives time per item. For example, 300 signals over 10 passes in 0.03 s
    // make 100,000 a second, shown as 10 microseconds per signal.
    state.counters[std::string("per ") + name] = benchmark::Counter(
        items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool ready(benchmark::State& state, Road& road, const BenchDevice& device)
{
    // Must come before use, which needs the facade that a failed start may not have created.
    if (!road.started()) {
        state.SkipWithError("the facade did not start");
        return false;
    }
    if (road.use(device).isEmpty()) {
        state.SkipWithError("the bench device did not connect");
        return false;
    }
    return true;
}

// ---- The signal catalogue

void GetSignals(benchmark::State& state)
{
    auto& road = Road::get();
    if (!ready(state, road, catalogueDevices[state.range(0)]))
        return;
    qsizetype signalCount = 0;
    for (auto _ : state) {
        timeOnWorker(state, road, [&] {
            const auto result = road.engine().getSignals();
            // Unpacking the reply into a typed list is part of the timed work, as a caller has to
            // do it too.
            const auto list = result.value().value<bridge::SignalInfoList>();
            signalCount = list.size();
            benchmark::DoNotOptimize(list.constData());
        });
    }
    perItem(state, "signals", double(signalCount));
}

// What getSignals cannot do without: decoding every text of every native record.
void CatalogueTexts(benchmark::State& state)
{
    auto& road = Road::get();
    if (!ready(state, road, catalogueDevices[state.range(0)]))
        return;
    using Cstr = const char* (*)(F_String*);
    // Looked up once, outside the loop, so that only the decoding is timed.
    const auto cstr = plugin<Cstr>("F_String_cstr");
    if (cstr == nullptr) {
        state.SkipWithError("the plug-in is not loaded");
        return;
    }
    const auto decode = [cstr](const F_String& record) {
        // An empty text skips the plug-in call altogether. The copy below is needed because the
        // export takes a non-const pointer and the record is const.
        if (record.length == 0)
            return QString();
        F_String copy = record;
        return common::decodeUtf8(cstr(&copy));
    };
    size_t signalCount = 0;
    for (auto _ : state) {
        timeOnWorker(state, road, [&] {
            // Reads the records already held in the context block and does not ask the plug-in to
            // list them again, so the gap to GetSignals is what the engine adds to plain decoding.
            const ::SignalInfoList& catalogue = road.engine().contextBlock()->signals;
            signalCount = catalogue.count;
            for (size_t index = 0; index < catalogue.count; ++index) {
                const ::SignalInfo& record = catalogue.items[index];
                // Seven texts a signal, so 300 signals make 2,100 decodes before their tags are
                // counted.
                for (const F_String* text :
                     {&record.id, &record.name, &record.measurement, &record.unit,
                      &record.data_type, &record.local_id, &record.status_message})
                    benchmark::DoNotOptimize(decode(*text));
                for (size_t tag = 0; tag < record.tag_count; ++tag)
                    benchmark::DoNotOptimize(decode(record.tags[tag]));
            }
        });
    }
    perItem(state, "signals", double(signalCount));
}

// ---- The component mirror

// The walk into the mirror alone; the warm-up it starts runs untimed.
void MirrorRebuild(benchmark::State& state)
{
    auto& road = Road::get();
    if (!ready(state, road, treeDevices[state.range(0)]))
        return;
    size_t components = 0;
    for (auto _ : state) {
        timeOnWorker(state, road, [&] {
            road.engine().rebuildComponentTree();
            components = road.engine().componentMirror().entries().size();
        });
        // Without this wait the next walk could share the worker with the warm-up left over from
        // this one.
        road.settle();
    }
    perItem(state, "components", double(components));
}

// The rebuild and the warm-up of every property cache it leaves empty.
void MirrorRebuildAndWarmUp(benchmark::State& state)
{
    auto& road = Road::get();
    if (!ready(state, road, treeDevices[state.range(0)]))
        return;
    size_t components = 0;
    for (auto _ : state) {
        // Timed on this thread, because the warm-up goes on after the worker call has returned.
        // The figure therefore includes the hand-overs and the pauses of settle, unlike that of
        // MirrorRebuild.
        const auto begun = Clock::now();
        road.onWorker([&] {
            road.engine().rebuildComponentTree();
            components = road.engine().componentMirror().entries().size();
        });
        road.settle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
    }
    perItem(state, "components", double(components));
}

// Changes through the plug-in's own calls, as the app makes them.
struct Changes
{
    using SetProperty = bool (*)(AppContext*, const char*, const char*, const char*,
                                 OpenDAQ_Error*);
    using SetAttribute = bool (*)(AppContext*, const char*, const char*, const char*, void*);
    using Add = bool (*)(AppContext*, const char*, const char*, char**);
    using Remove = bool (*)(AppContext*, const char*, const char*);
    using Save = bool (*)(AppContext*, const char*, char**);
    using Load = bool (*)(AppContext*, const char*, const char*);
    using Free = void (*)(char*);

    SetProperty setProperty = plugin<SetProperty>("set_property");
    SetAttribute setAttribute = plugin<SetAttribute>("set_attribute");
    Add add = plugin<Add>("add_function_block");
    Remove remove = plugin<Remove>("remove_function_block");
    Save save = plugin<Save>("save_configuration");
    Load load = plugin<Load>("load_configuration");
    // Frees the texts the plug-in hands out through char**: the saved configuration and the id of
    // an added block.
    Free release = plugin<Free>("free_char_pointer");

    bool complete() const
    {
        return setProperty && setAttribute && add && remove && save && load && release;
    }
};

// A burst on the largest tree: one configuration load per 250 changes, a block added and
// removed, and the rest writes and renames spread over the channels. Timed from the first
// change until the mirror has settled.
void MirrorEventBurst(benchmark::State& state)
{
    auto& road = Road::get();
    // The device is fixed here; the benchmark's argument is the number of changes, not an index
    // into the table.
    const auto& device = treeDevices[std::size(treeDevices) - 1];
    if (!ready(state, road, device))
        return;
    const Changes changes;
    if (!changes.complete()) {
        state.SkipWithError("the plug-in is not loaded");
        return;
    }
    const QString deviceId = road.use(device);
    const QByteArray id = deviceId.toUtf8();
    std::string configuration;
    road.onWorker([&] {
        char* text = nullptr;
        if (changes.save(road.engine().contextBlock(), id.constData(), &text)) {
            // Copied before release, since the text belongs to the plug-in and the rounds below
            // load it again and again.
            configuration = text;
            changes.release(text);
        }
    });
    if (configuration.empty()) {
        state.SkipWithError("the configuration could not be saved");
        return;
    }
    const int count = int(state.range(0));
    // 250 changes give 1 load, 500 give 2 and 1,000 give 4; fewer than 250 still give one.
    const int loads = std::max(1, count / 250);
    qint64 events = 0;
    int round = 0;
    bool failed = false;
    for (auto _ : state) {
        ++round;
        qint64 before = 0;
        const auto begun = Clock::now();
        road.onWorker([&] {
            auto* context = road.engine().contextBlock();
            // Read in the same worker call as the changes, so no event can be handled between this
            // reading and the first change.
            before = road.engine().coreEventsHandled();
            char* block = nullptr;
            failed = !changes.add(context, id.constData(), "RefFBModuleStatistics", &block);
            if (!failed) {
                failed = !changes.remove(context, id.constData(), block);
                // The id is released even when the removal was refused; only a failed add leaves
                // nothing to free.
                changes.release(block);
            }
            // The 2 stands for the add and the remove. With 250 changes, 250 - 1 - 2 = 247 remain:
            // 124 property writes on the even numbers and 123 renames on the odd ones.
            const int plain = count - loads - 2;
            for (int change = 0; change < plain && !failed; ++change) {
                // Beyond 712 channels the changes start over: with 1,000 there are 994, and change
                // 712 lands on AI0 again.
                const QByteArray channel =
                    (deviceId + QStringLiteral("/IO/AI%1").arg(change % device.channels)).toUtf8();
                // Round and change number make each value unique within the run, such as r2c14, so
                // no write repeats the value already there.
                const std::string value =
                    "r" + std::to_string(round) + "c" + std::to_string(change);
                if (change % 2 == 0) {
                    OpenDAQ_Error error{};
                    // The property call takes its value as JSON, hence the quotes; the name
                    // attribute below takes the plain text.
                    const std::string json = "\"" + value + "\"";
                    failed = !changes.setProperty(context, channel.constData(), "ModuleName",
                                                  json.c_str(), &error);
                } else {
                    failed = !changes.setAttribute(context, channel.constData(), "name",
                                                   value.c_str(), nullptr);
                }
            }
            for (int load = 0; load < loads && !failed; ++load)
                failed = !changes.load(context, id.constData(), configuration.c_str());
        });
        road.settle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begun).count());
        // Counted after settling and outside the timed span. Each round overwrites the figure, so
        // the counter shows the events of the last one.
        road.onWorker([&] { events = road.engine().coreEventsHandled() - before; });
        if (failed) {
            state.SkipWithError("a change was refused");
            return;
        }
    }
    perItem(state, "events", double(events));
    size_t components = 0;
    road.onWorker([&] { components = road.engine().componentMirror().entries().size(); });
    state.counters["components"] = double(components);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    // The range 0 to 2 indexes the three rows of either device table, so a row added there needs a
    // wider range here. Manual time makes the library use the values given to SetIterationTime.
    benchmark->ArgName("size")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(GetSignals)->Apply(sizes);
BENCHMARK(CatalogueTexts)->Apply(sizes);
// A fixed count, because the library would otherwise add passes until the timed part alone was
// long enough, while each pass also waits for an untimed warm-up.
BENCHMARK(MirrorRebuild)->Apply(sizes)->Iterations(10);
BENCHMARK(MirrorRebuildAndWarmUp)->Apply(sizes)->Iterations(3);
// Registered without sizes, so it has to ask for manual time itself. In registration order it
// follows the largest MirrorRebuildAndWarmUp and finds its device already connected.
BENCHMARK(MirrorEventBurst)
    ->ArgName("changes")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
