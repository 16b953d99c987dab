/*
 * Drives the signal hub from subscription to delivery and checks what reaches each instrument.
 * Blocks of samples become a wire fetch, the hub's workers process it, and the controllers'
 * delivered signal fills a list that the test reads. The Hub fixture ties this together with a
 * manual clock for the polling loop and a gate that can hold the workers in mid-dispatch.
 * Subscriptions and dispatches are tasks, so a test has to run them to their end before it looks
 * at the results.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvanem/bridge/fetch_data.h"

#include <QCoreApplication>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using common::DataType;
using common::InstrumentData;
using common::InstrumentDataController;
using common::LiveData;
using signals_feature::PollMerger;
using signals_feature::SignalDataRepository;
using Ids = std::vector<std::string>;

// One signal's share of a fetch. With times left empty the samples are uniform, at start + i *
// delta; otherwise times holds one entry for each value.
struct Block
{
    std::string id;
    std::vector<double> values;
    std::vector<double> times;
    double start = 0.0;
    double delta = 1.0;
};

// Packs the blocks into a single buffer and lets slices point into it by offset. A first block
// with 3 values and 3 times gets offset 0 and domainOffset 3, and the next block's values begin at
// 6. Both offsets are taken before the matching insert, while all.size() is still the start of the
// new part.
bridge::FetchData fetchOf(const std::vector<Block>& blocks)
{
    std::vector<double> all;
    bridge::FetchDataWire wire;
    for (const auto& block : blocks) {
        bridge::WireSlice slice;
        slice.offset = std::int64_t(all.size());
        slice.count = std::int64_t(block.values.size());
        all.insert(all.end(), block.values.begin(), block.values.end());
        if (!block.times.empty()) {
            slice.domainOffset = std::int64_t(all.size());
            all.insert(all.end(), block.times.begin(), block.times.end());
        }
        slice.start = block.start;
        slice.delta = block.delta;
        wire.slices.emplace_back(QString::fromStdString(block.id), slice);
    }
    // The extra element keeps the allocation non-empty when no block has values; bufferLength
    // doesn't count it.
    std::shared_ptr<double[]> buffer(new double[all.size() + 1]);
    std::copy(all.begin(), all.end(), buffer.get());
    wire.buffer = std::make_shared<bridge::WireBuffer>(bridge::WireBuffer{buffer});
    wire.bufferLength = std::int64_t(all.size());
    return bridge::FetchDataWireMaterialize::materialize(wire);
}

// Holds every worker thread before each message until opened.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;

    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notifying after the lock is dropped lets a woken worker take the mutex at once.
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        // The predicate lets a worker straight through an open gate and sends it back to waiting
        // after a spurious wakeup.
        changed.wait(lock, [this] { return open; });
    }
};

// An instrument's end of the hub: its controller and what reached it.
struct Instrument
{
    InstrumentDataController controller;
    std::vector<InstrumentData> received;

    Instrument()
    {
        // The lambda holds this, so an Instrument has to stay at its address while its controller
        // can still deliver.
        QObject::connect(&controller, &InstrumentDataController::delivered,
                         [this](const InstrumentData& data) { received.push_back(data); });
    }
    // Needs at least one delivery, and the newest must be live data: std::get throws if it holds
    // paused data instead.
    const LiveData& last() const { return std::get<LiveData>(received.back()); }
};

// Member order matters here: the hub is built from the merger, catalogue, bloc and clock, and
// options() refers to the gate, so these are declared before it and outlive it. The monotonic
// clock is driven by wall, so a single advance moves both.
struct Hub
{
    Gate gate;
    common::ManualClock wall;
    signals_feature::ManualMonotonicClock monotonic{wall};
    signals_feature::SignalsRepository catalogue;
    std::vector<Ids> fetches;
    PollMerger merger{
        [this](const std::vector<common::SignalInfo>&, const Ids& ids) { fetches.push_back(ids); },
        monotonic};
    signals_feature::SignalsBloc bloc{{}, catalogue};
    std::vector<signals_feature::SignalEventMessage> messages;
    bool device = true;
    SignalDataRepository hub{merger, catalogue, [this] { return device; }, bloc, wall, options()};

    Hub()
    {
        QObject::connect(&bloc, &signals_feature::SignalsBloc::signalEvents,
                         [this](const signals_feature::SignalEventMessage& message) {
                             messages.push_back(message);
                         });
    }
    // The gate opens before stop(), so that no worker is still held in beforeMessage during
    // shutdown. Events that are pending afterwards run while the fixture's members still exist.
    ~Hub()
    {
        gate.release();
        hub.stop();
        QCoreApplication::processEvents();
    }
    signals_feature::SignalDataOptions options()
    {
        signals_feature::SignalDataOptions result;
        result.worker.beforeMessage = [this] {
            gate.wait();
        };
        return result;
    }

    // Registers a widget the way an instrument does: controller first, then its set of signals,
    // then a subscription for each id, run to its end before the next one starts.
    void connect(const std::string& widget, Instrument& instrument, const Ids& ids, DataType type,
                 std::int64_t window = 1'000'000)
    {
        hub.sendController(widget, &instrument.controller);
        hub.addWidgetSignals(ids, widget);
        for (const auto& id : ids)
            EXPECT_TRUE(testing_support::runToEnd(hub.subscribeToSignal(id, widget, type, window)));
    }
    void dispatch(const std::vector<Block>& blocks)
    {
        EXPECT_TRUE(testing_support::runToEnd(hub.dispatch(fetchOf(blocks))));
    }
};

common::SignalInfo uniform(std::string id, std::int64_t delta = 1)
{
    common::SignalInfo info;
    info.id = std::move(id);
    info.delta = delta;
    return info;
}

TEST(SignalDataRepository, EachKindGetsItsOwnForm)
{
    Hub h;
    h.catalogue.addAllSignals({uniform("a"), uniform("b")});
    Instrument recorder, fft, meter;
    h.connect("rec", recorder, {"a", "b"}, DataType::recorder);
    h.connect("fft", fft, {"a"}, DataType::fft);
    h.connect("act", meter, {"a", "b"}, DataType::act);

    h.dispatch({{"a", {1, 2, 3}, {}, 1000, 10}});

    ASSERT_EQ(recorder.received.size(), 1u);
    const auto& batch = std::get<common::SignalBatch>(recorder.last().at("a"));
    EXPECT_EQ(batch.sampleCount(), 3u);
    EXPECT_FALSE(batch.times().has_value());
    // No times are stored for a uniform batch; they are computed, here 1000 + 2 * 10 = 1020.
    EXPECT_DOUBLE_EQ(batch.timeAt(2), 1020);
    // A signal the fetch did not bring: the shared empty batch.
    EXPECT_TRUE(std::get<common::SignalBatch>(recorder.last().at("b")).isEmpty());

    ASSERT_EQ(fft.received.size(), 1u);
    const auto& pairs = std::get<common::PairList>(fft.last().at("a")).pairs;
    // The fft form is flat, with time and value alternating, so three samples make six numbers.
    EXPECT_EQ(std::vector<double>(pairs.begin(), pairs.end()),
              (std::vector<double>{1000, 1, 1010, 2, 1020, 3}));

    ASSERT_EQ(meter.received.size(), 1u);
    // The meter gets a single number, the last sample of the block, rather than a batch.
    EXPECT_EQ(std::get<std::optional<double>>(meter.last().at("a")), std::optional<double>(3));
    EXPECT_FALSE(meter.last().contains("b"))
        << "a signal that brought nothing gives its meter nothing";

    // A fetch that brought none of the meter's signals sends it no message.
    h.dispatch({{"b", {}, {}, 0, 1}});
    // The block for "b" has no values. The meter's count therefore stays at 1, while the recorder
    // still gets a second message.
    EXPECT_EQ(meter.received.size(), 1u);
    EXPECT_EQ(recorder.received.size(), 2u);
}

// A dispatch is started with the gate closed, so the reset or pause overtakes it before a worker
// handles its message. A reset concerns both instruments, whereas a pause concerns the recorder
// and leaves the meter its delivery.
TEST(SignalDataRepository, AResetOrAPauseWhileADispatchWaitsDeliversNothingToThoseConcerned)
{
    for (const bool reset : {true, false}) {
        Hub h;
        h.catalogue.addAllSignals({uniform("a")});
        Instrument recorder, meter;
        h.connect("rec", recorder, {"a"}, DataType::recorder);
        h.connect("act", meter, {"a"}, DataType::act);

        h.gate.close();
        // The task is kept and not run to its end yet: with the gate closed it couldn't finish,
        // and the test would hang.
        auto waiting = h.hub.dispatch(fetchOf({{"a", {1, 2}, {}, 0, 10}}));
        if (reset)
            h.hub.resetRecorderBuffers();
        else
            testing_support::runToEnd(h.hub.pauseRecorder("rec", {"a"}, true));
        h.gate.release();
        EXPECT_TRUE(testing_support::runToEnd(std::move(waiting)));

        EXPECT_TRUE(recorder.received.empty()) << reset;
        EXPECT_EQ(meter.received.size(), reset ? 0u : 1u) << reset;
        if (reset) {
            ASSERT_EQ(h.messages.size(), 1u);
            EXPECT_STREQ(signals_feature::messageKind(h.messages[0]), "reset");
        }
    }
}

// The pool is sized in samples as 90 s divided by delta, with delta in microseconds, and kept
// between 10,000 and 2,000,000. A delta of 100 gives 90,000,000 / 100 = 900,000; 10,000 gives
// 9,000, raised to the lower bound; 10 gives 9,000,000, cut to the upper one.
TEST(SignalDataRepository, TheFirstBlockSizesAUniformSignalsPoolFor90Seconds)
{
    struct Case
    {
        double delta;
        std::vector<double> times;
        std::int64_t catalogueDelta;
        std::size_t samples;
    };
    const std::vector<Case> cases{
        {100, {}, 1, 900'000},
        {10'000, {}, 1, 10'000},
        {10, {}, 1, 2'000'000},
        {0, {0, 100, 200}, 0, 2'000'000}, // explicit times: the largest pool, never resized
    };
    for (const auto& c : cases) {
        Hub h;
        h.catalogue.addAllSignals({uniform("a", c.catalogueDelta)});
        Instrument recorder;
        h.connect("rec", recorder, {"a"}, DataType::recorder);
        // Capacity counts doubles and a sample takes two, hence the halving. Before any data, a
        // signal with a catalogue delta starts at the lower bound, and one without starts at the
        // upper.
        EXPECT_EQ(h.hub.record("a")->pool->capacity() / 2,
                  c.catalogueDelta > 0 ? 10'000u : 2'000'000u);
        h.dispatch({{"a", {1, 2, 3}, c.times, 0, c.delta}});
        EXPECT_EQ(h.hub.record("a")->pool->capacity() / 2, c.samples) << c.delta;
        EXPECT_TRUE(h.hub.record("a")->poolSized);
    }
}

TEST(SignalDataRepository, PausedDataComesFromTheSnapshotAndAStaleAnswerIsDropped)
{
    Hub h;
    h.catalogue.addAllSignals({uniform("a")});
    Instrument first, second;
    h.connect("one", first, {"a"}, DataType::recorder);
    h.connect("two", second, {"a"}, DataType::recorder);
    // Four samples at 0, 10,000, 20,000 and 30,000; the pause that follows freezes the snapshot at
    // this point.
    h.dispatch({{"a", {1, 2, 3, 4}, {}, 0, 10'000}});

    testing_support::runToEnd(h.hub.pauseRecorder("one", {"a"}, true));
    EXPECT_TRUE(h.hub.polledSignals() == Ids{"a"});
    // These samples, at 40,000 and 50,000, fall inside the range requested below, so a reply read
    // from the live pool would end later than 30,000.
    h.dispatch({{"a", {5, 6}, {}, 40'000, 10'000}});
    EXPECT_EQ(first.received.size(), 1u) << "a paused recorder gets no live batches";

    testing_support::runToEnd(h.hub.getPausedData("one", {"a"}, {0, 60'000}, 100'000, 10,
                                                  common::PausedDataType::panLeft));
    ASSERT_EQ(first.received.size(), 2u);
    const auto& paused = std::get<common::PausedData>(first.received.back());
    EXPECT_EQ(paused.type, common::PausedDataType::panLeft);
    const auto& batch = paused.batches.at("a");
    EXPECT_TRUE(batch.interleaved());
    EXPECT_DOUBLE_EQ(batch.lastTime(), 30'000) << "the snapshot ends where the pause began";

    // An instrument that never paused has no epoch and gets nothing.
    testing_support::runToEnd(
        h.hub.getPausedData("two", {"a"}, {0, 30'000}, 100'000, 10, common::PausedDataType::zoom));
    // The two deliveries are the live batches of the two dispatches; the zoom request added none.
    EXPECT_EQ(second.received.size(), 2u);

    testing_support::runToEnd(h.hub.pauseRecorder("one", {"a"}, false));
    EXPECT_FALSE(h.hub.record("a")->pausedSnapshots.contains("one"));
}

TEST(SignalDataRepository, WidgetSetsControllersAndRemoval)
{
    Hub h;
    EXPECT_TRUE(h.hub.addWidgetSignals({"a", "b", "c"}, "w").empty());
    // The new set replaces the old one and the return value lists the ids dropped from it: "b" is
    // in both sets, so "a" and "c" come back.
    EXPECT_EQ(h.hub.updateWidgetSignals({"b", "d"}, "w"), (Ids{"a", "c"}));
    EXPECT_EQ(h.hub.polledSignals(), (Ids{"b", "d"}));

    Instrument instrument, other;
    h.hub.sendController("w", &instrument.controller);
    h.hub.sendController("w", &instrument.controller);
    EXPECT_FALSE(instrument.controller.isClosed()) << "the same controller stays open";
    h.hub.sendController("w", &other.controller);
    EXPECT_TRUE(instrument.controller.isClosed());

    h.connect("m", instrument, {"b"}, DataType::max, 5000);
    h.hub.removeWidget("unknown");
    // Records come from subscriptions and not from widget sets: "w" still lists "b" and "d", yet
    // the sole record is the one "m" subscribed to.
    EXPECT_EQ(h.hub.recordCount(), 1u);
    h.hub.removeWidget("w");
    EXPECT_TRUE(other.controller.isClosed());
    EXPECT_EQ(h.hub.recordCount(), 1u) << "b still has its meter";
    h.hub.removeWidget("m");
    QCoreApplication::processEvents();
    EXPECT_EQ(h.hub.recordCount(), 0u);
}

// The loop runs one cycle per 50 ms of manual time, so the number of fetches shows how many loops
// are alive and when they end.
TEST(SignalDataRepository, TheLoopPollsOnlyWhatInstrumentsNeedAndStopsWithoutADevice)
{
    Hub h;
    h.hub.fetchData();
    h.hub.fetchData();
    EXPECT_TRUE(h.hub.isLoopActive());
    h.wall.advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(h.fetches.empty()) << "nothing subscribed, nothing asked";

    h.hub.addWidgetSignals({"a"}, "w");
    h.wall.advance(std::chrono::milliseconds(50));
    h.wall.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(h.fetches.size(), 2u) << "one loop, however often it was started";

    // Pausing and resuming between two cycles must not leave a second loop behind: the next 50 ms
    // add one fetch, from 2 to 3.
    h.hub.pauseFetching();
    h.hub.resume();
    h.wall.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(h.fetches.size(), 3u);

    h.device = false;
    h.wall.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(h.fetches.size(), 4u) << "the cycle that finds no device still completes";
    h.wall.advance(std::chrono::milliseconds(50));
    EXPECT_FALSE(h.hub.isLoopActive());
    EXPECT_FALSE(h.hub.isRunning());
    EXPECT_EQ(h.fetches.size(), 4u);
}

} // namespace
