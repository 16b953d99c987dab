#include "quorvane/chart/strip_painters.h"

#include <gtest/gtest.h>

namespace chart {
namespace {

TEST(HorizontalStrip, NarrowStripShowsOnlyTheLastTick)
{
    SeriesScene scene;
    scene.axis = Axis::horizontal;
    scene.min = 0;
    scene.max = 80;
    scene.divisions = 9;
    const auto marks = horizontalStripMarks(scene, QSizeF(60, 30));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].position, 60);
    EXPECT_EQ(marks[0].value, 80);
    EXPECT_EQ(marks[0].anchor, LabelAnchor::end);
    EXPECT_TRUE(horizontalStripMarks(scene, QSizeF(29, 30)).empty());
}

TEST(HorizontalStrip, EvenlySpacedDivisions)
{
    SeriesScene scene;
    scene.axis = Axis::horizontal;
    scene.min = 100;
    scene.max = 500;
    scene.divisions = 5;
    const auto marks = horizontalStripMarks(scene, QSizeF(400, 30));
    ASSERT_EQ(marks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(marks[i].position, 100.0 * i);
        EXPECT_DOUBLE_EQ(marks[i].value, 100 + 100.0 * i);
        EXPECT_DOUBLE_EQ(marks[i].room, 80);
    }
    EXPECT_EQ(marks[0].anchor, LabelAnchor::start);
    EXPECT_EQ(marks[2].anchor, LabelAnchor::centre);
    EXPECT_EQ(marks[4].anchor, LabelAnchor::end);

    scene.divisions = 1;
    const auto single = horizontalStripMarks(scene, QSizeF(400, 30));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].value, 100);
}

TEST(BinAxis, LabelsEveryTenthOfAHundredBins)
{
    BarSeriesScene scene;
    scene.min = 0;
    scene.binCount = 100;
    scene.binWidth = 5;
    const auto marks = binAxisMarks(scene, 700);
    ASSERT_EQ(marks.size(), 10u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_DOUBLE_EQ(marks[i].position, 3.5 + 70.0 * i);
        EXPECT_DOUBLE_EQ(marks[i].value, 50.0 * i);
        EXPECT_DOUBLE_EQ(marks[i].room, 70);
        EXPECT_DOUBLE_EQ(marks[i].maxLabelWidth, 70);
    }
    EXPECT_EQ(marks.front().anchor, LabelAnchor::start);
    EXPECT_EQ(marks.back().anchor, LabelAnchor::end);
}

TEST(BinAxis, DegenerateBinsDrawNoTicks)
{
    BarSeriesScene scene;
    scene.binCount = 10;
    for (double width : {0.0, double(NAN), double(INFINITY)}) {
        scene.binWidth = width;
        EXPECT_TRUE(binAxisMarks(scene, 700).empty());
    }
    scene.binWidth = 1;
    EXPECT_TRUE(binAxisMarks(scene, 0).empty());
    scene.binCount = 0;
    EXPECT_TRUE(binAxisMarks(scene, 700).empty());
}

TEST(VerticalStrip, TicksOutsideTheRangeAreSkipped)
{
    SeriesScene scene;
    scene.min = 0;
    scene.max = 10;
    scene.ticks = {-2, 0, 5, 10, 12};
    const auto marks = verticalStripMarks(scene, QSizeF(60, 200));
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_DOUBLE_EQ(marks[0].position, 200);
    EXPECT_DOUBLE_EQ(marks[1].position, 100);
    EXPECT_DOUBLE_EQ(marks[2].position, 0);
}

struct LabelCase
{
    double height;
    std::vector<double> values; // top to bottom
};

TEST(VerticalStrip, ShortStripsDropTheLabelsThatDoNotFit)
{
    SeriesScene scene;
    scene.min = 0;
    scene.max = 10;
    scene.ticks = {0, 2, 4, 6, 8, 10};
    // 12-pixel lines: ends first, then the ticks with room.
    for (const auto& one : std::vector<LabelCase>{
             {200, {10, 8, 6, 4, 2, 0}}, // 40 pixels apart: all
             {50, {10, 4, 0}},           // 10 apart: some between the ends
             {24, {10, 0}},              // only the ends
             {14, {10}},                 // not even both ends
         }) {
        std::vector<double> values;
        for (const auto& label : verticalStripLabels(scene, QSizeF(60, one.height), 12))
            values.push_back(label.value);
        EXPECT_EQ(values, one.values) << one.height;
    }
}

} // namespace
} // namespace chart
