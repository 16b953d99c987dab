// The recorder view end to end: QV-1001's AI0 (a sine) and AI1 (a square)
// through the real bridge, plug-in and bench on its manual clock, the view's
// callbacks bound to the real live data hub as the settings' data wiring
// binds them, its frames and stopwatch stepped by hand; and the sine once
// more on the bench's real-time clock, with the display's own frames.

#include "live_road.h"
#include "quorvane/recorder/recorder_texts.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace recorder_view_road {

using bridge_test::advanceBenchClock;
using instruments::detail::RecorderState;
using live_road::Road;
using live_road::waitFor;
using namespace std::chrono_literals;

const std::string kSineAndSquareBench = signals_feature::testing::quenbyBench(
    R"({"id": "AI0", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 5,
         "amplitude": 2.5},
        {"id": "AI1", "kind": "AI", "waveform": "Square", "sampleRate": 1000, "frequency": 2,
         "amplitude": 1})",
    R"("functionBlockTypes": [], "functionBlocks": [])");

constexpr std::int64_t kWindowUs = 1'000'000;
constexpr std::int64_t kFrameUs = 16'000;

void logFailure(const std::exception_ptr& error)
{
    qWarning().noquote() << "Recorder view road:"
                         << QString::fromStdString(common::describeException(error));
}

// Stands in for the settings' data wiring of a recorder: the channel goes to
// the hub, the in-use signals are subscribed unless the repository is paused,
// and the repository takes the catalogue; pause and history go to the hub.
std::shared_ptr<instruments::Recorder> wiredRecorder(Road& road, const std::string& id,
                                                     std::vector<std::string> signalIds)
{
    instruments::ControlWidgetCallbacks callbacks;
    callbacks.signalsBlocListener = road.signalsLayer->signalEvents();
    callbacks.checkExistence = [&road](const std::string& signal) {
        road.bloc().add(signals_feature::CheckSignalExistenceEvent{signal});
    };
    callbacks.initializeWidgetFunction = [&road](common::InstrumentDataController& controller,
                                                 const instruments::ControlWidget& record) {
        auto& hub = road.hub();
        hub.sendController(record.id(), &controller);
        const auto catalogue = road.catalogue().signalList();
        std::vector<common::SignalInfo> used;
        std::vector<common::SignalInfo> idle;
        for (const auto& signal : record.signalIds()) {
            const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                            [&](const auto& info) { return info.id == signal; });
            if (found != catalogue.end())
                (found->used ? used : idle).push_back(*found);
        }
        const auto& repository =
            dynamic_cast<const instruments::Recorder&>(record).recorderRepository();
        if (!repository->isPaused) {
            std::vector<std::string> usedIds;
            for (const auto& info : used)
                usedIds.push_back(info.id);
            for (const auto& dropped : hub.addWidgetSignals(usedIds, record.id()))
                common::runDetached(hub.unsubscribeFromSignal(dropped, record.id()), logFailure);
            for (const auto& signal : usedIds)
                common::runDetached(hub.subscribeToSignal(signal, record.id(),
                                                          common::DataType::recorder,
                                                          record.displayWindowInMicroseconds()),
                                    logFailure);
        }
        repository->knownSignals = catalogue;
        used.insert(used.end(), idle.begin(), idle.end());
        return used;
    };
    instruments::RecorderCallbacks own;
    own.pauseRecorder = [&road](const std::string& widget, const std::vector<std::string>& ids,
                                bool paused) {
        common::runDetached(road.hub().pauseRecorder(widget, ids, paused), logFailure);
    };
    own.getPausedData = [&road](const std::string& widget, const std::vector<std::string>& ids,
                                std::pair<double, double> range, std::int64_t window, double width,
                                common::PausedDataType type) {
        common::runDetached(road.hub().getPausedData(widget, ids, range, window, width, type),
                            logFailure);
    };

    instruments::Recorder::Fields fields;
    fields.name = "Recorder";
    fields.id = id;
    fields.signalIds = std::move(signalIds);
    fields.displayWindowInMicroseconds = kWindowUs;
    auto repository =
        std::make_shared<instruments::RecorderRepository>(kWindowUs, road.catalogue().signalList());
    return std::make_shared<instruments::Recorder>(fields, repository, callbacks, own);
}

// The view's stepped platform.
struct SteppedPlatform
{
    SteppedPlatform()
    {
        platform.frames = &frames;
        platform.clockUs = [this] {
            return nowUs;
        };
        platform.controlHeld = [] {
            return false;
        };
    }

    instruments::recorder::ManualFrameSource frames;
    instruments::recorder::RecorderPlatform platform;
    std::int64_t nowUs = 1'000'000;
};

bool waiting(const RecorderState& view)
{
    const auto* text = view.findChild<QLabel*>("waitingText");
    return text && text->isVisible() && text->text() == instruments::recorder_texts::waitingForData;
}

const chart::SeriesValues* shown(const RecorderState& view, const std::string& id)
{
    const auto& data = view.chart()->data();
    if (!data)
        return nullptr;
    const auto found = data->find(QString::fromStdString(id));
    return found == data->end() || !found->second ? nullptr : found->second.get();
}

TEST(RecorderViewRoad, TheSineAndTheSquareScrollPauseShowsTheHistoryAndResetEmpties)
{
    Road road(false, kSineAndSquareBench);
    ASSERT_TRUE(road.connected);
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const std::string ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    ASSERT_FALSE(ai0.empty());
    ASSERT_FALSE(ai1.empty());
    auto& hub = road.hub();

    const std::string widget = "recorder_view_road";
    SteppedPlatform stepped;
    auto view =
        std::make_unique<RecorderState>(wiredRecorder(road, widget, {ai0, ai1}), stepped.platform);
    std::vector<common::InstrumentData> received;
    QObject::connect(&view->dataChannel(), &common::InstrumentDataController::delivered,
                     [&](const common::InstrumentData& data) { received.push_back(data); });
    view->resize(800, 400);
    view->show();
    testing_support::drainEvents();
    ASSERT_TRUE(view->isStarted());
    ASSERT_TRUE(waitFor([&] { return hub.record(ai0) && hub.record(ai1); }));
    testing_support::drainEvents();
    EXPECT_EQ(view->activeSignals().size(), 2u);
    EXPECT_TRUE(view->missingSignalIds().empty());
    EXPECT_TRUE(waiting(*view));
    EXPECT_TRUE(view->isRunningFrames());

    double newestSample = 0;
    auto poll = [&] {
        QSignalSpy fetched(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
        const std::size_t before = received.size();
        road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                                road.catalogue().signalList(), hub.polledSignals());
        ASSERT_TRUE(waitFor([&] { return fetched.count() > 0; }));
        if (fetched.at(0).at(0).value<bridge::FetchData>().data.isEmpty())
            return;
        ASSERT_TRUE(waitFor([&] { return received.size() > before; }));
        for (const auto& [id, value] : std::get<common::LiveData>(received.back()))
            if (const auto* batch = std::get_if<common::SignalBatch>(&value);
                batch && batch->isNotEmpty())
                newestSample = std::max(newestSample, batch->lastTime());
    };
    // 100 ms of samples, then the display's frames until the next delivery.
    auto step = [&] {
        ASSERT_TRUE(advanceBenchClock(100ms));
        stepped.nowUs += 4'000;
        poll();
        // A rebuilt card shows on the event loop's next turn.
        testing_support::drainEvents();
        for (int frame = 0; frame < 6; ++frame) {
            stepped.nowUs += kFrameUs;
            stepped.frames.tick();
            const auto& x = view->chart()->config().xAxisProperties;
            ASSERT_TRUE(x.max.has_value());
            ASSERT_EQ(*x.max, static_cast<double>(view->displayedUs()));
            ASSERT_EQ(*x.max - *x.min, static_cast<double>(kWindowUs));
        }
    };

    poll();
    double firstShown = 0;
    double lastShown = 0;
    double lastMax = 0;
    for (int s = 0; s < 16; ++s) {
        step();
        ASSERT_TRUE(waitFor([&] { return view->chart()->isVisible(); }, 20s)) << "step " << s;
        ASSERT_FALSE(waiting(*view)) << "step " << s;
        // Every frame republishes the repository's very map.
        ASSERT_EQ(view->chart()->data().get(), view->repository().chartData.get());
        const auto* sine = shown(*view, ai0);
        const auto* square = shown(*view, ai1);
        ASSERT_TRUE(sine && square) << "step " << s;
        ASSERT_GE(sine->size(), 4u);
        // The newest point and the shown range move on with every delivery.
        const double newest = (*sine)[sine->size() - 2];
        const double max = *view->chart()->config().xAxisProperties.max;
        if (s > 0) {
            EXPECT_GT(newest, lastShown) << "step " << s;
            EXPECT_NEAR(max - lastMax, 100'000, 20'000) << "step " << s;
        }
        if (s == 0)
            firstShown = (*sine)[0];
        lastShown = newest;
        lastMax = max;
        // The display follows the samples within the clock's steering.
        EXPECT_LE(std::abs(max - newestSample), 120'000) << "step " << s;
    }
    // Older samples have left the window: it scrolls.
    const auto* sine = shown(*view, ai0);
    const auto* square = shown(*view, ai1);
    EXPECT_GT((*sine)[0], firstShown + 400'000);
    EXPECT_LE((*sine)[sine->size() - 2] - (*sine)[2], static_cast<double>(kWindowUs));
    // A 5 Hz sine of 2.5 swings through its full range in the window; the square only
    // ever takes its two levels, both of them.
    const auto& sineAxis = *view->repository().yAxisProperties.at(ai0);
    EXPECT_NEAR(sineAxis.limits.first, -2.5, 0.05);
    EXPECT_NEAR(sineAxis.limits.second, 2.5, 0.05);
    bool high = false;
    bool low = false;
    for (std::size_t i = 1; i < square->size(); i += 2) {
        ASSERT_EQ(std::abs((*square)[i]), 1.0) << "point " << i / 2;
        high = high || (*square)[i] > 0;
        low = low || (*square)[i] < 0;
    }
    EXPECT_TRUE(high && low);
    const QString png = testing_support::grabWidgetToPng(*view, "recorder_view_road_scrolling");
    EXPECT_FALSE(png.isEmpty());

    // Pause: the hub answers the history of its pool, a third of a window more than shown.
    const std::size_t beforePause = received.size();
    const std::int64_t pausedAt = view->displayedUs();
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    testing_support::drainEvents();
    ASSERT_TRUE(view->isPaused());
    EXPECT_FALSE(view->isRunningFrames());
    EXPECT_EQ(view->pauseButton()->text(), instruments::recorder_texts::playGlyph);
    ASSERT_TRUE(waitFor([&] { return received.size() > beforePause; }));
    const auto* answer = std::get_if<common::PausedData>(&received.back());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->type, common::PausedDataType::zoom);
    const auto& repo = view->repository();
    EXPECT_EQ(repo.visibleEndUs, pausedAt);
    EXPECT_EQ(repo.visibleStartUs, pausedAt - kWindowUs);
    const auto& x = view->chart()->config().xAxisProperties;
    EXPECT_EQ(*x.min, static_cast<double>(pausedAt - kWindowUs));
    EXPECT_EQ(*x.max, static_cast<double>(pausedAt));
    EXPECT_TRUE(view->chart()->config().cursorEnabled);
    for (const auto& id : {ai0, ai1}) {
        ASSERT_TRUE(answer->batches.contains(id)) << id;
        const auto& pairs = answer->batches.at(id);
        ASSERT_GT(pairs.sampleCount(), 100u) << id;
        const auto* history = shown(*view, id);
        ASSERT_NE(history, nullptr) << id;
        ASSERT_EQ(history->size(), pairs.sampleCount() * 2) << id;
        for (std::size_t i = 0; i < pairs.sampleCount(); ++i) {
            ASSERT_EQ((*history)[2 * i], pairs.timeAt(i)) << id << " point " << i;
            ASSERT_EQ((*history)[2 * i + 1], pairs.valueAt(i)) << id << " point " << i;
        }
        EXPECT_LT(history->front(), static_cast<double>(repo.visibleStartUs) - 200'000) << id;
        EXPECT_GE(history->front(), repo.loadedStartUs - 20'000) << id;
        EXPECT_LE((*history)[history->size() - 2], repo.loadedEndUs) << id;
    }
    // Frames stop while paused; the history stays.
    const auto pausedMap = view->chart()->data();
    stepped.nowUs += 100'000;
    stepped.frames.tick();
    EXPECT_EQ(view->chart()->data().get(), pausedMap.get());
    EXPECT_EQ(*view->chart()->config().xAxisProperties.max, static_cast<double>(pausedAt));

    // Resume: waiting again until the next delivery, which brings only new samples.
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    testing_support::drainEvents();
    ASSERT_FALSE(view->isPaused());
    EXPECT_TRUE(view->isRunningFrames());
    EXPECT_TRUE(waiting(*view));
    EXPECT_TRUE(view->repository().chartData->empty());
    const double beforeResume = newestSample;
    for (int s = 0; s < 3; ++s)
        step();
    ASSERT_FALSE(waiting(*view));
    ASSERT_NE(shown(*view, ai0), nullptr);
    EXPECT_GT(shown(*view, ai0)->front(), beforeResume);
    EXPECT_GT(shown(*view, ai1)->size(), 4u);

    // The hub's reset empties the view and its history.
    hub.resetRecorderBuffers();
    ASSERT_TRUE(waitFor([&] {
        testing_support::drainEvents();
        return waiting(*view);
    }));
    EXPECT_TRUE(view->repository().chartData->empty());
    stepped.nowUs += kFrameUs;
    stepped.frames.tick();
    stepped.frames.tick();
    ASSERT_TRUE(view->chart()->data());
    EXPECT_TRUE(view->chart()->data()->empty());
    EXPECT_EQ(hub.record(ai0)->pool->writeIndex(), 0u);
    EXPECT_EQ(hub.record(ai1)->pool->writeIndex(), 0u);
    EXPECT_FALSE(view->isPaused());

    view.reset();
    hub.removeWidget(widget);
}

TEST(RecorderViewRoad, TheSineScrollsOnTheRealClock)
{
    Road road(live_road::RealTimeBench{}, kSineAndSquareBench);
    ASSERT_TRUE(road.connected);
    ASSERT_TRUE(bridge_test::benchRunsInRealTime());
    // Readers rebuilt then lose what arrives meanwhile.
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    ASSERT_FALSE(ai0.empty());
    const std::string widget = "recorder_view_real_time";
    auto view = std::make_unique<RecorderState>(wiredRecorder(road, widget, {ai0}),
                                                instruments::recorder::RecorderPlatform::system());
    view->resize(800, 400);
    view->show();
    // As the live page does when it shows.
    road.hub().fetchData();

    // A whole window of the sine, every sample on the way: no step between
    // two points is wider than a few samples.
    double newest = 0;
    std::string seen = "nothing";
    const auto windowShown = [&] {
        const auto* sine = shown(*view, ai0);
        if (!sine || sine->size() < 4)
            return false;
        double widest = 0;
        for (std::size_t i = 2; i < sine->size(); i += 2)
            widest = std::max(widest, (*sine)[i] - (*sine)[i - 2]);
        newest = (*sine)[sine->size() - 2];
        const double span = newest - sine->front();
        seen = std::to_string(sine->size() / 2) + " points over " + std::to_string(span) +
               " µs, widest step " + std::to_string(widest) + " µs";
        return span >= 0.95 * kWindowUs && widest < 10'000;
    };
    ASSERT_TRUE(waitFor(windowShown, 30s)) << seen;
    const double filled = newest;
    ASSERT_TRUE(waitFor([&] { return windowShown() && newest > filled + 200'000; }, 30s))
        << "the newest point moves on: " << seen;
    const auto& x = view->chart()->config().xAxisProperties;
    ASSERT_TRUE(x.min && x.max);
    EXPECT_EQ(*x.max - *x.min, static_cast<double>(kWindowUs));
    const auto& axis = *view->repository().yAxisProperties.at(ai0);
    EXPECT_NEAR(axis.limits.first, -2.5, 0.05);
    EXPECT_NEAR(axis.limits.second, 2.5, 0.05);
    EXPECT_FALSE(testing_support::grabWidgetToPng(*view, "recorder_view_road_real_time").isEmpty());

    view.reset();
    road.hub().removeWidget(widget);
    // The loop's last sleep ends before the road goes.
    road.hub().stop();
    EXPECT_TRUE(waitFor([&] { return !road.hub().isLoopActive(); }));
}

} // namespace recorder_view_road
