#include "chart_fixtures.h"
#include "quorvane/chart/frame_layout.h"

#include <gtest/gtest.h>
#include <limits>

namespace chart {
namespace {

using testing::axis;
using testing::dataMap;
using testing::series;

ChartConfig threeSeries(ChartType type)
{
    ChartConfig config;
    config.chartType = type;
    config.xAxisProperties = axis("time");
    config.xAxisProperties.divisions = 5;
    for (const char* id : {"a", "b", "c"})
        config.seriesProperties.insert({id, axis(id, 0.0, 10.0)});
    return config;
}

TEST(FrameLayout, MissingSeriesKeepsItsPlace)
{
    const auto config = threeSeries(ChartType::multipleAxis);
    const auto data = dataMap({{"a", series({0, 1, 1, 2})}, {"c", series({0, 3, 1, 4})}});
    const auto layout = layoutFrame(config, *data, QSizeF(600, 300));
    ASSERT_EQ(layout.valueStrips.size(), 2u);
    EXPECT_EQ(layout.valueStrips[0].seriesId, "a");
    EXPECT_EQ(layout.valueStrips[0].rect, QRectF(120, 0, 60, 270));
    EXPECT_EQ(layout.valueStrips[1].seriesId, "c");
    EXPECT_EQ(layout.valueStrips[1].rect, QRectF(0, 0, 60, 270));
    EXPECT_EQ(layout.plotRect, QRectF(180, 0, 420, 270));
    EXPECT_EQ(layout.bottomStripRect, QRectF(180, 270, 420, 30));
    EXPECT_EQ(layout.plot, PlotKind::line);
    EXPECT_EQ(layout.linePlot.series.size(), 2u);
    // divisions 5 give a grid count of 7.
    EXPECT_EQ(layout.linePlot.gridLines, 7);
}

// The ticks stay those of the data's own range; the axis runs out to the next steps past it,
// so that the extreme samples stay inside the plot.
TEST(FrameLayout, SingleAxisTicksUseTheWholeHeight)
{
    ChartConfig config;
    config.chartType = ChartType::singleAxis;
    config.singleAxisProperties = axis("shared");
    config.seriesProperties.insert({"a", axis("a")});
    config.seriesProperties.insert({"b", axis("b")});
    const auto data = dataMap({{"a", series({0, 0, 1, 5})}, {"b", series({0, -2, 1, 1})}});
    const auto layout = layoutFrame(config, *data, QSizeF(500, 300));
    ASSERT_EQ(layout.valueStrips.size(), 1u);
    const auto& strip = layout.valueStrips[0].scene;
    EXPECT_EQ(strip.ticks, (std::vector<double>{-1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(strip.min, -2);
    EXPECT_EQ(strip.max, 5);
    ASSERT_EQ(layout.yRanges.size(), 2u);
    for (const auto& [id, range] : layout.yRanges)
        EXPECT_EQ(range, (AxisRange{-2.0, 5.0}));
    EXPECT_EQ(layout.plotRect.left(), 60);
}

TEST(FrameLayout, SingleAxisWithoutItsPropertiesShowsTheMessage)
{
    ChartConfig config;
    config.chartType = ChartType::singleAxis;
    const auto layout = layoutFrame(config, *dataMap({}), QSizeF(500, 300));
    EXPECT_TRUE(layout.missingSingleAxis);
}

TEST(FrameLayout, ExplicitTicksOnlyOutsideSingleAxis)
{
    auto config = threeSeries(ChartType::multipleAxis);
    config.seriesProperties["a"].ticks = {-5, 0, 5, 20};
    config.seriesProperties["a"].min.reset();
    config.seriesProperties["a"].max.reset();
    const auto data = dataMap({{"a", series({0, 1, 1, 2})}});
    const auto layout = layoutFrame(config, *data, QSizeF(600, 300));
    EXPECT_EQ(layout.valueStrips[0].scene.ticks, (std::vector<double>{-5, 0, 5, 20}));
    EXPECT_EQ(layout.yRanges[0].second, (AxisRange{-5.0, 20.0}));
}

TEST(FrameLayout, WindowLengthEndsAtTheNewestX)
{
    auto config = threeSeries(ChartType::multipleAxis);
    config.xAxisProperties.windowLength = 500;
    const auto data = dataMap({{"a", series({11000, 1, 12000, 2})}});
    const auto layout = layoutFrame(config, *data, QSizeF(600, 300));
    EXPECT_EQ(layout.xRange, (AxisRange{11500.0, 12000.0}));
    ASSERT_TRUE(layout.timeStrip);
    EXPECT_EQ(layout.timeStrip->min, 11500);
}

TEST(FrameLayout, EmptyMapShowsOnlyTheSharedAxisAndMarkers)
{
    auto config = threeSeries(ChartType::histogram);
    config.extraLines = {ChartLine{100}};
    const auto layout = layoutFrame(config, *dataMap({}), QSizeF(600, 300));
    EXPECT_EQ(layout.plot, PlotKind::none);
    EXPECT_TRUE(layout.valueStrips.empty());
    EXPECT_FALSE(layout.binAxis || layout.timeStrip);
    ASSERT_TRUE(layout.markers);
    EXPECT_EQ(layout.markers->xMin, 0);
    EXPECT_EQ(layout.markers->xMax, 500);

    ChartConfig single;
    single.chartType = ChartType::singleAxis;
    single.singleAxisProperties = axis("shared", -1.0, 1.0);
    const auto shared = layoutFrame(single, *dataMap({}), QSizeF(600, 300));
    ASSERT_EQ(shared.valueStrips.size(), 1u);
    EXPECT_EQ(shared.valueStrips[0].scene.min, -1);
    EXPECT_EQ(shared.plot, PlotKind::none);
}

TEST(FrameLayout, HistogramBinsAndMarkerRangeRoundedToWholeBins)
{
    auto config = threeSeries(ChartType::histogram);
    config.xAxisProperties.min = 3;
    config.xAxisProperties.max = 47;
    config.extraLines = {ChartLine{20}};
    const auto data = dataMap({{"a", series({0, 1, 10, 2, 20, 3, 30, 4, 40, 5})}});
    const auto layout = layoutFrame(config, *data, QSizeF(600, 300));
    ASSERT_TRUE(layout.binAxis);
    EXPECT_EQ(layout.binAxis->binCount, 5);
    EXPECT_EQ(layout.binAxis->binWidth, 10);
    EXPECT_EQ(layout.plot, PlotKind::histogram);
    EXPECT_EQ(layout.histogram.binCount, 5u);
    // The markers map x as the bars lie: bin k covers the k-th fifth of the plot whatever
    // the x range says, so the marker at 20 lies on the left edge of the bar of x 20.
    ASSERT_TRUE(layout.markers);
    EXPECT_EQ(layout.markers->xMin, 0);
    EXPECT_EQ(layout.markers->xMax, 50);
    EXPECT_EQ(layout.markers->yMin, 0);
    EXPECT_EQ(layout.markers->yMax, 10);
}

// Bars placed by their x (a logarithmic frequency axis): the horizontal axis is a time-like
// strip over the axis's own range, and the grid and the marker lines follow that range.
TEST(FrameLayout, APlacedHistogramTakesTheAxisRangeForItsTicksAndMarkers)
{
    auto config = threeSeries(ChartType::histogram);
    config.histogramPlacedByX = true;
    config.xAxisProperties.min = 1;
    config.xAxisProperties.max = 3;
    config.xAxisProperties.divisions = 5;
    config.extraLines = {ChartLine{2.5}};
    const auto data = dataMap({{"a", series({1, 1, 1.3, 2, 2, 3, 3, 4})}});
    const auto layout = layoutFrame(config, *data, QSizeF(600, 300));
    EXPECT_EQ(layout.plot, PlotKind::histogram);
    EXPECT_FALSE(layout.binAxis);
    ASSERT_TRUE(layout.timeStrip);
    EXPECT_EQ(layout.timeStrip->axis, Axis::horizontal);
    EXPECT_EQ(layout.timeStrip->min, 1);
    EXPECT_EQ(layout.timeStrip->max, 3);
    EXPECT_EQ(layout.timeStrip->divisions, 5);
    EXPECT_EQ(layout.histogram.placedXRange, (std::pair<double, double>{1, 3}));
    EXPECT_EQ(layout.histogram.gridLines, 7);
    ASSERT_TRUE(layout.markers);
    EXPECT_EQ(layout.markers->xMin, 1);
    EXPECT_EQ(layout.markers->xMax, 3);
}

TEST(FrameLayout, AnAutomaticRangeHoldsEveryFiniteSample)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        std::optional<double> min, max;
        double low, high;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"on nice ends", {-2, -1.3, 0}, {}, {}, -2, 0},
        {"between steps", {10, 55, 90}, {}, {}, 0, 100},
        {"a fixed min", {10, 55, 90}, 5.0, {}, 5, 100},
        {"a fixed max", {-0.37, 0.2}, {}, 1.0, -0.5, 1},
        {"one value", {3, 3}, {}, {}, 1.5, 4.5},
        {"non-finite skipped", {1, nan, 7.5, inf, -inf}, {}, {}, 1, 8},
    };
    for (const Case& c : cases) {
        auto config = threeSeries(ChartType::multipleAxis);
        config.seriesProperties["a"].min = c.min;
        config.seriesProperties["a"].max = c.max;
        std::vector<double> pairs;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            pairs.push_back(static_cast<double>(i));
            pairs.push_back(c.values[i]);
        }
        const auto layout =
            layoutFrame(config, *dataMap({{"a", makeSeriesData(pairs)}}), QSizeF(600, 300));
        ASSERT_EQ(layout.yRanges.size(), 1u) << c.name;
        const AxisRange range = layout.yRanges[0].second;
        EXPECT_DOUBLE_EQ(*range.min, c.low) << c.name;
        EXPECT_DOUBLE_EQ(*range.max, c.high) << c.name;
        const auto& strip = layout.valueStrips[0].scene;
        EXPECT_EQ(strip.min, *range.min) << c.name;
        EXPECT_EQ(strip.max, *range.max) << c.name;
        for (double t : strip.ticks) {
            EXPECT_GE(t, strip.min) << c.name;
            EXPECT_LE(t, strip.max) << c.name;
        }
    }
}

TEST(FrameLayout, DegenerateDataDoesNotFail)
{
    auto config = threeSeries(ChartType::fft);
    for (auto it = config.seriesProperties.begin(); it != config.seriesProperties.end(); ++it) {
        it.value().min.reset();
        it.value().max.reset();
    }
    const auto data = dataMap({{"a", series({})}, {"b", series({1, NAN})}, {"c", nullptr}});
    const auto layout = layoutFrame(config, *data, QSizeF(100, 20));
    EXPECT_EQ(layout.plotRect.width(), 0);
    EXPECT_EQ(layout.plotRect.height(), 0);
}

} // namespace
} // namespace chart
