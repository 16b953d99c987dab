/*
 * Checks the scale bar's arithmetic without any widget: the distance and label chosen for a zoom,
 * the eastward walk over the ellipsoid, and the width in pixels. The edge cases are zooms beyond
 * the table, ends that reach the antimeridian, and NaN input.
 */
#include "quorvane/map/scale_bar.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(ScaleBar, IndexAndLabelFollowTheZoom)
{
    EXPECT_EQ(map::scaleIndex(13.4), 15);
    EXPECT_EQ(map::scaleLabel(map::kScaleDistances[15]), "1 km");
    EXPECT_EQ(map::scaleIndex(22), 23);
    EXPECT_EQ(map::scaleIndex(40), 23);
    EXPECT_EQ(map::scaleLabel(map::kScaleDistances[23]), "1 m");
    EXPECT_EQ(map::scaleIndex(-3), 0);
    EXPECT_EQ(map::scaleLabel(map::kScaleDistances[0]), "25000 km");
    // Halves round away from zero: -1.5 becomes -2 and gives 0, while 2.5 becomes 3 and gives 5.
    EXPECT_EQ(map::scaleIndex(-1.5), 0);
    EXPECT_EQ(map::scaleIndex(2.5), 5);
    EXPECT_EQ(map::scaleLabel(500), "500 m");
    EXPECT_EQ(map::scaleLabel(1000), "1 km");
}

TEST(ScaleBar, VincentyEastAtTheEquatorAndNearTheAntimeridian)
{
    const auto end = map::calculateEndingGlobalCoordinates({0, 0}, 1000);
    EXPECT_NEAR(end.longitude, 0.008983, 1e-6);
    EXPECT_NEAR(end.latitude, 0.0, 1e-12);
    const auto clamped = map::calculateEndingGlobalCoordinates({0, 179.999}, 1000);
    EXPECT_EQ(clamped.longitude, 180.0);
    // Only 0.001 of the 0.008983 degrees are left before 180, so this bar is about a ninth of the
    // full one.
    const auto bar = map::scaleBarFor({0, 179.999}, 13.4);
    const auto full = map::scaleBarFor({0, 0}, 13.4);
    ASSERT_TRUE(bar && full);
    EXPECT_LT(bar->width, full->width);
    // The whole world is 256 px wide at zoom 0 and doubles with each level, so a width is its
    // share of 360 degrees times 256 times 2 to the zoom.
    EXPECT_NEAR(full->width, 0.008983 / 360.0 * 256.0 * std::exp2(13.4), 0.01);
}

TEST(ScaleBar, DistancesPastHalfTheWorldStopAtTheAntimeridian)
{
    // 25000 km east goes more than half way round: the end clamps to 180, not west.
    const auto end = map::calculateEndingGlobalCoordinates({48.2, 16.37}, 25000000);
    EXPECT_EQ(end.longitude, 180.0);
    const auto bar = map::scaleBarFor({48.2, 16.37}, -3);
    ASSERT_TRUE(bar);
    // At zoom -3 the world is 256 / 8 = 32 px wide, and the 163.63 degrees up to the antimeridian
    // take about 14.5 of them.
    EXPECT_NEAR(bar->width, (180.0 - 16.37) / 360.0 * 256.0 / 8.0, 1e-9);
    EXPECT_EQ(bar->label, "25000 km");
}

TEST(ScaleBar, NonFiniteCentreEndsAndDrawsNoBar)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result does not matter here; the check is that the call returns, although a NaN never
    // settles the iteration.
    map::calculateEndingGlobalCoordinates({nan, 0}, 1000);
    EXPECT_FALSE(map::scaleBarFor({nan, 0}, 10));
    EXPECT_FALSE(map::scaleBarFor({0, 0}, nan));
}

} // namespace
