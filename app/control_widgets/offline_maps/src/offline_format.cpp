/*
 * Turns counts, sizes, zoom levels and progress into the texts and colours of the offline map
 * pages, and builds the sorted, filtered store list. The functions keep no state, so each result
 * depends only on the arguments and fixed constants. Measured sizes use steps of 1024, while
 * estimates use steps of 1000.
 */
#include "quorvane/map/offline_format.h"

#include "quorvane/map/scale_bar.h"

#include <algorithm>
#include <cmath>

namespace map {

namespace {

QString oneDecimal(double value, const char* unit)
{
    return QString::number(value, 'f', 1) + QLatin1String(unit);
}

} // namespace

// Below 1000 the count is exact; above that it has one decimal, so 1500 gives "1.5k" and 2500000
// gives "2.5M".
QString formatCount(std::int64_t count)
{
    if (count < 1000)
        return QString::number(count);
    if (count < 1000000)
        return oneDecimal(count / 1000.0, "k");
    return oneDecimal(count / 1000000.0, "M");
}

// 1536 bytes give 1536 / 1024, shown as "1.5KB".
QString formatSize(std::int64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1048576)
        return oneDecimal(bytes / 1024.0, "KB");
    if (bytes < 1073741824)
        return oneDecimal(bytes / 1048576.0, "MB");
    return oneDecimal(bytes / 1073741824.0, "GB");
}

// Reckons 30 kilobytes per tile: 100 tiles are 3000 kilobytes, shown as "3.0MB".
QString estimateSize(std::int64_t tiles)
{
    const std::int64_t kilobytes = tiles * 30;
    if (kilobytes < 1000)
        return QString::number(kilobytes) + QStringLiteral("KB");
    if (kilobytes < 1000000)
        return oneDecimal(kilobytes / 1000.0, "MB");
    return oneDecimal(kilobytes / 1000000.0, "GB");
}

// Differs from estimateSize only below 1000 kilobytes, where a space precedes the unit: 20 tiles
// give "600 KB" instead of "600KB".
QString downloadEstimateText(std::int64_t tiles)
{
    const std::int64_t kilobytes = tiles * 30;
    if (kilobytes < 1000)
        return QString::number(kilobytes) + QStringLiteral(" KB");
    return estimateSize(tiles);
}

// A total below 1 gives 0, which avoids a division by zero before the total is known. The result
// is not clamped here.
double progressFraction(const DownloadProgress& progress)
{
    if (progress.total < 1)
        return 0.0;
    return static_cast<double>(progress.done) / static_cast<double>(progress.total);
}

// Rounds to the nearest whole number, so 2 of 3 gives 67.
int progressPercent(const DownloadProgress& progress)
{
    return static_cast<int>(std::lround(progressFraction(progress) * 100.0));
}

double browseFill(std::int64_t bytes)
{
    return std::clamp(static_cast<double>(bytes) / static_cast<double>(kBrowseCacheCap), 0.0, 1.0);
}

QColor browseFillColor(double fill)
{
    if (fill >= 0.9)
        return QColor::fromRgba(0xFFF44336);
    if (fill >= 0.75)
        return QColor::fromRgba(0xFFFF9800);
    return QColor::fromRgba(0xFF4CAF50);
}

bool isLargeDownload(std::int64_t tiles)
{
    return tiles * kEstimatedTileBytes > kLargeDownloadBytes;
}

bool exceedsDownloadLimit(std::int64_t tiles)
{
    return tiles * kEstimatedTileBytes > kDownloadLimitBytes;
}

// Each test is an upper bound, so the order matters: 10 fails "<= 9", passes "<= 11" and gives
// "Town".
QString detailLabel(int zoom)
{
    if (zoom <= 4)
        return QStringLiteral("Country");
    if (zoom <= 6)
        return QStringLiteral("Region");
    if (zoom <= 9)
        return QStringLiteral("City");
    if (zoom <= 11)
        return QStringLiteral("Town");
    if (zoom <= 13)
        return QStringLiteral("Street");
    if (zoom <= 15)
        return QStringLiteral("Neighborhood");
    if (zoom <= 17)
        return QStringLiteral("Building");
    return QStringLiteral("Indoor");
}

QString zoomScaleLabel(int zoom)
{
    // The table is read two places beyond the zoom, so zoom 10 reads index 12. The clamp keeps the
    // index between 0 and 23.
    const double metres = kScaleDistances[std::clamp(zoom + 2, 0, 23)];
    if (metres < 1000)
        return QString::number(metres, 'f', 0) + QStringLiteral(" m");
    return QString::number(metres / 1000.0, 'f', 0) + QStringLiteral(" km");
}

// Puts the browse store first and the others in case-sensitive order, so "Zoo" precedes "alps".
void sortStores(std::vector<StoreInfo>& stores)
{
    std::stable_sort(stores.begin(), stores.end(), [](const StoreInfo& a, const StoreInfo& b) {
        const bool aBrowse = a.name == kBrowseStoreName;
        const bool bBrowse = b.name == kBrowseStoreName;
        if (aBrowse != bBrowse)
            return aBrowse;
        // QString compares UTF-16 code units.
        return a.name < b.name;
    });
}

// Unfinished downloads without a store come first, with zero sizes, then the stores in their given
// order. With A paused, B complete, and B and C stored, the rows are A, B with its entry, and C
// without one. The query filters last, ignoring case.
std::vector<StoreRow> storeRows(const DownloadEntries& entries,
                                const std::vector<StoreInfo>& stores, const QString& query)
{
    const auto entryOf = [&](const QString& name) -> std::optional<DownloadEntry> {
        if (entries)
            for (const DownloadEntry& entry : *entries)
                if (entry.params.storeName == name)
                    return entry;
        return std::nullopt;
    };
    std::vector<StoreRow> rows;
    if (entries)
        for (const DownloadEntry& entry : *entries) {
            const QString& name = entry.params.storeName;
            const bool stored =
                std::any_of(stores.begin(), stores.end(),
                            [&](const StoreInfo& info) { return info.name == name; });
            if (entry.status != DownloadStatus::complete && !stored)
                rows.push_back({{name, 0, 0}, entry});
        }
    for (const StoreInfo& info : stores)
        rows.push_back({info, entryOf(info.name)});
    const QString wanted = query.toLower();
    std::erase_if(rows,
                  [&](const StoreRow& row) { return !row.info.name.toLower().contains(wanted); });
    return rows;
}

} // namespace map
