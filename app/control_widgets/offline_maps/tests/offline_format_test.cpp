/*
 * Pins down the text, limits, fill colours and row order that the offline map pages show, using
 * plain values without widgets or a server. Most cases sit on both sides of a threshold, so a
 * changed comparison or rounding shows up as a failure.
 */
#include "quorvane/map/offline_format.h"
#include "quorvane/map/offline_map_download_widget.h"

#include <gtest/gtest.h>

namespace {

TEST(OfflineFormat, CountsSizesAndEstimates)
{
    // The unit is chosen from the raw value before rounding, hence "1000.0k" for 999999 and
    // "1024.0KB" for 1048575. The estimates fit 30 KB a tile with 1000 KB to the MB: 33 tiles give
    // 990 KB, while 34 give 1020 KB, shown as 1.0MB.
    const std::vector<std::pair<QString, QString>> cases{
        {map::formatCount(999), "999"},
        {map::formatCount(1000), "1.0k"},
        {map::formatCount(999999), "1000.0k"},
        {map::formatCount(1000000), "1.0M"},
        {map::formatCount(12345), "12.3k"},
        {map::formatSize(1023), "1023B"},
        {map::formatSize(1024), "1.0KB"},
        {map::formatSize(1048575), "1024.0KB"},
        {map::formatSize(1073741824), "1.0GB"},
        {map::formatSize(map::kBrowseCacheCap), "300.0MB"},
        {map::estimateSize(33), "990KB"},
        {map::estimateSize(34), "1.0MB"},
        {map::downloadEstimateText(33), "990 KB"},
        {map::downloadEstimateText(34), "1.0MB"},
        {map::downloadEstimateText(8533), "256.0MB"},
        {map::downloadEstimateText(17067), "512.0MB"},
        {map::ZoomRangeControl::handleLabel(1), "Country · 4000 km"},
        {map::ZoomRangeControl::handleLabel(19), "Indoor · 10 m"},
        {map::ZoomRangeControl::handleLabel(8), "City · 25 km"},
        {map::ZoomRangeControl::handleLabel(12), "Street · 2 km"},
        {map::zoomScaleLabel(10), "8 km"},
        {map::zoomScaleLabel(13), "1 km"},
        {map::zoomScaleLabel(14), "500 m"},
    };
    for (const auto& [got, expected] : cases)
        EXPECT_EQ(got, expected);
}

TEST(OfflineFormat, LimitsCompareBytes)
{
    // At 30 KB a tile, 8533 tiles make 255.99 MB and 8534 make 256.02 MB. Both 8533 and the
    // refused 17067 print as round figures above, so the limits cannot be checked against the
    // rounded text.
    EXPECT_FALSE(map::isLargeDownload(8533));
    EXPECT_TRUE(map::isLargeDownload(8534));
    EXPECT_FALSE(map::exceedsDownloadLimit(17066));
    EXPECT_TRUE(map::exceedsDownloadLimit(17067));
}

TEST(OfflineFormat, ProgressAndFill)
{
    EXPECT_EQ(map::progressPercent({500, 12345}), 4);
    EXPECT_EQ(map::progressPercent({0, 0}), 0);
    // A total of zero must give zero, not a division by it.
    EXPECT_DOUBLE_EQ(map::progressFraction({5, 0}), 0.0);
    // The colour changes exactly at 75% and 90% of 300 MiB: 235929600 bytes is already orange and
    // 283115520 already red. A cache over its cap counts as full.
    EXPECT_EQ(map::browseFillColor(map::browseFill(235929599)), QColor(0xFF4CAF50));
    EXPECT_EQ(map::browseFillColor(map::browseFill(235929600)), QColor(0xFFFF9800));
    EXPECT_EQ(map::browseFillColor(map::browseFill(283115520)), QColor(0xFFF44336));
    EXPECT_DOUBLE_EQ(map::browseFill(2 * map::kBrowseCacheCap), 1.0);
}

map::DownloadEntry entryFor(const QString& name, map::DownloadStatus status)
{
    map::DownloadEntry entry;
    entry.params.storeName = name;
    entry.status = status;
    return entry;
}

TEST(OfflineFormat, RowsPutStorelessDownloadsFirstThenBrowse)
{
    // After "browse" the order is case-sensitive, so "B" comes before "a".
    std::vector<map::StoreInfo> stores{{"b", 1, 2}, {"browse", 3, 4}, {"B", 5, 6}, {"a", 7, 8}};
    map::sortStores(stores);
    ASSERT_EQ(stores.size(), 4u);
    EXPECT_EQ(stores[0].name, "browse");
    EXPECT_EQ(stores[1].name, "B");
    EXPECT_EQ(stores[2].name, "a");
    EXPECT_EQ(stores[3].name, "b");
    // Of the entries without a store, "new" and "gone" get rows of their own while the completed
    // "done" gets none. "a" has a store, so its entry joins that row.
    const auto entries = std::make_shared<const std::vector<map::DownloadEntry>>(
        std::vector<map::DownloadEntry>{entryFor("new", map::DownloadStatus::downloading),
                                        entryFor("done", map::DownloadStatus::complete),
                                        entryFor("a", map::DownloadStatus::paused),
                                        entryFor("gone", map::DownloadStatus::failed)});
    const auto rows = map::storeRows(entries, stores, "");
    std::vector<QString> names;
    for (const auto& row : rows)
        names.push_back(row.info.name);
    EXPECT_EQ(names, (std::vector<QString>{"new", "gone", "browse", "B", "a", "b"}));
    EXPECT_TRUE(rows[0].entry);
    EXPECT_EQ(rows[0].info.tileCount, 0);
    EXPECT_EQ(rows[4].entry->status, map::DownloadStatus::paused);
    EXPECT_FALSE(rows[2].entry);
    const auto found = map::storeRows(entries, stores, "BRO");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].info.name, "browse");
    EXPECT_TRUE(map::storeRows(entries, stores, "nothing").empty());
}

} // namespace
