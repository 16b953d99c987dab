#include "quorvane/chart/gestures.h"
#include "quorvane/chart/strip_painters.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/recorder/recorder_labels.h"
#include "quorvane/recorder/recorder_texts.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvanem/common/async.h"

#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace recorder_view_test {

using namespace instruments;
using instruments::detail::RecorderState;

constexpr std::int64_t kSecond = 1000000;
// Sample times near a real epoch time, as the devices send them.
constexpr double kT0 = 1.7e15;

struct HistoryCall
{
    std::vector<std::string> ids;
    double fromUs;
    double toUs;
    std::int64_t windowUs;
    double widthPx;
    common::PausedDataType type;
};

common::SignalInfo signal(const std::string& id, bool used = true, std::int64_t delta = 1)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id;
    info.used = used;
    info.delta = delta;
    info.color = 0xFF2196F3;
    info.unit = "V";
    return info;
}

// Samples every 10 ms from `start` for `seconds`, values from `value(t)`.
common::SignalBatch ramp(double start, double seconds, double offset = 0)
{
    std::vector<double> values;
    const int count = static_cast<int>(seconds * 100);
    for (int i = 0; i < count; ++i)
        values.push_back(offset + i * 0.01);
    return common::SignalBatch::linear(std::move(values), start, 10000);
}

struct Bench
{
    Bench()
    {
        platform.frames = &frames;
        platform.clockUs = [this] {
            return nowUs;
        };
        platform.controlHeld = [this] {
            return control;
        };
        callbacks.signalsBlocListener = events;
        callbacks.initializeWidgetFunction = [this](common::InstrumentDataController&,
                                                    const ControlWidget& record) {
            std::vector<common::SignalInfo> used;
            std::vector<common::SignalInfo> unused;
            for (const auto& id : record.signalIds()) {
                for (const auto& info : catalogue) {
                    if (info.id == id) {
                        (info.used ? used : unused).push_back(info);
                        break;
                    }
                }
            }
            used.insert(used.end(), unused.begin(), unused.end());
            return used;
        };
        callbacks.changeWidgetLive = [this](ControlWidgetRecord record) {
            stored.push_back(record);
        };
        callbacks.checkExistence = [this](const std::string& id) {
            checked.push_back(id);
        };
        recorderCallbacks.pauseRecorder = [this](const std::string&,
                                                 const std::vector<std::string>& ids, bool paused) {
            pauses.emplace_back(ids, paused);
        };
        recorderCallbacks.getPausedData =
            [this](const std::string&, const std::vector<std::string>& ids,
                   std::pair<double, double> range, std::int64_t window, double width,
                   common::PausedDataType type) {
                history.push_back({ids, range.first, range.second, window, width, type});
            };
    }

    std::shared_ptr<Recorder> record(std::vector<std::string> ids, bool single = false,
                                     std::int64_t window = 10 * kSecond)
    {
        Recorder::Fields fields;
        fields.name = "Recorder";
        fields.id = "recorder_1";
        fields.signalIds = std::move(ids);
        fields.singleYAxis = single;
        fields.displayWindowInMicroseconds = window;
        auto repository = std::make_shared<RecorderRepository>(window, catalogue);
        repository->singleYAxis = single;
        return std::make_shared<Recorder>(fields, repository, callbacks, recorderCallbacks);
    }

    std::unique_ptr<RecorderState> view(std::shared_ptr<Recorder> record)
    {
        auto state = std::make_unique<RecorderState>(std::move(record), platform);
        state->resize(800, 400);
        state->start();
        state->chartRowResized(800);
        return state;
    }

    void deliver(RecorderState& state, common::LiveData data)
    {
        state.dataChannel().add(common::InstrumentData(std::move(data)));
    }
    // One second of both signals ending at `end`, delivered at clock `end - kT0`.
    void second(RecorderState& state, double end)
    {
        common::LiveData data;
        data.emplace("a", ramp(end - kSecond + 10000, 1.0));
        data.emplace("b", ramp(end - kSecond + 10000, 1.0, 5));
        nowUs = static_cast<std::int64_t>(end - kT0);
        deliver(state, std::move(data));
    }
    // Live and anchored with 12 s of data, the display at kT0 + 12 s.
    std::unique_ptr<RecorderState> running(std::vector<std::string> ids = {"a", "b"},
                                           bool single = false)
    {
        auto state = view(record(std::move(ids), single));
        for (int s = 1; s <= 12; ++s)
            second(*state, kT0 + s * kSecond);
        return state;
    }

    recorder::ManualFrameSource frames;
    recorder::RecorderPlatform platform;
    std::int64_t nowUs = kSecond;
    bool control = false;
    std::shared_ptr<common::SignalEventChannel> events =
        std::make_shared<common::SignalEventChannel>();
    ControlWidgetCallbacks callbacks;
    RecorderCallbacks recorderCallbacks;
    std::vector<common::SignalInfo> catalogue{signal("a"), signal("b"), signal("c")};
    std::vector<ControlWidgetRecord> stored;
    std::vector<std::string> checked;
    std::vector<std::pair<std::vector<std::string>, bool>> pauses;
    std::vector<HistoryCall> history;
};

chart::ScaleUpdateDetails gesture(double scale, QPointF delta, double x = 400)
{
    chart::ScaleUpdateDetails details;
    details.scale = scale;
    details.verticalScale = scale;
    details.horizontalScale = scale;
    details.localFocalPoint = QPointF(x, 100);
    details.focalPointDelta = delta;
    return details;
}

// The pinch factor that gives `ratio` of the window at sensitivity 0.01.
double pinchFor(double ratio)
{
    return (1 / ratio - 1) / 0.01 + 1;
}

TEST(RecorderView, WaitsForDataThenScrollsOnTheDisplayClock)
{
    Bench b;
    auto state = b.view(b.record({"a", "b"}));
    EXPECT_NE(state->findChild<QWidget*>("waitingText"), nullptr);
    EXPECT_EQ(state->displayedUs(), 0);
    EXPECT_TRUE(state->isRunningFrames());

    std::vector<chart::ChartData> published;
    QObject::connect(state->chartChannel(), &chart::ChartDataController::dataAdded,
                     [&](chart::ChartData data) { published.push_back(data); });
    b.second(*state, kT0 + kSecond);
    EXPECT_EQ(state->findChild<QWidget*>("waitingText"), nullptr);
    EXPECT_EQ(state->displayedUs(), static_cast<std::int64_t>(kT0 + kSecond));
    EXPECT_EQ(state->repository().chartData->size(), 2u);

    // A frame 16 ms later moves the chart's range with the clock and republishes the
    // same map.
    b.nowUs += 16000;
    const std::size_t before = published.size();
    b.frames.tick();
    b.frames.tick();
    ASSERT_EQ(published.size(), before + 2);
    EXPECT_EQ(published.back().get(), state->repository().chartData.get());
    EXPECT_EQ(published[before].get(), published.back().get());
    const auto& x = state->chart()->config().xAxisProperties;
    EXPECT_EQ(*x.max, kT0 + kSecond + 16000);
    EXPECT_EQ(*x.min, kT0 + kSecond + 16000 - 10 * kSecond);
    // The ticks share the plot's width, the body's less the two value axes' strips:
    // 5 on the 800-pixel view, where the whole width would give 7.
    EXPECT_EQ(x.divisions, 5);
    EXPECT_EQ(recorder::timeTickCount(800 - 2 * chart::kVerticalStripWidth), 5);
    EXPECT_EQ(x.id, "a");
}

TEST(RecorderView, MissingAndInactiveSignalsGetTheirTexts)
{
    Bench b;
    auto gone = b.view(b.record({"x", "y"}));
    EXPECT_TRUE(gone->activeSignals().empty());
    EXPECT_EQ(gone->errorText(), "Signal x,y not found!");
    auto* error = gone->findChild<AutoFitText*>("error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->accessibleName(), "error");
    EXPECT_EQ(gone->findChild<QWidget*>("recorderChart")->isVisible(), false);

    b.catalogue[1].used = false;
    auto partly = b.view(b.record({"a", "b", "c"}));
    EXPECT_EQ(partly->activeSignals().size(), 2u);
    EXPECT_EQ(partly->unusedErrorText(), "Signal b not active!");
    ASSERT_NE(partly->findChild<AutoFitText*>("unused_error"), nullptr);

    // No inactive signal named: the general texts.
    auto none = b.view(b.record({}));
    EXPECT_EQ(none->errorText(), recorder_texts::signalCouldNotBeFound);
    EXPECT_EQ(none->unusedErrorText(), recorder_texts::signalNotActive);
}

TEST(RecorderView, ADeliveryWithoutAnActiveSignalAsksForIt)
{
    Bench b;
    auto state = b.view(b.record({"a", "b"}));
    common::LiveData data;
    data.emplace("a", ramp(kT0, 0.5));
    b.deliver(*state, std::move(data));
    EXPECT_EQ(b.checked, std::vector<std::string>{"b"});
}

TEST(RecorderView, PausingFreezesTheWindowAndAsksForHistory)
{
    Bench b;
    auto state = b.running();
    // Before the first live sample pausing does nothing.
    auto fresh = b.view(b.record({"a"}));
    fresh->pause();
    EXPECT_FALSE(fresh->isPaused());

    const std::int64_t d = state->displayedUs();
    state->pause();
    ASSERT_TRUE(state->isPaused());
    EXPECT_FALSE(state->isRunningFrames());
    ASSERT_FALSE(b.pauses.empty());
    EXPECT_TRUE(b.pauses.back().second);
    ASSERT_EQ(b.history.size(), 1u);
    EXPECT_NEAR(b.history[0].fromUs, d - 13333333.33, 1);
    EXPECT_EQ(b.history[0].toUs, d);
    EXPECT_EQ(b.history[0].windowUs, 10 * kSecond);
    EXPECT_EQ(b.history[0].widthPx, 800);
    EXPECT_EQ(b.history[0].type, common::PausedDataType::zoom);
    EXPECT_EQ(b.history[0].ids, (std::vector<std::string>{"a", "b"}));
    const auto& x = state->chart()->config().xAxisProperties;
    EXPECT_EQ(*x.min, d - 10 * kSecond);
    EXPECT_EQ(*x.max, d);
    EXPECT_TRUE(state->chart()->config().cursorEnabled);
    EXPECT_EQ(state->pauseButton()->text(), recorder_texts::playGlyph);

    // A live delivery while paused is dropped; the history answer is merged.
    b.second(*state, kT0 + 13 * kSecond);
    EXPECT_TRUE(state->repository().chartData->empty());
    common::PausedData answer;
    answer.batches.emplace("a", common::SignalBatch::interleavedPairs({kT0, 1.0, kT0 + 1, 2.0}));
    state->dataChannel().add(common::InstrumentData(answer));
    EXPECT_EQ(state->repository().chartData->size(), 1u);

    // After resume an answer is dropped.
    state->resume();
    EXPECT_FALSE(b.pauses.back().second);
    EXPECT_TRUE(state->isRunningFrames());
    EXPECT_EQ(state->displayedUs(), 0);
    EXPECT_NE(state->findChild<QWidget*>("waitingText"), nullptr);
    state->dataChannel().add(common::InstrumentData(answer));
    EXPECT_TRUE(state->repository().chartData->empty());
}

TEST(RecorderView, PausedZoomAsksOnlyWhenTheHistoryNoLongerFits)
{
    struct Case
    {
        double ratio;
        bool asks;
    };
    for (const Case c : {Case{0.8, false}, Case{0.7, true}}) {
        Bench b;
        auto state = b.running();
        state->pause();
        const auto& repo = state->repository();
        const std::int64_t mid = (repo.visibleStartUs + repo.visibleEndUs) / 2;
        state->onPlotScaleUpdate(gesture(pinchFor(c.ratio), {}));
        EXPECT_NEAR(static_cast<double>(repo.displayWindow), c.ratio * 10 * kSecond, 2);
        EXPECT_NEAR(static_cast<double>(repo.visibleStartUs + repo.visibleEndUs) / 2, mid, 2);
        ASSERT_EQ(b.history.size(), c.asks ? 2u : 1u) << c.ratio;
        if (c.asks) {
            const auto& asked = b.history.back();
            EXPECT_EQ(asked.type, common::PausedDataType::zoom);
            EXPECT_NEAR(asked.fromUs, repo.visibleStartUs - 2333333.33, 2);
            EXPECT_NEAR(asked.toUs, repo.visibleEndUs + 2333333.33, 2);
            EXPECT_EQ(state->pausedZoomWindowUs(), repo.displayWindow);
        }
    }
}

TEST(RecorderView, PinchLimitsTheWindow)
{
    struct Case
    {
        bool paused;
        double ratio;
        std::int64_t window;
        bool rangeKept;
    };
    const std::vector<Case> cases{{false, 0.03, 500000, true},
                                  {true, 0.00005, 1000, true},
                                  {true, 0.002, 20000, false},
                                  {false, 6.1, 60 * kSecond, true},
                                  {true, 6.1, 60 * kSecond, true}};
    for (const auto& c : cases) {
        Bench b;
        auto state = b.running();
        if (c.paused)
            state->pause();
        const auto& repo = state->repository();
        const auto range = std::pair(repo.visibleStartUs, repo.visibleEndUs);
        state->onPlotScaleUpdate(gesture(pinchFor(c.ratio), {}));
        EXPECT_NEAR(static_cast<double>(repo.displayWindow), static_cast<double>(c.window), 2)
            << c.ratio;
        EXPECT_EQ(std::pair(repo.visibleStartUs, repo.visibleEndUs) == range, c.rangeKept)
            << c.ratio;
    }
}

TEST(RecorderView, ControlWheelNotchesZoomAroundThePointer)
{
    struct Case
    {
        double scroll;
        double window;
    };
    for (const Case c : {Case{120, 10 / 0.95}, Case{-120, 10 / 1.05}}) {
        Bench b;
        auto state = b.running();
        state->pause();
        b.control = true;
        state->onPlotScaleUpdate(chart::wheelZoomDetails(QPointF(400, 50), c.scroll));
        EXPECT_NEAR(static_cast<double>(state->repository().displayWindow), c.window * kSecond, 2);
        // The time axis zooms the same way, only with Control.
        Bench other;
        auto axis = other.running();
        axis->onTimeAxisScaleUpdate(chart::wheelZoomDetails(QPointF(400, 10), c.scroll));
        EXPECT_EQ(axis->repository().displayWindow, 10 * kSecond);
        other.control = true;
        axis->onTimeAxisScaleUpdate(chart::wheelZoomDetails(QPointF(400, 10), c.scroll));
        EXPECT_NEAR(static_cast<double>(axis->repository().displayWindow), c.window * kSecond, 2);
    }
}

TEST(RecorderView, DragsMoveTheValueAxesAndPanTheHistory)
{
    Bench b;
    auto state = b.running();
    auto& repo = state->repository();
    for (auto& [id, axis] : repo.yAxisProperties)
        axis->limits = {0, 10};
    // Live, a horizontal drag changes nothing.
    const auto range = std::pair(repo.visibleStartUs, repo.visibleEndUs);
    state->onPlotScaleUpdate(gesture(1, {100, 0}));
    EXPECT_TRUE(repo.yAxisProperties.at("a")->autoscale);
    EXPECT_EQ(std::pair(repo.visibleStartUs, repo.visibleEndUs), range);
    // 100 px down: every axis by 20 % of its span, autoscale off.
    state->onPlotScaleUpdate(gesture(1, {0, 100}));
    for (const auto& [id, axis] : repo.yAxisProperties) {
        EXPECT_FALSE(axis->autoscale) << id;
        EXPECT_DOUBLE_EQ(axis->limits.first, 2) << id;
        EXPECT_DOUBLE_EQ(axis->limits.second, 12) << id;
    }
    // Paused, 50 px right on 800 px with 10 s shows 0.625 s earlier.
    state->pause();
    const std::int64_t start = repo.visibleStartUs;
    state->onPlotScaleUpdate(gesture(1, {50, 0}));
    EXPECT_EQ(repo.visibleStartUs, start - 625000);
    EXPECT_EQ(repo.displayWindow, 10 * kSecond);
    // The gesture's end stores the window.
    state->onPlotScaleEnd();
    ASSERT_FALSE(b.stored.empty());
    EXPECT_EQ(b.stored.back()->displayWindowInMicroseconds(), 10 * kSecond);
}

TEST(RecorderView, ResumeRestoresAutoscaleOnTheAxesThatHadIt)
{
    Bench b;
    auto state = b.running();
    auto& repo = state->repository();
    repo.yAxisProperties.at("b")->autoscale = false;
    state->pause();
    state->onPlotScaleUpdate(gesture(1, {0, 10}));
    EXPECT_FALSE(repo.yAxisProperties.at("a")->autoscale);
    state->resume();
    EXPECT_TRUE(repo.yAxisProperties.at("a")->autoscale);
    EXPECT_FALSE(repo.yAxisProperties.at("b")->autoscale);
    EXPECT_FALSE(repo.isPaused);
}

TEST(RecorderView, ValueAxisGestures)
{
    Bench b;
    auto state = b.running({"a", "b"}, true);
    auto& repo = state->repository();
    auto& axisA = *repo.yAxisProperties.at("a");
    // A vertical drag on an axis of −4..−4 widens it first.
    axisA.limits = {-4, -4};
    state->onAxisScaleStart("a");
    EXPECT_EQ(qAlpha(repo.axisHighlightColors.at("a")), 100);
    state->onAxisScaleUpdate("a", gesture(1, {0, 0}));
    EXPECT_EQ(axisA.limits, (YAxisProperties::Limits{-6, -2}));
    state->onAxisScaleEnd("a");
    EXPECT_EQ(repo.axisHighlightColors.at("a"), 0u);
    EXPECT_EQ(b.stored.back(), state->record());
    // Control and a wheel step of 100 down: each end outward by 2.02 %.
    axisA.limits = {0, 10};
    state->onAxisScaleUpdate("a", chart::wheelZoomDetails(QPointF(10, 10), 100));
    EXPECT_NEAR(axisA.limits.first, -0.202, 1e-9);
    EXPECT_NEAR(axisA.limits.second, 10.202, 1e-9);
    // The shared axis refuses a pinch that would turn it over.
    repo.singleYAxisProperties->limits = {0, 1};
    state->onAxisScaleUpdate({}, gesture(600, {0, 0}));
    EXPECT_EQ(repo.singleYAxisProperties->limits, (YAxisProperties::Limits{0, 1}));
    // Non-finite limits are never stored.
    axisA.limits = {0, 1e308};
    state->onAxisScaleUpdate("a", gesture(1, {0, 1e10}));
    EXPECT_EQ(axisA.limits, (YAxisProperties::Limits{0, 1e308}));
}

TEST(RecorderView, DoubleTapFitsVisibleDataWhilePausedAndAllDataWhileLive)
{
    Bench b;
    auto state = b.running({"a"});
    auto& repo = state->repository();
    auto& axis = *repo.yAxisProperties.at("a");
    axis.autoscale = false;
    axis.limits = {100, 200};
    state->onAxisDoubleTap("a");
    EXPECT_TRUE(axis.autoscale);
    const auto live = axis.limits;
    EXPECT_DOUBLE_EQ(live.first, 0);
    EXPECT_NEAR(live.second, 0.99, 1e-9);
    EXPECT_EQ(b.stored.back(), state->record());

    state->pause();
    repo.visibleStartUs = static_cast<std::int64_t>(kT0 + 10);
    repo.visibleEndUs = static_cast<std::int64_t>(kT0 + 30);
    common::PausedData answer;
    answer.batches.emplace("a", common::SignalBatch::interleavedPairs(
                                    {kT0, 7.0, kT0 + 20, 3.0, kT0 + 40, 1.0, kT0 + 50, -9.0}));
    state->dataChannel().add(common::InstrumentData(answer));
    state->onAxisDoubleTap("a");
    // The sample before the start (7) counts; the first after the end (1) does not.
    EXPECT_EQ(axis.limits, (YAxisProperties::Limits{3, 7}));

    // Nothing to fit: the limits stay.
    Bench empty;
    auto waiting = empty.view(empty.record({"a"}));
    auto& still = *waiting->repository().yAxisProperties.at("a");
    still.limits = {1, 2};
    waiting->onAxisDoubleTap("a");
    EXPECT_EQ(still.limits, (YAxisProperties::Limits{1, 2}));
}

TEST(RecorderView, CursorReadoutListsTheSignalsUnderTheCursor)
{
    Bench b;
    auto state = b.running();
    state->pause();
    state->repository().yAxisProperties.at("a")->resolution = 1;
    state->onCursorValues(
        {{"a", QPointF(kT0, 1.23456)}, {"gone", QPointF(kT0, 2)}, {"b", QPointF(kT0, 7)}});
    QWidget* readout = state->cursorReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->size(), QSize(100, 2 * 20 + 16));
}

TEST(RecorderView, APausedViewComesBackPausedAndAsksTheSameRange)
{
    Bench b;
    auto record = b.record({"a", "b"});
    auto state = b.view(record);
    for (int s = 1; s <= 12; ++s)
        b.second(*state, kT0 + s * kSecond);
    state->pause();
    const HistoryCall first = b.history.back();
    state.reset();
    EXPECT_FALSE(b.pauses.back().second);
    EXPECT_TRUE(record->recorderRepository()->isPaused);

    auto again = b.view(record);
    EXPECT_TRUE(again->isPaused());
    EXPECT_FALSE(again->isRunningFrames());
    EXPECT_TRUE(b.pauses.back().second);
    ASSERT_EQ(b.history.size(), 2u);
    EXPECT_EQ(b.history.back().fromUs, first.fromUs);
    EXPECT_EQ(b.history.back().toUs, first.toUs);
    // The held history is shown once after the next frame.
    int published = 0;
    QObject::connect(again->chartChannel(), &chart::ChartDataController::dataAdded,
                     [&](const chart::ChartData&) { ++published; });
    b.frames.tick();
    b.frames.tick();
    EXPECT_EQ(published, 1);
}

TEST(RecorderView, SettingsWhilePausedResumesFirst)
{
    Bench b;
    auto state = b.running();
    state->pause();
    state->repository().displayWindow = 2000;
    common::runDetached(state->openRecorderSettings(), {});
    EXPECT_FALSE(state->isPaused());
    EXPECT_FALSE(b.pauses.back().second);
    EXPECT_EQ(state->repository().displayWindow, 500000);
    // The shown time is kept, so the view comes back without the waiting text.
    EXPECT_TRUE(state->repository().lastDisplayedUs.has_value());
}

TEST(RecorderView, AResetEmptiesTheChartAndReleasesAPause)
{
    Bench b;
    auto state = b.running();
    state->pause();
    b.events->publish(common::SignalsResetMessage{});
    QTest::qWait(0);
    EXPECT_FALSE(state->isPaused());
    EXPECT_FALSE(b.pauses.back().second);
    EXPECT_TRUE(state->repository().chartData->empty());
    EXPECT_FALSE(state->repository().lastDisplayedUs.has_value());
    EXPECT_NE(state->findChild<QWidget*>("waitingText"), nullptr);
}

TEST(RecorderView, GesturesWaitForAChartWidth)
{
    Bench b;
    auto state = b.running();
    state->chartRowResized(0);
    const std::int64_t window = state->repository().displayWindow;
    state->onPlotScaleUpdate(gesture(pinchFor(0.5), {}));
    state->onPlotScaleUpdate(gesture(1, {0, 100}));
    EXPECT_EQ(state->repository().displayWindow, window);
    EXPECT_TRUE(state->repository().yAxisProperties.at("a")->autoscale);
}

TEST(RecorderView, LegendRunsInReverseOrderAndTheBaselineRowShows)
{
    Bench b;
    auto state = b.running({"a", "b"}, true);
    auto& single = *state->repository().singleYAxisProperties;
    single.yAxisTextDisplay = YAxisTextDisplay::baseline;
    single.autoscale = false;
    single.limits = {0, 10};
    state->onAxisScaleEnd({});
    auto* baseline = state->findChild<QLabel*>("baseline");
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(baseline->text(), "0.0*");
    auto* legend = state->findChild<GraphLegend*>();
    ASSERT_NE(legend, nullptr);
    ASSERT_EQ(legend->dialogEntries().size(), 2u);
    EXPECT_TRUE(legend->dialogEntries()[0].text.startsWith("b"));
    const auto config = state->chartConfig(800);
    EXPECT_EQ(config.chartType, chart::ChartType::singleAxis);
    ASSERT_TRUE(config.singleAxisProperties.has_value());
    EXPECT_EQ(config.singleAxisProperties->label(0, 50), "* +0.00");
    EXPECT_EQ(config.singleAxisProperties->label(2.5, 50), "+2.50");
}

// A tile too low for a part of its header leaves it out rather than cut it or let it hang
// over the tile's edge: from 38 px (the top padding and the icons) every part shows, whole.
TEST(RecorderView, ShortTilesDropWhatDoesNotFitTheirHeight)
{
    Bench b;
    auto state = b.running();
    for (const int height : {26, 32, 36, 38, 40, 60}) {
        testing_support::grabWidgetToPng(*state, QStringLiteral("recorder_tile_%1").arg(height),
                                         400, height);
        const QRect tile = state->rect();
        std::vector<std::pair<const char*, QWidget*>> parts{
            {"title", state->card()->headerLead()},
            {"pause", state->pauseButton()},
            {"settings", state->card()->settingsButton()}};
        for (const auto& [name, part] : parts) {
            ASSERT_TRUE(part) << name;
            if (!part->isVisibleTo(state.get()))
                continue;
            const QRect at(part->mapTo(state.get(), QPoint(0, 0)), part->size());
            EXPECT_TRUE(tile.contains(at)) << name << " hangs out of a tile " << height << " high";
            EXPECT_GE(at.height(), part->minimumSizeHint().height())
                << name << " cut in a tile " << height << " high";
            EXPECT_GE(at.height(), part->sizeHint().height())
                << name << " cut in a tile " << height << " high";
        }
        // Nothing left in the header: the chart takes the whole tile.
        if (height < 34) {
            EXPECT_FALSE(state->card()->header()->isVisibleTo(state.get())) << height;
            EXPECT_EQ(state->card()->content()->height(), height);
        }
        if (height >= 38)
            for (const auto& [name, part] : parts)
                EXPECT_TRUE(part->isVisibleTo(state.get())) << name << " at " << height;
    }
}

TEST(RecorderFrames, TheTickerRunsOnlyWhileSubscribed)
{
    auto& ticker = recorder::FrameTicker::shared();
    ASSERT_FALSE(ticker.isRunning());
    int frames = 0;
    const int token = ticker.subscribe([&] { ++frames; });
    EXPECT_TRUE(ticker.isRunning());
    // Waits for the frame rather than a fixed time: a loaded machine runs timers late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 1; }, 20000));
    ticker.unsubscribe(token);
    EXPECT_FALSE(ticker.isRunning());

    // A post-frame shot runs once, after the next tick, and keeps the timer alive until then.
    QObject context;
    int shots = 0;
    ticker.afterNextFrame(&context, [&] { ++shots; });
    EXPECT_TRUE(ticker.isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ticker.isRunning(); }, 20000));
    EXPECT_EQ(shots, 1);
}

// The display clock outlasts the view that anchored it: a view built later reads the same
// clock, not one of its own that starts at zero.
TEST(RecorderFrames, EveryViewReadsTheSameClock)
{
    const auto first = recorder::RecorderPlatform::system();
    const std::int64_t start = first.clockUs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.clockUs() - start >= 50000; }, 20000));
    const std::int64_t earlier = first.clockUs();
    const auto later = recorder::RecorderPlatform::system();
    EXPECT_GE(later.clockUs(), earlier);
}

TEST(RecorderFrames, ShotsRunOnceAfterTheFramesCallbacks)
{
    recorder::ManualFrameSource frames;
    std::vector<std::string> order;
    frames.subscribe([&] { order.push_back("frame"); });
    {
        QObject gone;
        frames.afterNextFrame(&gone, [&] { order.push_back("gone"); });
    }
    QObject context;
    frames.afterNextFrame(&context, [&] { order.push_back("shot"); });
    EXPECT_TRUE(order.empty());
    frames.tick();
    frames.tick();
    // The shot whose context went never runs.
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "shot", "frame"}));
}

} // namespace recorder_view_test
