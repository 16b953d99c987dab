#pragma once

// Regions kept for offline use: the tiles of a box over a zoom range, the
// persisted request of one download, and the run that fetches a region into
// a store with four tiles in flight.

#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/geo.h"
#include "quorvane/map/tile_cache_service.h"
#include "quorvanem/common/json.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace map {

struct TileCoordinate
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;

    friend bool operator==(const TileCoordinate&, const TileCoordinate&) = default;
};

// The columns and rows of a region at one zoom, both ends included, after
// clamping the box to the projection. Empty for a zoom outside 0..31.
struct TileRange
{
    std::int64_t firstColumn = 0;
    std::int64_t lastColumn = -1;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = -1;

    std::int64_t count() const;
};

struct TileRegion
{
    LatLngBounds bounds;
    int minZoom = 0;
    int maxZoom = 0;

    TileRange rangeAt(int z) const;
    std::int64_t totalTileCount() const;

    // The tiles in download order (zoom, then column, then row), made one at a time.
    class Cursor
    {
    public:
        explicit Cursor(const TileRegion& region);
        std::optional<TileCoordinate> next();

    private:
        const TileRegion* m_region;
        int m_z;
        TileRange m_range;
        std::int64_t m_x = 0;
        std::int64_t m_y = 0;
        bool m_started = false;
    };
    Cursor coordinates() const { return Cursor(*this); }
};

struct DownloadParams
{
    QString storeName;
    double north = 0.0;
    double south = 0.0;
    double east = 0.0;
    double west = 0.0;
    int minZoom = 0;
    int maxZoom = 0;
    QString urlTemplate;
    QString userAgentPackageName;
    std::int64_t totalExpected = 0;

    // With the built-in template and the app identifier.
    static DownloadParams fromBounds(const LatLngBounds& bounds, int minZoom, int maxZoom,
                                     const QString& storeName);
    common::Json toJson() const;
    // Throws on a missing or mistyped key, or a zoom outside 0..31.
    static DownloadParams fromJson(const common::Json& object);

    LatLngBounds bounds() const;
    TileRegion region() const { return {bounds(), minZoom, maxZoom}; }

    friend bool operator==(const DownloadParams&, const DownloadParams&) = default;
};

struct DownloadProgress
{
    std::int64_t done = 0;
    std::int64_t total = 0;

    friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

// One running download. Ends once, with `finished`; an empty error is a run in
// which every tile was saved.
class DownloadRun : public QObject
{
    Q_OBJECT
public:
    struct State;
    explicit DownloadRun(std::shared_ptr<State> state);
    ~DownloadRun() override;

    // Stops the run at its next check; its slice's fetched tiles are dropped.
    // Nothing is emitted after a cancel.
    void cancel();
    bool isFinished() const;
    // The same as isFinished, still readable once this object is gone: a cancelled run
    // goes on until the step it is in ends.
    std::function<bool()> endedProbe() const;

signals:
    void progress(map::DownloadProgress progress);
    void finished(QString error);

private:
    std::shared_ptr<State> m_state;
};

class BulkDownloadService
{
public:
    static constexpr int kParallelism = 4;
    static constexpr int kSliceSize = 50;
    // Slices handed to the tile cache's writer thread and not yet written.
    static constexpr int kWritesQueued = 2;

    BulkDownloadService(TileCacheService& cache, std::shared_ptr<CachedTileProvider> provider,
                        MapLog log = mapDebugLog);

    // Starts the run at once; the caller owns the returned object.
    std::unique_ptr<DownloadRun> downloadRegion(const TileRegion& region, const QString& storeName,
                                                const QString& urlTemplate);

private:
    TileCacheService& m_cache;
    std::shared_ptr<CachedTileProvider> m_provider;
    MapLog m_log;
};

} // namespace map
