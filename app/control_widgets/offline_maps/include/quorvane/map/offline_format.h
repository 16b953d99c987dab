#pragma once

// The numbers of the offline pages as the operator reads them, and the rows
// of the stores list.

#include "quorvane/map/download_manager.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace map {

// 999, 1.0k, 1.0M (also the download page's count rule).
QString formatCount(std::int64_t count);
// 1023B, 1.0KB, 1.0MB, 1.0GB.
QString formatSize(std::int64_t bytes);
// The stores page's estimate at 30 KB a tile: 990KB, 1.0MB, 1.0GB.
QString estimateSize(std::int64_t tiles);
// The download page's estimate: as estimateSize but "990 KB" below a megabyte.
QString downloadEstimateText(std::int64_t tiles);

// done ÷ total, 0 when total < 1; the percentage rounds it.
double progressFraction(const DownloadProgress& progress);
int progressPercent(const DownloadProgress& progress);

// The browse cache's fill, 0..1, and its colour (green, orange from 0.75, red from 0.9).
double browseFill(std::int64_t bytes);
QColor browseFillColor(double fill);

// The download page's limits, at 30,720 bytes a tile.
inline constexpr std::int64_t kEstimatedTileBytes = 30720;
inline constexpr std::int64_t kLargeDownloadBytes = 262144000;
inline constexpr std::int64_t kDownloadLimitBytes = 524288000;
bool isLargeDownload(std::int64_t tiles);
bool exceedsDownloadLimit(std::int64_t tiles);

// The zoom labels of the download page's range control.
QString detailLabel(int zoom);
QString zoomScaleLabel(int zoom);

struct StoreInfo
{
    QString name;
    std::int64_t tileCount = 0;
    std::int64_t sizeBytes = 0;

    friend bool operator==(const StoreInfo&, const StoreInfo&) = default;
};

// "browse" first, the rest by name in code-unit order.
void sortStores(std::vector<StoreInfo>& stores);

struct StoreRow
{
    StoreInfo info;
    std::optional<DownloadEntry> entry;
};

// Downloads without a stored store (not complete) first, in the manager's
// order, then the stored stores; only names containing `query`, ignoring case.
std::vector<StoreRow> storeRows(const DownloadEntries& entries,
                                const std::vector<StoreInfo>& stores, const QString& query);

} // namespace map
