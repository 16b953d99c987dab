#include "chart_fixtures.h"
#include "quorvane/chart/line_geometry.h"
#include "quorvane/chart/paint_helpers.h"
#include "quorvane/chart/plot_painters.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace chart {
namespace {

using testing::series;

TEST(LineGeometry, ThreePairsGiveTwoConsecutiveSegments)
{
    const auto values = series({0, 0, 1, 1, 2, 0});
    const PlotMapping m{0, 2, 0, 1, 200, 100};
    const auto segments = segmentPairs(seriesVertices(*values, m));
    const std::vector<QPointF> expected{{0, 100}, {100, 0}, {100, 0}, {200, 100}};
    EXPECT_EQ(segments, expected);
}

TEST(LineGeometry, FewerThanTwoPairsDrawNothing)
{
    const PlotMapping m{0, 2, 0, 1, 200, 100};
    EXPECT_TRUE(segmentPairs(seriesVertices(*series({1, 1}), m)).empty());
    EXPECT_TRUE(segmentPairs(seriesVertices(*series({}), m)).empty());
}

TEST(LineGeometry, NonFiniteSamplesBreakTheLine)
{
    const auto values = series({0, 0, 1, NAN, 2, 0, 3, 1});
    const PlotMapping m{0, 3, 0, 1, 300, 100};
    const auto segments = segmentPairs(seriesVertices(*values, m));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0], QPointF(200, 100));
    EXPECT_EQ(segments[1], QPointF(300, 0));
}

// Far more pairs than columns: each column becomes one run of pixels covering every
// pair that falls in it.
TEST(LineGeometry, DenseSeriesBecomeColumnsCoveringEveryPair)
{
    std::vector<double> values;
    const int pairs = 100000;
    for (int i = 0; i < pairs; ++i) {
        values.push_back(i);
        values.push_back(std::sin(i * 0.37) * (1 + i % 7));
    }
    const PlotMapping m{0, pairs - 1.0, -8, 8, 100, 100};
    const auto strokes = seriesStrokes(values, m, 1);
    EXPECT_TRUE(strokes.segments.empty());
    ASSERT_EQ(strokes.columns.size(), 100u);
    for (int i = 0; i < pairs; ++i) {
        const QPointF p(m.px(values[2 * i]), m.py(values[2 * i + 1]));
        const auto c = std::min<std::size_t>(99, static_cast<std::size_t>(p.x()));
        const QRect& column = strokes.columns[c];
        ASSERT_EQ(column.left(), static_cast<int>(c));
        ASSERT_EQ(column.width(), 1);
        ASSERT_LE(column.top(), p.y() + 0.5) << i;
        ASSERT_GE(column.bottom() + 1, p.y() - 0.5) << i;
    }
}

// The plan's pieces each measured on a thread of its own, last first, and joined.
SeriesStrokes measuredOnThreads(StrokePlan& plan)
{
    std::vector<std::thread> threads;
    for (std::size_t piece = plan.pieces(); piece-- > 0;)
        threads.emplace_back([&plan, piece] { plan.measure(piece); });
    for (auto& thread : threads)
        thread.join();
    SeriesStrokes strokes;
    plan.join(strokes);
    return strokes;
}

// A dense series measured in pieces, on threads of their own, joins to the strokes of one
// pass: the lines across piece edges, over empty or unreadable columns and to the pairs
// outside the x range come out once each, in place.
TEST(LineGeometry, StrokesMeasuredInPiecesOnThreadsAreThoseOfOnePass)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double xMin;
        double xMax;
        // y of pair i, or NaN; pairs whose x the gap leaves out are not in the list.
        std::function<double(int)> y;
        std::function<bool(int)> gap;
    };
    const std::vector<Case> cases = {
        {"steady", 0, 199999, [](int i) { return std::sin(i * 1e-4) + 0.1 * (i % 7); },
         [](int) {
             return false;
         }},
        {"outside neighbours", 30000, 170000, [](int i) { return std::cos(i * 3e-5); },
         [](int) {
             return false;
         }},
        {"columns without pairs", 0, 199999, [](int i) { return i % 3 - 1.0; },
         [](int i) {
             return (i / 9000) % 4 == 1;
         }},
        {"unreadable columns", 0, 199999,
         [&](int i) { return (i / 7000) % 5 == 2 ? nan : std::sin(i * 2e-4); },
         [](int) {
             return false;
         }},
        {"a few pairs per column", 0, 19999, [](int i) { return (i * 37) % 11 - 5.0; },
         [](int) {
             return false;
         }},
    };
    for (const auto& c : cases) {
        std::vector<double> values;
        for (int i = 0; i < 200000; ++i) {
            if (c.gap(i))
                continue;
            values.push_back(i);
            values.push_back(c.y(i));
        }
        const PlotMapping m{c.xMin, c.xMax, -2, 2, 1000, 300};
        const SeriesStrokes whole = seriesStrokes(values, m, 1);
        ASSERT_FALSE(whole.columns.empty()) << c.name;
        for (const std::size_t wanted : {2u, 7u, 16u}) {
            StrokePlan plan;
            plan.reset(values, m, 1, 1, wanted);
            ASSERT_EQ(plan.pieces(), wanted) << c.name;
            const SeriesStrokes pieces = measuredOnThreads(plan);
            EXPECT_EQ(pieces.columns, whole.columns) << c.name << ", " << wanted << " pieces";
            EXPECT_EQ(pieces.segments, whole.segments) << c.name << ", " << wanted << " pieces";
        }
    }
}

// Pair blocks kept for one buffer from frame to frame, over lists that grow, start later or
// earlier, and mappings that zoom: each frame, measured in pieces on threads, gives the
// strokes of one pass over its list.
TEST(LineGeometry, PairBlocksKeptFromFrameToFrameGiveTheStrokesOfOnePass)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto buffer = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 400000; ++i) {
        buffer->push_back(i);
        // Unreadable runs and infinities across block and column edges.
        double y = std::sin(i * 1e-4) + 0.01 * (i % 13);
        if ((i / 5000) % 9 == 4 && i % 5000 < 700)
            y = nan;
        else if (i % 9973 == 31)
            y = inf;
        else if (i % 12011 == 7)
            y = -inf;
        buffer->push_back(y);
    }
    const std::shared_ptr<const void> keep = buffer;
    struct Frame
    {
        const char* name;
        std::size_t firstPair;
        std::size_t endPair;
        double xMin;
        double xMax;
        double width;
    };
    const std::vector<Frame> frames = {
        {"first list", 0, 300000, 0, 299999, 1000},
        {"the same again", 0, 300000, 0, 299999, 1000},
        {"grown", 0, 400000, 0, 399999, 1000},
        {"started later between blocks", 12345, 400000, 12345, 399999, 1000},
        {"zoomed", 12345, 400000, 150000.5, 290000.25, 700},
        {"started earlier", 100, 390000, 100, 389999, 1300},
        {"wider than the blocks serve", 100, 390000, 100, 389999, 9000},
    };
    PairBlocks blocks;
    for (const Frame& f : frames) {
        const SeriesValues list(keep, buffer->data() + 2 * f.firstPair,
                                2 * (f.endPair - f.firstPair));
        const PlotMapping m{f.xMin, f.xMax, -2, 2, f.width, 300};
        const SeriesStrokes whole = seriesStrokes(list, m, 1);
        ASSERT_FALSE(whole.columns.empty()) << f.name;
        StrokePlan plan;
        plan.reset(list, m, 1, 1, 7, &blocks);
        const SeriesStrokes pieces = measuredOnThreads(plan);
        EXPECT_EQ(pieces.columns, whole.columns) << f.name;
        EXPECT_EQ(pieces.segments, whole.segments) << f.name;
    }
    // The blocks measured are the extents of their pairs.
    const PairBlocks::Extent* extents = blocks.extents();
    const std::size_t firstBlock = (100 + PairBlocks::kPairs - 1) / PairBlocks::kPairs;
    int measured = 0;
    for (std::size_t b = firstBlock; b < 390000 / PairBlocks::kPairs; ++b) {
        if (std::isnan(extents[b].low))
            continue;
        ++measured;
        double low = inf;
        double high = -inf;
        for (std::size_t i = 0; i < PairBlocks::kPairs; ++i) {
            const double y = (*buffer)[2 * (b * PairBlocks::kPairs + i) + 1];
            low = y < low ? y : low;
            high = y > high ? y : high;
        }
        ASSERT_EQ(extents[b].low, low) << b;
        ASSERT_EQ(extents[b].high, high) << b;
    }
    EXPECT_GT(measured, 10000);
}

// A window moving over a recording, its blocks kept: the pairs of a block across a column
// edge are read only where its kept extent reaches beyond the rest of the column. Each frame,
// measured in pieces on threads, gives the strokes of one pass over its list.
TEST(LineGeometry, AMovingWindowOverKeptBlocksGivesTheStrokesOfOnePass)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto buffer = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 400000; ++i) {
        buffer->push_back(i);
        // Noise that keeps most edge blocks inside their columns, a steep stretch that does
        // not, and unreadable runs and infinities across block and column edges.
        double y = std::sin(i * 2e-5) + 0.2 * std::sin(i * 1.7) * std::cos(i * 0.31);
        if (i > 200000 && i < 230000)
            y = (i % 4000) * 5e-4;
        if ((i / 7000) % 11 == 5 && i % 7000 < 300)
            y = nan;
        else if (i % 15013 == 40)
            y = inf;
        buffer->push_back(y);
    }
    const std::shared_ptr<const void> keep = buffer;
    const double column = 300000.0 / 1000;
    struct Frame
    {
        const char* name;
        std::size_t endPair;
        double xMin;
        double span;
        double width;
    };
    const std::vector<Frame> frames = {
        {"first", 300000, 0, 299999, 1000},
        {"a fraction of a column on", 300000, 0.37 * column, 299999, 1000},
        {"again", 300000, 0.74 * column, 299999, 1000},
        {"whole columns on", 300000, 3.74 * column, 299999, 1000},
        {"back by a fraction", 300000, 3.5 * column, 299999, 1000},
        {"pairs appended", 350000, 4.1 * column, 299999, 1000},
        {"appended and moved on", 400000, 80000.3, 299999, 1000},
        {"a shorter span", 400000, 90000.7, 250000.5, 1000},
        {"a longer span", 400000, 60000.2, 330000, 1000},
        {"narrower", 400000, 60500.9, 330000, 640},
    };
    PairBlocks blocks;
    for (const Frame& f : frames) {
        const SeriesValues list(keep, buffer->data(), 2 * f.endPair);
        const PlotMapping m{f.xMin, f.xMin + f.span, -2, 2, f.width, 300};
        const SeriesStrokes whole = seriesStrokes(list, m, 1);
        ASSERT_FALSE(whole.columns.empty()) << f.name;
        for (const std::size_t pieces : {1u, 5u}) {
            StrokePlan plan;
            plan.reset(list, m, 1, 1, pieces, &blocks);
            const SeriesStrokes kept = measuredOnThreads(plan);
            EXPECT_EQ(kept.columns, whole.columns) << f.name << ", " << pieces << " pieces";
            EXPECT_EQ(kept.segments, whole.segments) << f.name << ", " << pieces << " pieces";
        }
    }
}

TEST(LineGeometry, FewPairsStaySegmentsAndDenseOnesKeepTheirOutsideNeighbours)
{
    const PlotMapping few{0, 2, 0, 1, 200, 100};
    const auto sparse = seriesStrokes(*series({0, 0, 1, 1, 2, 0}), few, 1);
    EXPECT_TRUE(sparse.columns.empty());
    EXPECT_EQ(sparse.segments.size(), 4u);

    std::vector<double> values;
    for (int i = 0; i < 10000; ++i) {
        values.push_back(i);
        values.push_back(i % 2);
    }
    const PlotMapping m{5000, 6000, 0, 1, 50, 100};
    const auto dense = seriesStrokes(values, m, 1);
    EXPECT_EQ(dense.columns.size(), 50u);
    ASSERT_EQ(dense.segments.size(), 4u);
    EXPECT_DOUBLE_EQ(dense.segments.front().x(), m.px(4999));
    EXPECT_DOUBLE_EQ(dense.segments.back().x(), m.px(6001));
}

// The columns draw the picture the full polyline draws (aliased, one pixel wide).
TEST(LinePlot, DenseSeriesLooksLikeTheFullPolyline)
{
    auto values = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 200000; ++i) {
        values->push_back(i);
        values->push_back(std::sin(i * 3e-4) + 0.2 * std::sin(i * 0.9));
    }
    LinePlotScene scene;
    scene.xRange = {0.0, 199999.0};
    scene.series.push_back({"a", makeSeriesData(*values), QPen(Qt::white), AxisRange{-1.5, 1.5}});
    const QSize size(400, 200);

    QImage reduced(size, QImage::Format_RGB32);
    reduced.fill(Qt::black);
    QPainter reducedPainter(&reduced);
    paintLinePlot(reducedPainter, size, scene);
    reducedPainter.end();

    QImage full(size, QImage::Format_RGB32);
    full.fill(Qt::black);
    QPainter fullPainter(&full);
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    fullPainter.setPen(pen);
    const auto segments =
        segmentPairs(seriesVertices(*values, linePlotMapping(scene.series[0], scene.xRange, size)));
    fullPainter.drawLines(segments.data(), static_cast<int>(segments.size() / 2));
    fullPainter.end();

    int lit = 0;
    int differing = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool a = qGray(full.pixel(x, y)) > 128;
            const bool b = qGray(reduced.pixel(x, y)) > 128;
            lit += a;
            differing += a != b;
        }
    }
    EXPECT_GT(lit, 10000);
    EXPECT_LT(differing, lit / 50) << differing << " of " << lit;
}

// What a thread keeps from frame to frame for its lists and their buffers never shows: a
// scene painted after another on the same thread looks as it does painted first on a thread
// of its own, whatever changed between the two.
TEST(LinePlot, AScenePaintedAgainLooksAsWhenPaintedFirst)
{
    auto buffer = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 300000; ++i) {
        buffer->push_back(i);
        buffer->push_back(std::sin(i * 1e-4) + 0.3 * std::sin(i * 0.7));
    }
    const std::shared_ptr<const void> keep = buffer;
    const auto list = [&](std::size_t firstPair, std::size_t endPair) {
        return std::make_shared<const SeriesValues>(keep, buffer->data() + 2 * firstPair,
                                                    2 * (endPair - firstPair));
    };
    const auto sceneOf = [&](SeriesData a, SeriesData b) {
        LinePlotScene scene;
        scene.xRange = {0.0, 299999.0};
        scene.series.push_back({"a", a, QPen(Qt::white), AxisRange{-1.5, 1.5}});
        scene.series.push_back({"b", b, QPen(QColor(255, 0, 0, 160)), AxisRange{-2.0, 1.5}});
        return scene;
    };
    struct Painted
    {
        LinePlotScene scene;
        QSize size;
        QPoint offset;
    };
    const auto paintInto = [](const Painted& p) {
        QImage image(500, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(p.offset);
        paintLinePlot(painter, p.size, p.scene);
        painter.end();
        return image;
    };
    const SeriesData whole = list(0, 300000);
    const Painted first{sceneOf(whole, list(1000, 250000)), QSize(400, 200), QPoint(30, 20)};
    struct Case
    {
        const char* name;
        std::function<void(Painted&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing",
         [](Painted&) {
         }},
        {"a wider pen",
         [](Painted& p) {
             p.scene.series[0].pen.setWidth(3);
         }},
        {"another value range",
         [](Painted& p) {
             p.scene.series[1].yRange = {-1.0, 1.0};
         }},
        {"another x range",
         [](Painted& p) {
             p.scene.xRange = {5000.5, 200000.0};
         }},
        {"another size",
         [](Painted& p) {
             p.size = QSize(333, 180);
         }},
        {"another place",
         [](Painted& p) {
             p.offset = QPoint(41, 3);
         }},
        {"a longer list over the same buffer",
         [&](Painted& p) {
             p.scene.series[1].data = list(1000, 299000);
         }},
        {"one list twice",
         [&](Painted& p) {
             p.scene.series[1].data = whole;
         }},
        {"open ranges",
         [](Painted& p) {
             p.scene.xRange = {};
             p.scene.series[0].yRange = {};
         }},
    };
    for (const Case& c : cases) {
        Painted changed = first;
        c.change(changed);
        paintInto(first);
        const QImage again = paintInto(changed);
        QImage alone;
        std::thread([&] { alone = paintInto(changed); }).join();
        EXPECT_EQ(again, alone) << c.name;
    }
    // Buffers that go, each followed by one of other values in its place.
    std::vector<double> place(600000);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300000; ++i) {
            place[2 * i] = i;
            place[2 * i + 1] = std::sin(i * (1 + round) * 1e-4);
        }
        const auto owner = std::make_shared<int>(round);
        Painted next{
            sceneOf(std::make_shared<const SeriesValues>(owner, place.data(), place.size()),
                    nullptr),
            QSize(400, 200), QPoint(30, 20)};
        next.scene.series.pop_back();
        const QImage again = paintInto(next);
        QImage alone;
        std::thread([&] { alone = paintInto(next); }).join();
        EXPECT_EQ(again, alone) << "buffer " << round;
    }
}

TEST(LinePlot, GridLinesEndOnTheRightEdge)
{
    const std::vector<double> expected{100, 200, 300, 400, 500, 600, 700, 800};
    EXPECT_EQ(lineGridPositions(800, 7), expected);
    EXPECT_TRUE(lineGridPositions(800, -3).empty());
}

TEST(LinePlot, MissingRangeEndsComeFromTheSeries)
{
    PlotSeries s{"a", series({0, 2, 1, 2, 3, 2}), QPen(), AxisRange{std::nullopt, 10.0}};
    const auto m = linePlotMapping(s, AxisRange{}, QSizeF(100, 100));
    EXPECT_EQ(m.xMin, 0);
    EXPECT_EQ(m.xMax, 3);
    EXPECT_EQ(m.yMin, 1);
    EXPECT_EQ(m.yMax, 10);
}

TEST(Histogram, TenBinsOnFiveHundredPixelsLeaveHalfAPixelGap)
{
    std::vector<double> values;
    for (int k = 0; k < 10; ++k) {
        values.push_back(k * 100.0);
        values.push_back(1);
    }
    PlotSeries s{"a", makeSeriesData(values), QPen(Qt::green), AxisRange{0.0, 2.0}};
    const auto bars = histogramBars(s, QSizeF(500, 200), 0, std::nullopt);
    ASSERT_EQ(bars.size(), 10u);
    for (std::size_t k = 0; k < bars.size(); ++k) {
        EXPECT_DOUBLE_EQ(bars[k].rect.left(), 50.0 * k);
        EXPECT_DOUBLE_EQ(bars[k].rect.width(), 49.5);
        EXPECT_DOUBLE_EQ(bars[k].rect.top(), 100);
        EXPECT_DOUBLE_EQ(bars[k].rect.bottom(), 200);
    }
}

TEST(Histogram, NarrowBinsGetAGapOfFivePercent)
{
    std::vector<double> values;
    for (int k = 0; k < 100; ++k) {
        values.push_back(k);
        values.push_back(1);
    }
    PlotSeries s{"a", makeSeriesData(values), QPen(), AxisRange{0.0, 1.0}};
    const auto bars = histogramBars(s, QSizeF(500, 100), 0, std::nullopt);
    EXPECT_DOUBLE_EQ(bars[0].rect.width(), 5 - 0.25);
}

TEST(Histogram, BarsGrowBothWaysFromTheBaseline)
{
    // Range -80..0 on 80 pixels, baseline -60 at 20 pixels from the bottom.
    PlotSeries s{"a", series({0, -40, 1, -70, 2, -100, 3, NAN}), QPen(), AxisRange{-80.0, 0.0}};
    const auto bars = histogramBars(s, QSizeF(40, 80), -60, std::nullopt);
    ASSERT_EQ(bars.size(), 3u); // the NaN bin is skipped
    EXPECT_DOUBLE_EQ(bars[0].rect.bottom(), 60);
    EXPECT_DOUBLE_EQ(bars[0].rect.top(), 40); // up to -40
    EXPECT_DOUBLE_EQ(bars[1].rect.top(), 60);
    EXPECT_DOUBLE_EQ(bars[1].rect.bottom(), 70); // down to -70
    EXPECT_DOUBLE_EQ(bars[2].rect.bottom(), 80); // clamped to -80
}

struct FloorCase
{
    double yMin;
    double yMax;
    double floor;
    double value;
    double top; // expected, in pixels of a 100-pixel plot
    double bottom;
};

TEST(Histogram, BarsRiseFromTheFloorOnlyWhenItLiesInsideTheAxis)
{
    const std::vector<FloorCase> cases{
        // Floor above the axis (2-D recorder with dB values): from the bottom edge.
        {-60, -59, 0, -59.25, 25, 100},
        {-60, -59, 0, -59.0, 0, 100},
        {-60, -59, 0, -60.0, 100, 100},
        // Floor at the axis maximum is no floor inside it either.
        {-10, 0, 0, -5, 50, 100},
        // Floor inside the axis: up and down from it.
        {-10, 10, 0, 5, 25, 50},
        {-10, 10, 0, -5, 50, 75},
        // Floor at or below the axis minimum: from the bottom edge.
        {0, 10, 0, 5, 50, 100},
        {2, 12, 0, 7, 50, 100},
        // The FFT's floors: -7 on the log scale, -400 on the decibel scales.
        {-7, 1, -7, -3, 50, 100},
        {-8, 2, -7, -3, 50, 90},
        {-400, 100, -400, -150, 50, 100},
        {-120, 0, -400, -60, 50, 100},
    };
    for (const auto& one : cases) {
        PlotSeries s{"a", series({0, one.value, 1, one.value}), QPen(),
                     AxisRange{one.yMin, one.yMax}};
        const auto bars = histogramBars(s, QSizeF(20, 100), one.floor, std::nullopt);
        ASSERT_EQ(bars.size(), 2u);
        const auto label = "axis " + std::to_string(one.yMin) + ".." + std::to_string(one.yMax) +
                           " floor " + std::to_string(one.floor) + " value " +
                           std::to_string(one.value);
        EXPECT_NEAR(bars[0].rect.top(), one.top, 1e-9) << label;
        EXPECT_NEAR(bars[0].rect.bottom(), one.bottom, 1e-9) << label;
    }
}

TEST(Histogram, OnlyTheExactXIsHighlighted)
{
    PlotSeries s{"a", series({999.5, 1, 1000.0, 1, 1000.5, 1}), QPen(), AxisRange{0.0, 1.0}};
    const auto bars = histogramBars(s, QSizeF(30, 10), 0, 1000.0);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FALSE(bars[0].highlighted);
    EXPECT_TRUE(bars[1].highlighted);
    EXPECT_FALSE(bars[2].highlighted);
}

TEST(Histogram, BadRangesDrawNothing)
{
    const auto values = series({0, 1, 1, 2});
    for (const AxisRange& range :
         {AxisRange{}, AxisRange{1.0, 1.0}, AxisRange{2.0, 1.0}, AxisRange{0.0, INFINITY}}) {
        PlotSeries s{"a", values, QPen(), range};
        EXPECT_TRUE(histogramBars(s, QSizeF(100, 100), 0, std::nullopt).empty());
    }
    PlotSeries s{"a", values, QPen(), AxisRange{0.0, 2.0}};
    EXPECT_TRUE(histogramBars(s, QSizeF(0, 100), 0, std::nullopt).empty());
}

// Bins unevenly spaced on the axis (a logarithmic one): each bar reaches halfway to the x of
// its neighbours, the end ones as far out as in, cut at the plot's edges; one wholly outside
// is left out.
TEST(Histogram, PlacedBarsStandAtTheirXOnTheAxisRange)
{
    PlotSeries s{"a", series({0, 1, 1, 1, 3, 1, 10, 1}), QPen(), AxisRange{0.0, 1.0}};
    const auto bars = histogramBars(s, QSizeF(400, 100), 0, 1.0, std::pair{-0.5, 3.5});
    ASSERT_EQ(bars.size(), 3u);
    const std::vector<std::pair<double, double>> edges{{0, 99.5}, {100, 249.5}, {250, 400}};
    for (std::size_t k = 0; k < bars.size(); ++k) {
        EXPECT_DOUBLE_EQ(bars[k].rect.left(), edges[k].first) << k;
        EXPECT_DOUBLE_EQ(bars[k].rect.right(), edges[k].second) << k;
        EXPECT_DOUBLE_EQ(bars[k].rect.top(), 0) << k;
    }
    EXPECT_FALSE(bars[0].highlighted);
    EXPECT_TRUE(bars[1].highlighted);
    // A lone bar is a pixel wide at its place; an empty range draws nothing.
    PlotSeries lone{"a", series({2, 1}), QPen(), AxisRange{0.0, 1.0}};
    const auto one = histogramBars(lone, QSizeF(400, 100), 0, std::nullopt, std::pair{0.0, 4.0});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].rect.center().x(), 200, 0.1);
    EXPECT_TRUE(histogramBars(s, QSizeF(400, 100), 0, std::nullopt, std::pair{1.0, 1.0}).empty());
}

TEST(Histogram, GridStandsOnLabelledBinCentres)
{
    const auto xs = histogramGridPositions(700, 100);
    ASSERT_EQ(xs.size(), 10u);
    EXPECT_DOUBLE_EQ(xs[0], 3.5);
    EXPECT_DOUBLE_EQ(xs[1], 73.5);
    EXPECT_DOUBLE_EQ(xs[9], 633.5);
    EXPECT_TRUE(histogramGridPositions(700, 0).empty());
}

TEST(PaintHelpers, FindDataBoundaries)
{
    const auto flat = findDataBoundaries(*series({0, 2, 1, 2, 3, 2}));
    EXPECT_EQ(flat.minX, 0);
    EXPECT_EQ(flat.maxX, 3);
    EXPECT_EQ(flat.minY, 1);
    EXPECT_EQ(flat.maxY, 3);
    const auto negative = findDataBoundaries(*series({0, -4, 1, -4}));
    EXPECT_EQ(negative.minY, -6);
    EXPECT_EQ(negative.maxY, -2);
    const auto empty = findDataBoundaries({});
    EXPECT_EQ(empty.minX, INFINITY);
    EXPECT_EQ(empty.maxX, -INFINITY);
    EXPECT_EQ(flat.toString(), "min(0,1) max(3,3)");
}

TEST(PaintHelpers, InverseOfRedIsCyan)
{
    EXPECT_EQ(getInverseColor(QColor(255, 0, 0)), QColor(0, 255, 255));
    EXPECT_EQ(getInverseColor(QColor(255, 0, 0, 128)).alpha(), 128);
}

TEST(PaintHelpers, DashesLeaveTheShortRemainderEmpty)
{
    const auto grid = dashedLineSegments(QPointF(0, 0), QPointF(0, 40));
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[1], QLineF(0, 16, 0, 24));
    const auto marker = dashedLineSegments(QPointF(5, 0), QPointF(5, 60), 20);
    ASSERT_EQ(marker.size(), 2u);
    EXPECT_EQ(marker[1], QLineF(5, 28, 5, 48));
}

TEST(Markers, OutsideTheRangeFallsOutsideThePlot)
{
    MarkerScene scene{{ChartLine{50}, ChartLine{150}}, 0, 100, 0, 1};
    EXPECT_DOUBLE_EQ(markerPosition(scene.lines[0], scene, 400), 200);
    EXPECT_GT(markerPosition(scene.lines[1], scene, 400), 400);

    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintMarkerLines(painter, image.size(), scene);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(200, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(200, 24)), QColor(Qt::black)); // between dashes
}

} // namespace
} // namespace chart

namespace chart {
namespace {

// Dense series of every kind: a full band, a translucent one, a wide pen, and one with
// pairs beyond the x range and a gap (segments between its columns).
LinePlotScene denseScene()
{
    LinePlotScene scene;
    scene.xRange = {0.0, 99999.0};
    const auto band = [](double periods, double amplitude, double offset, bool gap) {
        auto values = std::make_shared<std::vector<double>>();
        for (int i = -500; i < 100500; ++i) {
            values->push_back(i);
            const bool hole = gap && i > 40000 && i < 46000;
            values->push_back(hole ? NAN
                                   : offset + amplitude * std::sin(i * 2 * M_PI * periods / 1e5));
        }
        return makeSeriesData(std::move(*values));
    };
    QPen wide(QColor(0x40, 0xc0, 0x40));
    wide.setWidth(3);
    scene.series.push_back({"band", band(900, 1, 0, false), QPen(Qt::white), {-1.5, 1.5}});
    scene.series.push_back(
        {"translucent", band(3, 1, 0.2, false), QPen(QColor(255, 0, 0, 128)), {-1.5, 1.5}});
    scene.series.push_back({"wide", band(2, 0.5, -0.5, false), wide, {-1.5, 1.5}});
    scene.series.push_back({"gap", band(5, 0.8, 0.3, true), QPen(Qt::cyan), {-1.5, 1.5}});
    return scene;
}

QImage paintDenseScene(const LinePlotScene& scene, bool throughLayer, const QRegion& systemClip)
{
    QImage image(460, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    image.paintEngine()->setSystemClip(systemClip);
    QPainter painter(&image);
    if (throughLayer)
        painter.setClipRect(image.rect()); // any clip leaves the image to the engine
    painter.translate(30, 20);
    paintLinePlot(painter, QSize(400, 200), scene);
    painter.end();
    image.paintEngine()->setSystemClip(QRegion());
    return image;
}

// The largest channel difference away from the plot's outer columns (x0 and x1), where a
// line coming from a pair outside the range is cut by a clip on one side and by the
// layer's edge on the other, and may start a pixel apart.
int largestDifference(const QImage& a, const QImage& b, int x0, int x1)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (x == x0 || x == x1)
                continue;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Columns written straight into the painter's image look as they do through the layer.
TEST(LinePlot, DenseSeriesPaintIntoTheImageAsThroughTheLayer)
{
    const auto scene = denseScene();
    const QImage direct = paintDenseScene(scene, false, QRegion());
    const QImage layered = paintDenseScene(scene, true, QRegion());
    EXPECT_LE(largestDifference(direct, layered, 30, 429), 2);
    int lit = 0;
    for (int y = 20; y < 220; ++y)
        for (int x = 30; x < 430; ++x)
            lit += direct.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(lit, 40000);
    // Nothing outside the plot's own pixels.
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            if (!QRect(29, 19, 402, 202).contains(x, y)) {
                ASSERT_EQ(direct.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
            }
        }
    }
}

// A widget's paint clips to the region being repainted: pixels outside stay as they were.
TEST(LinePlot, DenseSeriesKeepToTheSystemClip)
{
    const auto scene = denseScene();
    const QRegion clip = QRegion(100, 50, 120, 90) | QRegion(300, 150, 60, 40);
    const QImage clipped = paintDenseScene(scene, false, clip);
    const QImage whole = paintDenseScene(scene, false, QRegion());
    for (int y = 0; y < clipped.height(); ++y) {
        for (int x = 0; x < clipped.width(); ++x) {
            const QRgb expected = clip.contains(QPoint(x, y)) ? whole.pixel(x, y) : qRgb(0, 0, 0);
            ASSERT_EQ(clipped.pixel(x, y), expected) << x << "," << y;
        }
    }
}

} // namespace
} // namespace chart
