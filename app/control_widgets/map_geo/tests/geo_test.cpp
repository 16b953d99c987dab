/*
 * Tests the projection, tile indices, boxes and camera fit against values that can be worked out
 * by hand. The edge cases matter most: poles, longitudes at or beyond 180, zooms outside the range
 * and NaN.
 */
#include "quorvane/map/geo.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using map::LatLng;

TEST(Geo, ProjectionRoundTripsAtFractionalZoom)
{
    for (const double zoom : {0.0, 3.5, 13.4, 18.0}) {
        const LatLng point{48.137, 11.575};
        const LatLng back = map::unproject(map::project(point, zoom), zoom);
        EXPECT_NEAR(back.latitude, point.latitude, 1e-9) << zoom;
        EXPECT_NEAR(back.longitude, point.longitude, 1e-9) << zoom;
    }
    EXPECT_DOUBLE_EQ(map::worldSize(1.5), 256.0 * std::exp2(1.5));
    // At zoom 2 the world is 1024 pixels wide, so the point (0, 0) lies at 512 on both axes.
    const QPointF origin = map::project({0.0, 0.0}, 2.0);
    EXPECT_DOUBLE_EQ(origin.x(), 512.0);
    EXPECT_NEAR(origin.y(), 512.0, 1e-9);
}

TEST(Geo, PolesAndTheAntimeridianStayOnTheGrid)
{
    // At ±90° the row formula has no value; the clamp keeps the edge rows.
    EXPECT_EQ(map::tileRow(90.0, 3), 0);
    // Zoom 3 has 2^3 = 8 rows, so 7 is the southernmost.
    EXPECT_EQ(map::tileRow(-90.0, 3), 7);
    EXPECT_EQ(map::tileRow(map::kMaxMercatorLatitude, 0), 0);
    EXPECT_EQ(map::tileColumn(-190.0, 2), 0);
    // Longitude 180 is one column past the grid, as the download ranges expect.
    EXPECT_EQ(map::tileColumn(180.0, 1), 2);
    EXPECT_EQ(map::tileColumn(0.0, 1), 1);
    EXPECT_EQ(map::tileRow(0.0, 1), 1);
    EXPECT_EQ(map::tileRow(10.0, 0), 0);
    EXPECT_FALSE(map::tileRow(std::numeric_limits<double>::quiet_NaN(), 3));
    EXPECT_FALSE(map::tileColumn(0.0, 32));
    EXPECT_FALSE(map::tileColumn(0.0, -1));
}

TEST(Geo, BoundsFromCornersInAnyOrder)
{
    const auto box = map::LatLngBounds::fromCorners({10.5, 20.0}, {10.0, 20.5});
    EXPECT_EQ(box, (map::LatLngBounds{10.5, 10.0, 20.5, 20.0}));
    EXPECT_TRUE(box.contains({10.2, 20.2}));
    EXPECT_FALSE(box.contains({11.0, 20.2}));
}

TEST(Geo, FitBoundsKeepsTheBoxInsideThePaddingAndCapsTheZoom)
{
    const map::LatLngBounds box{10.5, 10.0, 20.5, 20.0};
    const auto fit = map::fitBounds(box, 800, 600, 40, 18);
    const QPointF nw = map::project(box.northWest(), fit.zoom);
    const QPointF se = map::project(box.southEast(), fit.zoom);
    // The room left is 800 - 2 × 40 = 720 by 600 - 2 × 40 = 520 pixels.
    EXPECT_LE(se.x() - nw.x(), 720.0 + 1e-6);
    EXPECT_LE(se.y() - nw.y(), 520.0 + 1e-6);
    // One axis must fill its room exactly, or a larger zoom would also have fitted. Here the
    // height decides, at a zoom of about 10.5, well below the cap.
    EXPECT_TRUE(std::abs(se.x() - nw.x() - 720.0) < 1e-6 ||
                std::abs(se.y() - nw.y() - 520.0) < 1e-6);
    EXPECT_NEAR(fit.center.longitude, 20.25, 1e-9);
    // A box 0.0001° wide would fit at a zoom above 22, so the cap of 18 applies.
    EXPECT_EQ(map::fitBounds({10.0001, 10.0, 20.0001, 20.0}, 800, 600, 40, 18).zoom, 18.0);
}

} // namespace
