// The live data road end to end: the running app's layers over the real
// bridge, plug-in and bench device QV-1001 on its manual clock, with
// instruments of every kind on AI1 (1 kS/s).

#include "live_road.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvane_m/signals/monotonic_clock.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using common::DataType;
using common::InstrumentData;
using common::LiveData;
using live_road::Road;
using live_road::run;
using live_road::waitFor;
using namespace signals_feature;
using namespace std::chrono_literals;

struct Sample
{
    double time;
    double value;
};

struct Instrument
{
    common::InstrumentDataController controller;
    std::vector<InstrumentData> received;
    Instrument()
    {
        QObject::connect(&controller, &common::InstrumentDataController::delivered,
                         [this](const InstrumentData& data) { received.push_back(data); });
    }
    const common::LiveValue& lastValue(const std::string& signalId) const
    {
        return std::get<LiveData>(received.back()).at(signalId);
    }
};

// The samples a paused recorder should be shown: per bucket of the interval
// the Part derives from the window and the width, the minimum and the maximum
// in time order, over the samples from the first at or after `from` to the
// first at or after `to` (the last one when none is).
std::vector<double> bruteForceDecimation(const std::vector<Sample>& samples,
                                         std::pair<double, double> range, std::int64_t window,
                                         double width)
{
    const double halfPixel = static_cast<double>(window) / (2 * width);
    const double interval = 10000.0 / std::ceil(10000.0 / halfPixel);
    const double from = std::ceil(range.first);
    const double to = std::floor(range.second);
    auto firstAtOrAfter = [&](double time) {
        return static_cast<std::size_t>(
            std::find_if(samples.begin(), samples.end(),
                         [&](const Sample& sample) { return sample.time >= time; }) -
            samples.begin());
    };
    const std::size_t lo = firstAtOrAfter(from);
    const std::size_t hi = std::min(firstAtOrAfter(to), samples.size() - 1);
    std::vector<double> pairs;
    if (lo >= hi)
        return pairs;
    for (double start = samples[lo].time - interval; start < samples[hi].time + interval;
         start += interval) {
        const Sample* low = nullptr;
        const Sample* high = nullptr;
        for (std::size_t i = lo; i <= hi; ++i) {
            const Sample& sample = samples[i];
            if (sample.time < start || sample.time >= start + interval)
                continue;
            if (!low || sample.value < low->value)
                low = &sample;
            if (!high || sample.value > high->value)
                high = &sample;
        }
        if (!low)
            continue;
        const Sample* first = low->time <= high->time ? low : high;
        const Sample* second = first == low ? high : low;
        pairs.insert(pairs.end(), {first->time, first->value, second->time, second->value});
    }
    return pairs;
}

struct WindowStatistic
{
    double min = 0, max = 0, avg = 0, rms = 0;
};

// Every sample within `window` µs of the newest one, the newest included.
WindowStatistic bruteForceWindow(const std::vector<Sample>& samples, std::int64_t window)
{
    const double newest = samples.back().time;
    WindowStatistic statistic;
    double sum = 0, squares = 0;
    int count = 0;
    for (const Sample& sample : samples) {
        if (sample.time < newest - static_cast<double>(window))
            continue;
        statistic.min = count == 0 ? sample.value : std::fmin(statistic.min, sample.value);
        statistic.max = count == 0 ? sample.value : std::fmax(statistic.max, sample.value);
        sum += sample.value;
        squares += sample.value * sample.value;
        ++count;
    }
    statistic.avg = sum / count;
    statistic.rms = std::sqrt(squares / count);
    return statistic;
}

struct Meter
{
    const char* widget;
    DataType type;
    std::int64_t window;
};

const Meter kMeters[] = {
    {"act", DataType::act, 1'000'000}, {"min", DataType::min, 50'000},
    {"max", DataType::max, 1'000'000}, {"avg", DataType::avg, 150'000},
    {"rms", DataType::rms, 250'000},
};

class LiveDataRoad : public ::testing::Test
{
protected:
    Road road;
    std::string ai1;
    Instrument recorder, fft;
    std::map<std::string, Instrument> meters;
    // Every sample of AI1 fetched since the instruments came, as the FFT instrument got them.
    std::vector<Sample> fetched;

    // One poll through the merger, waited for until its dispatch has delivered.
    std::vector<Sample> poll()
    {
        QSignalSpy published(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
        const std::size_t before = fft.received.size();
        road.signalsLayer->pollMerger().request(
            PollMerger::kLiveDataPoller, road.catalogue().signalList(), road.hub().polledSignals());
        EXPECT_TRUE(waitFor([&] { return published.count() > 0; })) << "no fetch published";
        if (published.count() == 0)
            return {};
        // A fetch that brought no signal at all is not dispatched.
        const auto fetch = published.at(0).at(0).value<bridge::FetchData>();
        EXPECT_FALSE(fetch.hasError);
        if (fetch.data.isEmpty())
            return {};
        EXPECT_TRUE(waitFor([&] { return fft.received.size() > before; })) << "not dispatched";
        if (fft.received.size() == before)
            return {};
        const auto& pairs = std::get<common::PairList>(fft.lastValue(ai1));
        std::vector<Sample> samples;
        for (std::size_t i = 0; i + 1 < pairs.pairs.size(); i += 2)
            samples.push_back({pairs.pairs[i], pairs.pairs[i + 1]});
        fetched.insert(fetched.end(), samples.begin(), samples.end());
        return samples;
    }

    void expectMetersMatchTheFetchedSamples()
    {
        for (const Meter& meter : kMeters) {
            auto& instrument = meters.at(meter.widget);
            ASSERT_FALSE(instrument.received.empty()) << meter.widget;
            const auto value = std::get<std::optional<double>>(instrument.lastValue(ai1));
            ASSERT_TRUE(value.has_value()) << meter.widget;
            const auto expected = bruteForceWindow(fetched, meter.window);
            const double wanted = meter.type == DataType::act   ? fetched.back().value
                                  : meter.type == DataType::min ? expected.min
                                  : meter.type == DataType::max ? expected.max
                                  : meter.type == DataType::avg ? expected.avg
                                                                : expected.rms;
            EXPECT_NEAR(*value, wanted, 1e-12 * std::max(1.0, std::fabs(wanted))) << meter.widget;
        }
    }
};

TEST_F(LiveDataRoad, InstrumentsOnAI1GetExactlyEachClockStepsSamples)
{
    ASSERT_TRUE(road.connected);
    ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai1.empty());

    // The connect read the catalogue once, through the holder's reload, before it succeeded.
    const std::vector<std::string> steps{"signals loading", "signals success", "update",
                                         "connected " +
                                             std::to_string(road.catalogue().signalList().size())};
    EXPECT_EQ(road.connectSteps, steps);

    std::vector<SignalEventMessage> messages;
    QObject::connect(&road.bloc(), &SignalsBloc::signalEvents,
                     [&](const SignalEventMessage& message) { messages.push_back(message); });
    ASSERT_TRUE(run(road.bloc().handle(GetSignalsEvent{})));
    // The structure refresh that follows the connect may bring an update of its own meanwhile.
    ASSERT_GE(messages.size(), 1u);
    for (const auto& message : messages) {
        const auto* update = std::get_if<SignalsUpdateMessage>(&message);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->signalList.size(), road.catalogue().signalList().size());
    }

    auto& hub = road.hub();
    auto attach = [&](const std::string& widget, Instrument& instrument, DataType type,
                      std::int64_t window) {
        hub.sendController(widget, &instrument.controller);
        hub.addWidgetSignals({ai1}, widget);
        return run(hub.subscribeToSignal(ai1, widget, type, window));
    };
    ASSERT_TRUE(attach("rec", recorder, DataType::recorder, 1'000'000));
    ASSERT_TRUE(attach("fft", fft, DataType::fft, 1'000'000));
    for (const Meter& meter : kMeters)
        ASSERT_TRUE(attach(meter.widget, meters[meter.widget], meter.type, meter.window));

    // The first fetch makes the readers; nothing has been sent before it. The
    // readers' own connections, and dropping them, bring no further refresh.
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    const int refreshes = Road::catalogueRefreshes();
    EXPECT_TRUE(poll().empty());

    std::vector<Sample> recorded;
    for (int step = 0; step < 3; ++step) {
        const std::size_t delivered = recorder.received.size();
        ASSERT_TRUE(advanceBenchClock(100ms));
        const auto samples = poll();
        ASSERT_EQ(samples.size(), 100u) << "1 kS/s over 100 ms, step " << step;
        ASSERT_EQ(recorder.received.size(), delivered + 1);
        const auto& batch = std::get<common::SignalBatch>(recorder.lastValue(ai1));
        ASSERT_EQ(batch.sampleCount(), 100u);
        for (std::size_t k = 0; k < batch.sampleCount(); ++k) {
            EXPECT_EQ(batch.timeAt(k), samples[k].time);
            EXPECT_EQ(batch.valueAt(k), samples[k].value);
            if (k > 0 || !recorded.empty()) {
                const double previous = k > 0 ? batch.timeAt(k - 1) : recorded.back().time;
                ASSERT_EQ(batch.timeAt(k) - previous, 1000.0) << "µs between samples, none lost";
            }
        }
        recorded.insert(recorded.end(), samples.begin(), samples.end());
        expectMetersMatchTheFetchedSamples();
    }
    ASSERT_NE(hub.record(ai1), nullptr);
    EXPECT_EQ(hub.record(ai1)->pool->capacity() / 2, 90'000u) << "90 s at 1 kS/s";

    // Paused: no live batches while the meters go on; the history reads back decimated.
    ASSERT_TRUE(run(hub.pauseRecorder("rec", {ai1}, true)));
    const std::size_t delivered = recorder.received.size();
    ASSERT_TRUE(advanceBenchClock(100ms));
    ASSERT_EQ(poll().size(), 100u);
    EXPECT_EQ(recorder.received.size(), delivered);
    expectMetersMatchTheFetchedSamples();

    const std::pair<double, double> range{recorded.front().time + 12'300,
                                          recorded.back().time - 4'100};
    ASSERT_TRUE(
        run(hub.getPausedData("rec", {ai1}, range, 300'000, 60, common::PausedDataType::panLeft)));
    ASSERT_EQ(recorder.received.size(), delivered + 1);
    const auto& paused = std::get<common::PausedData>(recorder.received.back());
    EXPECT_EQ(paused.type, common::PausedDataType::panLeft);
    const auto values = paused.batches.at(ai1).values();
    const auto expected = bruteForceDecimation(recorded, range, 300'000, 60);
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()), expected);

    // Resumed alone: it starts from an empty history.
    ASSERT_TRUE(run(hub.pauseRecorder("rec", {ai1}, false)));
    EXPECT_EQ(hub.record(ai1)->pool->writeIndex(), 0u);
    EXPECT_FALSE(hub.record(ai1)->pool->wrapped());
    ASSERT_TRUE(advanceBenchClock(100ms));
    ASSERT_EQ(poll().size(), 100u);
    EXPECT_EQ(std::get<common::SignalBatch>(recorder.lastValue(ai1)).sampleCount(), 100u);
    EXPECT_EQ(hub.record(ai1)->pool->writeIndex(), 200u);

    EXPECT_EQ(Road::catalogueRefreshes(), refreshes);

    messages.clear();
    hub.resetRecorderBuffers();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messageKind(messages[0]), "reset");
    EXPECT_EQ(hub.record(ai1)->pool->writeIndex(), 0u);
}

TEST_F(LiveDataRoad, ASignalMadeInactiveShowsInTheWarningsMap)
{
    ASSERT_TRUE(road.connected);
    ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai1.empty());
    const auto* info = road.catalogue().findSignal(ai1);
    ASSERT_NE(info, nullptr);
    const std::string name = info->name;

    common::ManualClock clock;
    ManualMonotonicClock monotonic(clock);
    InactiveAiSignalsCubit cubit(aiChannelsQuery(road.facade()), monotonic);
    ASSERT_TRUE(run(cubit.refresh()));
    const auto* before = cubit.stateAs<InactiveAiSignalsSuccessState>();
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->inactiveSignals.empty());

    bool written = false;
    ASSERT_TRUE(run([&]() -> QCoro::Task<> {
        auto write = road.connection->repository().setAttribute(
            QString::fromStdString(ai1), QStringLiteral("active"), QStringLiteral("False"));
        written = co_await std::move(write);
    }()));
    ASSERT_TRUE(written);

    clock.advance(InactiveAiSignalsCubit::kMinimumInterval);
    ASSERT_TRUE(run(cubit.refresh()));
    const auto* after = cubit.stateAs<InactiveAiSignalsSuccessState>();
    ASSERT_NE(after, nullptr);
    std::string channels;
    ASSERT_TRUE(run([&]() -> QCoro::Task<> {
        auto query = aiChannelsQuery(road.facade())();
        for (const auto& channel : co_await std::move(query)) {
            channels += channel.globalId + (channel.active ? " active:" : " inactive:");
            for (const auto& signal :
                 channel.signalNodes.value_or(decltype(channel.signalNodes)::value_type{}))
                channels += " " + signal.name + (signal.active ? "" : " (inactive)");
            channels += "; ";
        }
    }()));
    ASSERT_EQ(after->inactiveSignals.size(), 1u) << channels;
    const auto& [channel, names] = *after->inactiveSignals.begin();
    EXPECT_TRUE(channel.ends_with("/AI1")) << channel;
    EXPECT_EQ(names, std::vector<std::string>{name});
}

} // namespace
