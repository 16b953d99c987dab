/*
 * Checks how a box of coordinates and a zoom span turn into map tiles, and how the parameters of a
 * download are written to and read from JSON. The table-driven test compares three answers of one
 * region: the computed total, the range at the lowest zoom, and the number of tiles its cursor
 * yields. A second test pins the cursor's exact order. The JSON tests compare the written text
 * byte for byte, then try absent, null, mistyped and out-of-range values.
 */
#include "quorvane/map/map_settings.h"
#include "quorvane/map/region_download.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One row of the table. The bounds are given as north, south, east, west, and firstRange is the
// range expected at minZoom, with both ends inclusive.
struct RangeCase
{
    const char* name;
    map::LatLngBounds bounds;
    int minZoom;
    int maxZoom;
    std::int64_t total;
    map::TileRange firstRange;
};

class TileRanges : public testing::TestWithParam<RangeCase>
{};

TEST_P(TileRanges, CountAndFirstZoomRange)
{
    const auto& param = GetParam();
    const map::TileRegion region{param.bounds, param.minZoom, param.maxZoom};
    EXPECT_EQ(region.totalTileCount(), param.total);
    // The range is asked for even when maxZoom lies below minZoom. That row expects a real range
    // at zoom 3 beside a total of 0, so emptiness comes from the zoom span and not from the range.
    const auto range = region.rangeAt(param.minZoom);
    EXPECT_EQ(range.firstColumn, param.firstRange.firstColumn);
    EXPECT_EQ(range.lastColumn, param.firstRange.lastColumn);
    EXPECT_EQ(range.firstRow, param.firstRange.firstRow);
    EXPECT_EQ(range.lastRow, param.firstRange.lastRow);
    // Walking the cursor ties the listing to the computed total. For the empty region the very
    // first next() must already return nothing.
    std::int64_t listed = 0;
    auto cursor = region.coordinates();
    while (cursor.next())
        ++listed;
    EXPECT_EQ(listed, param.total);
}

// The last argument turns each name into the test's name, so names may hold only letters, digits
// and underscores. Worked example: at zoom 2 the whole world spans columns 0 to 4, because
// longitude 180 gives column 4, and rows 0 to 3, hence 5 × 4 = 20 tiles.
INSTANTIATE_TEST_SUITE_P(
    Regions, TileRanges,
    testing::Values(
        RangeCase{"SmallBoxAtZoomZero", {10, 0, 10, 0}, 0, 0, 1, {0, 0, 0, 0}},
        RangeCase{"WholeWorldHasTwoColumns", {10, 0, 180, -180}, 0, 0, 2, {0, 1, 0, 0}},
        RangeCase{"EastAt180IsColumnTwoAtZoomOne", {10, 1, 180, 0}, 1, 1, 2, {1, 2, 0, 0}},
        // ±90° has no row: the box is clamped to the projection first.
        RangeCase{"PolesClampToTheEdgeRows", {90, -90, 180, -180}, 2, 2, 20, {0, 4, 0, 3}},
        RangeCase{"WestBeyond180ClampsToColumnZero", {10, 1, 10, -190}, 2, 2, 3, {0, 2, 1, 1}},
        RangeCase{"MaxBelowMinIsEmpty", {10, 0, 10, 0}, 3, 2, 0, {4, 4, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileRegionCursor, GoesByZoomThenColumnThenRow)
{
    const map::TileRegion region{{10, -10, 10, -10}, 1, 2};
    std::vector<map::TileCoordinate> tiles;
    auto cursor = region.coordinates();
    while (auto tile = cursor.next())
        tiles.push_back(*tile);
    // Each entry is column, row, zoom. At zoom 2, longitude -10 gives 170 / 360 × 4 = 1.89, so
    // column 1, and longitude 10 gives 2.11, so column 2.
    const std::vector<map::TileCoordinate> expected{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
                                                    {1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}};
    EXPECT_EQ(tiles, expected);
}

TEST(DownloadParams, JsonRoundTripWithExactBytes)
{
    const auto params = map::DownloadParams::fromBounds({10.5, 10.0, 20.5, 20.0}, 3, 5, "Alps");
    EXPECT_EQ(params.urlTemplate, map::mapSettings().tileUrlTemplate);
    EXPECT_EQ(params.userAgentPackageName, map::mapSettings().appIdentifier);
    EXPECT_EQ(params.totalExpected, params.region().totalTileCount());
    const std::string text = common::writeJson(params.toJson());
    // Comparing text rather than parsed objects also fixes the key order and the number format:
    // 10.0 must keep its decimal, while the zooms stay integers.
    EXPECT_EQ(text,
              "{\"storeName\":\"Alps\",\"north\":10.5,\"south\":10.0,\"east\":20.5,\"west\":20.0,"
              "\"minZoom\":3,\"maxZoom\":5,\"urlTemplate\":\"" +
                  params.urlTemplate.toStdString() + "\",\"userAgentPackageName\":\"" +
                  params.userAgentPackageName.toStdString() +
                  "\",\"totalExpected\":" + std::to_string(params.totalExpected) + "}");
    EXPECT_EQ(map::DownloadParams::fromJson(params.toJson()), params);
}

TEST(DownloadParams, ReadingRules)
{
    // The identifier is left out on purpose, and the bounds are written as integers that must
    // still read as doubles.
    auto object = common::parseJson(
        R"({"storeName":"a","north":1,"south":0,"east":1,"west":0,"minZoom":0,"maxZoom":2,"urlTemplate":"t","totalExpected":3})");
    const auto read = map::DownloadParams::fromJson(object);
    EXPECT_EQ(read.north, 1.0);
    EXPECT_EQ(read.userAgentPackageName, map::mapSettings().appIdentifier);
    // An explicit null must act like an absent key and give the app identifier.
    object["userAgentPackageName"] = nullptr;
    EXPECT_EQ(map::DownloadParams::fromJson(object).userAgentPackageName,
              map::mapSettings().appIdentifier);
    // Each round removes one key from a fresh copy, so a throw can only come from that key.
    for (const char* key : {"storeName", "north", "maxZoom", "urlTemplate", "totalExpected"}) {
        auto missing = object;
        missing.erase(key);
        EXPECT_ANY_THROW(map::DownloadParams::fromJson(missing)) << key;
    }
    auto outside = object;
    // 32 is the first zoom past the 0 to 31 that the tile functions accept.
    outside["maxZoom"] = 32;
    EXPECT_ANY_THROW(map::DownloadParams::fromJson(outside));
    // A number in quotes must be refused, not converted.
    outside["maxZoom"] = "2";
    EXPECT_ANY_THROW(map::DownloadParams::fromJson(outside));
}

} // namespace
