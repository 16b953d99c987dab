#include "chart_fixtures.h"
#include "quorvane/chart/gestures.h"
#include "quorvane/chart/quorvane_chart.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

namespace chart {
namespace {

using testing::axis;
using testing::dataMap;
using testing::series;

constexpr int kShortTimeout = 30;

// Everything the chart reported, in order.
struct Reports
{
    std::vector<QString> events;
    std::vector<ScaleUpdateDetails> updates;
    std::vector<ScaleEndDetails> ends;
    std::vector<CursorValues> cursor;
};

void hookStrip(SeriesProperties& props, Reports& reports, const QString& name)
{
    props.onDoubleTap = [&reports, name] {
        reports.events.push_back(name + ":doubleTap");
    };
    props.onScaleStart = [&reports, name](const ScaleStartDetails&) {
        reports.events.push_back(name + ":start");
    };
    props.onScaleUpdate = [&reports, name](const ScaleUpdateDetails& d) {
        reports.events.push_back(name + ":update");
        reports.updates.push_back(d);
    };
    props.onScaleEnd = [&reports, name](const ScaleEndDetails& d) {
        reports.events.push_back(name + ":end");
        reports.ends.push_back(d);
    };
}

class ChartGestures : public ::testing::Test
{
protected:
    // `onScreen`: a real (offscreen) window, which touch input through the window system
    // needs; otherwise the chart is never shown as a window.
    void build(ChartType type, bool cursorEnabled, bool onScreen = false)
    {
        ChartConfig config;
        config.chartType = type;
        config.cursorEnabled = cursorEnabled;
        config.xAxisProperties = axis("time", 10000.0, 20000.0);
        config.xAxisProperties.divisions = 5;
        hookStrip(config.xAxisProperties, reports, "x");
        for (const char* id : {"a", "b"}) {
            auto props = axis(id, 0.0, 10.0);
            hookStrip(props, reports, id);
            config.seriesProperties.insert({id, props});
        }
        config.onScaleStart = [this](const ScaleStartDetails&) {
            reports.events.push_back("plot:start");
        };
        config.onScaleUpdate = [this](const ScaleUpdateDetails& d) {
            reports.events.push_back("plot:update");
            reports.updates.push_back(d);
        };
        config.onScaleEnd = [this](const ScaleEndDetails& d) {
            reports.events.push_back("plot:end");
            reports.ends.push_back(d);
        };
        config.onLongPressStart = [this](const LongPressStartDetails&) {
            reports.events.push_back("plot:longPressStart");
        };
        config.onCursorValues = [this](const LongPressMoveUpdateDetails&, const CursorValues& v) {
            reports.events.push_back("plot:cursor");
            reports.cursor.push_back(v);
        };
        config.onLongPressEnd = [this](const LongPressEndDetails&) {
            reports.events.push_back("plot:longPressEnd");
        };
        chart.setConfig(std::move(config));
        chart.setGestureSettings({18, kShortTimeout, kShortTimeout});
        overlay = new QLabel("cursor");
        chart.setCursorOverlay(overlay);
        chart.setDataController(&controller);
        // Two strips of 60 leave the plot 1200 wide.
        chart.resize(1320, 330);
        if (!onScreen)
            chart.setAttribute(Qt::WA_DontShowOnScreen);
        chart.show();
        controller.add(dataMap({{"a", series({10000, 1, 12100, 2, 16000, 3})},
                                {"b", series({10000, 4, 14000, 5, 20000, 6})}}));
        QApplication::processEvents();
    }

    QWidget* child(const char* name)
    {
        return chart.findChild<QWidget*>(QString::fromLatin1(name));
    }

    static void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    static void wheel(QWidget* w, int angleY, Qt::KeyboardModifiers modifiers)
    {
        const QPointF pos(10, 20);
        QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    static void waitPast(int ms) { QTest::qWait(ms * 3); }
    // A loaded machine can run the gesture timer late, so a fixed wait alone is not enough.
    template <typename Condition>
    static bool waitUntil(Condition condition)
    {
        return QTest::qWaitFor(condition, 20000);
    }

    Reports reports;
    ChartDataController controller;
    QuorvaneChart chart;
    QLabel* overlay = nullptr;
};

TEST_F(ChartGestures, CtrlWheelOverAStripScales)
{
    build(ChartType::multipleAxis, false);
    QWidget* strip = child("valueStrip:a");
    ASSERT_TRUE(strip);
    wheel(strip, -100, Qt::ControlModifier); // scroll delta y = 100
    wheel(strip, 100, Qt::ControlModifier);  // scroll delta y = -100
    wheel(strip, -100, Qt::NoModifier);
    ASSERT_EQ(reports.events, (std::vector<QString>{"a:update", "a:update"}));
    EXPECT_DOUBLE_EQ(reports.updates[0].scale, 0.9);
    EXPECT_DOUBLE_EQ(reports.updates[0].verticalScale, 0.9);
    EXPECT_EQ(reports.updates[0].focalPointDelta, QPointF(0, -10));
    EXPECT_EQ(reports.updates[0].localFocalPoint, QPointF(10, 20));
    EXPECT_DOUBLE_EQ(reports.updates[1].scale, 1.1);
    EXPECT_EQ(reports.updates[1].focalPointDelta, QPointF(0, 10));
}

TEST_F(ChartGestures, HistogramPlotHasNoWheelZoomButItsBinAxisHas)
{
    build(ChartType::histogram, false);
    wheel(child("plot"), -100, Qt::ControlModifier);
    EXPECT_TRUE(reports.events.empty());
    wheel(child("binAxis"), -100, Qt::ControlModifier);
    EXPECT_EQ(reports.events, (std::vector<QString>{"x:update"}));
}

// The owner's mark stands on the surfaces whose sideways drags pan (the plot and the
// horizontal strip), not on the value strips, and goes with the owner's next config.
TEST_F(ChartGestures, TheSidewaysDragMarkStandsOnThePlotAndTheHorizontalStripOnly)
{
    const char* mark = "keepsSidewaysDrags";
    for (const bool placed : {false, true}) {
        build(placed ? ChartType::histogram : ChartType::multipleAxis, false);
        ChartConfig config = chart.config();
        config.histogramPlacedByX = placed;
        config.sidewaysDragMark = mark;
        chart.setConfig(config);
        QWidget* strip = child("timeStrip");
        ASSERT_TRUE(strip) << placed;
        EXPECT_FALSE(strip->isHidden()) << placed;
        for (const char* name : {"plot", "timeStrip"})
            EXPECT_TRUE(child(name)->property(mark).toBool()) << name << placed;
        EXPECT_FALSE(child("valueStrip:a")->property(mark).toBool()) << placed;
        config.sidewaysDragMark.clear();
        chart.setConfig(config);
        for (const char* name : {"plot", "timeStrip"})
            EXPECT_FALSE(child(name)->property(mark).isValid()) << name << placed;
    }
}

TEST_F(ChartGestures, TapOnAStripEndsTheScaleWithBlankDetails)
{
    build(ChartType::multipleAxis, false);
    QWidget* strip = child("timeStrip");
    ASSERT_TRUE(strip);
    mouse(strip, QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton);
    mouse(strip, QEvent::MouseButtonRelease, {50, 10}, Qt::NoButton);
    EXPECT_TRUE(reports.events.empty()); // waits for a second tap
    ASSERT_TRUE(waitUntil([this] { return !reports.events.empty(); }));
    waitPast(kShortTimeout);
    ASSERT_EQ(reports.events, (std::vector<QString>{"x:end"}));
    EXPECT_EQ(reports.ends[0].velocity, QPointF());
}

TEST_F(ChartGestures, DoubleTapOnAStrip)
{
    build(ChartType::multipleAxis, false);
    QWidget* strip = child("valueStrip:b");
    for (int i = 0; i < 2; ++i) {
        mouse(strip, QEvent::MouseButtonPress, {30, 100}, Qt::LeftButton);
        mouse(strip, QEvent::MouseButtonRelease, {30, 100}, Qt::NoButton);
    }
    waitPast(kShortTimeout);
    EXPECT_EQ(reports.events, (std::vector<QString>{"b:doubleTap"}));
}

TEST_F(ChartGestures, TapOnThePlotEndsTheScale)
{
    build(ChartType::multipleAxis, true);
    mouse(child("plot"), QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton);
    mouse(child("plot"), QEvent::MouseButtonRelease, {50, 10}, Qt::NoButton);
    EXPECT_EQ(reports.events, (std::vector<QString>{"plot:end"}));
}

TEST_F(ChartGestures, DragOnThePlotReportsAScaleGesture)
{
    build(ChartType::multipleAxis, false);
    QWidget* plot = child("plot");
    mouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(plot, QEvent::MouseMove, {105, 100}, Qt::LeftButton); // within the slop
    mouse(plot, QEvent::MouseMove, {140, 110}, Qt::LeftButton);
    mouse(plot, QEvent::MouseMove, {150, 110}, Qt::LeftButton);
    mouse(plot, QEvent::MouseButtonRelease, {150, 110}, Qt::NoButton);
    EXPECT_EQ(reports.events,
              (std::vector<QString>{"plot:start", "plot:update", "plot:update", "plot:end"}));
    ASSERT_EQ(reports.updates.size(), 2u);
    EXPECT_EQ(reports.updates[0].focalPointDelta, QPointF(40, 10));
    EXPECT_EQ(reports.updates[1].focalPointDelta, QPointF(10, 0));
    EXPECT_DOUBLE_EQ(reports.updates[1].scale, 1);
    EXPECT_EQ(reports.updates[1].localFocalPoint, QPointF(150, 110));
}

TEST_F(ChartGestures, LongPressShowsTheCursorAndReportsValuesAtThePlotsWidth)
{
    build(ChartType::multipleAxis, true);
    QWidget* plot = child("plot");
    ASSERT_EQ(plot->width(), 1200);
    mouse(plot, QEvent::MouseButtonPress, {300, 50}, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->geometry().right(), plot->width() - 1);
    EXPECT_EQ(overlay->parentWidget(), plot);
    mouse(plot, QEvent::MouseMove, {600, 50}, Qt::LeftButton);
    // A data event keeps the cursor where it is.
    controller.add(dataMap({{"a", series({10000, 1, 12100, 2, 16000, 3})}}));
    EXPECT_TRUE(overlay->isVisible());
    mouse(plot, QEvent::MouseButtonRelease, {600, 50}, Qt::NoButton);
    EXPECT_FALSE(overlay->isVisible());

    EXPECT_EQ(reports.events, (std::vector<QString>{"plot:longPressStart", "plot:cursor",
                                                    "plot:cursor", "plot:longPressEnd"}));
    ASSERT_EQ(reports.cursor.size(), 2u);
    // t = 12,500: a's pair at 12,100 is within 1000, b's nearest (14,000) is not.
    EXPECT_EQ(reports.cursor[0], (CursorValues{{"a", QPointF(12500, 2)}}));
    // t = 15,000: a's pair at 16,000 and b's at 14,000 both lie within 1000.
    EXPECT_EQ(reports.cursor[1],
              (CursorValues{{"a", QPointF(15000, 3)}, {"b", QPointF(15000, 5)}}));
}

TEST_F(ChartGestures, TurningTheCursorOffMidPressHidesLineAndBoxAndFreesTheHold)
{
    build(ChartType::multipleAxis, true);
    QWidget* plot = child("plot");
    EXPECT_TRUE(plot->property(kClaimsLongPressProperty).toBool());
    mouse(plot, QEvent::MouseButtonPress, {600, 50}, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return overlay->isVisible(); }));
    // Whether a bright column stands within a pixel of x.
    const auto lineAt = [plot](int x) {
        const QImage picture = plot->grab().toImage();
        for (int column = x - 1; column <= x + 1; ++column) {
            int lit = 0;
            for (int y = 0; y < picture.height(); ++y)
                lit += picture.pixelColor(column, y).lightness() > 200 ? 1 : 0;
            if (lit > picture.height() / 2)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(lineAt(600));
    // As a recorder does on resume, while the press never ended on the plot
    // (another gesture took the pointer).
    auto config = chart.config();
    config.cursorEnabled = false;
    chart.setConfig(config);
    QApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(lineAt(600));
    EXPECT_FALSE(plot->property(kClaimsLongPressProperty).toBool());
}

TEST_F(ChartGestures, WithoutCursorALongPressReportsNothingOfTheCursor)
{
    build(ChartType::multipleAxis, false);
    QWidget* plot = child("plot");
    mouse(plot, QEvent::MouseButtonPress, {300, 50}, Qt::LeftButton);
    waitPast(kShortTimeout);
    EXPECT_FALSE(overlay->isVisible());
    mouse(plot, QEvent::MouseButtonRelease, {300, 50}, Qt::NoButton);
    EXPECT_EQ(reports.events, (std::vector<QString>{"plot:end"}));
}

TEST(CursorValues, UsesThePlotWidthAndTheTolerance)
{
    const auto data = dataMap({{"a", series({12100, 7})}, {"b", series({14000, 8})}});
    const auto values =
        cursorValues(300, 1200, AxisRange{10000.0, 20000.0}, *data, {"a", "b", "missing"});
    EXPECT_EQ(values, (CursorValues{{"a", QPointF(12500, 7)}}));
    EXPECT_TRUE(cursorValues(300, 0, AxisRange{10000.0, 20000.0}, *data, {"a"}).empty());
}

} // namespace
} // namespace chart

namespace chart {
namespace {

TEST_F(ChartGestures, APlainWheelIsLeftToTheScrollArea)
{
    build(ChartType::multipleAxis, false);
    for (const char* name : {"valueStrip:a", "plot", "timeStrip"}) {
        QWidget* w = child(name);
        ASSERT_TRUE(w) << name;
        const QPointF pos(10, 20);
        QWheelEvent plain(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &plain);
        EXPECT_FALSE(plain.isAccepted()) << name;
        QWheelEvent zoom(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &zoom);
        EXPECT_TRUE(zoom.isAccepted()) << name;
    }
}

} // namespace
} // namespace chart

#include <QPointingDevice>
#include <QTouchEvent>

namespace chart {
namespace {

// Touch gestures through the window system. They need a touch screen registered with it
// (QTest::createTouchDevice) and the chart shown as an exposed window: a widget with
// WA_DontShowOnScreen has no window that the touch points could be delivered to.
struct TouchCase
{
    const char* name;
    const char* target;
    bool cancel; // the window system cancels the touch mid-pinch
    std::vector<QString> events;
};

class TouchGestures : public ChartGestures, public ::testing::WithParamInterface<TouchCase>
{};

TEST_P(TouchGestures, PinchScalesAndACancelEndsOnce)
{
    const auto& c = GetParam();
    build(ChartType::multipleAxis, false, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    static QPointingDevice* const screen = QTest::createTouchDevice();
    QWidget* w = child(c.target);
    ASSERT_TRUE(w);
    const QPoint centre = w->rect().center();
    QTest::touchEvent(w, screen).press(0, centre - QPoint(0, 10)).press(1, centre + QPoint(0, 10));
    for (int step = 1; step <= 3; ++step) {
        QTest::touchEvent(w, screen)
            .move(0, centre - QPoint(0, 10 + 8 * step))
            .move(1, centre + QPoint(0, 10 + 8 * step));
    }
    if (c.cancel) {
        QTouchEvent cancel(QEvent::TouchCancel, screen);
        QApplication::sendEvent(w, &cancel);
    } else {
        QTest::touchEvent(w, screen)
            .release(0, centre - QPoint(0, 34))
            .release(1, centre + QPoint(0, 34));
    }
    QApplication::processEvents();
    EXPECT_EQ(reports.events, c.events);
    ASSERT_FALSE(reports.updates.empty());
    EXPECT_GT(reports.updates.back().scale, 1); // the fingers moved apart
    ASSERT_EQ(reports.ends.size(), 1u);
    if (c.cancel) {
        EXPECT_EQ(reports.ends[0].velocity, QPointF()); // blank details
    }
}

// Each step moves both fingers, and each moved finger reports an update.
std::vector<QString> pinchReports(const QString& who)
{
    std::vector<QString> events{who + ":start"};
    events.insert(events.end(), 6, who + ":update");
    events.push_back(who + ":end"); // once, also when cancelled
    return events;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TouchGestures,
    ::testing::Values(TouchCase{"pinchOnThePlot", "plot", false, pinchReports("plot")},
                      TouchCase{"pinchOnAStrip", "valueStrip:a", false, pinchReports("a")},
                      TouchCase{"cancelOnAStrip", "valueStrip:a", true, pinchReports("a")},
                      TouchCase{"cancelOnThePlot", "plot", true, pinchReports("plot")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace chart
