#include "quorvane/map/region_download.h"

#include "quorvane/map/map_settings.h"
#include "quorvane/map/tile_key.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/json_access.h"
#include "quorvanem/common/task_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <stdexcept>
#include <vector>

namespace map {

namespace {

// Lets other events run before the coroutine goes on.
struct YieldToEventLoop
{
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QString tileName(const TileCoordinate& tile)
{
    return QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
}

int requireZoom(const common::Json& object, std::string_view key)
{
    const std::int64_t zoom = common::requireInt(object, key);
    if (zoom < 0 || zoom > kMaxZoom)
        throw std::runtime_error(std::string(key) + " " + std::to_string(zoom) + " is outside 0.." +
                                 std::to_string(kMaxZoom));
    return static_cast<int>(zoom);
}

} // namespace

std::int64_t TileRange::count() const
{
    if (lastColumn < firstColumn || lastRow < firstRow)
        return 0;
    return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
}

TileRange TileRegion::rangeAt(int z) const
{
    const auto west = tileColumn(bounds.west, z);
    const auto east = tileColumn(bounds.east, z);
    const auto north = tileRow(bounds.north, z);
    const auto south = tileRow(bounds.south, z);
    if (!west || !east || !north || !south)
        return {};
    return {*west, *east, *north, *south};
}

std::int64_t TileRegion::totalTileCount() const
{
    std::int64_t total = 0;
    for (int z = std::max(minZoom, 0); z <= std::min(maxZoom, int(kMaxZoom)); ++z)
        total += rangeAt(z).count();
    return total;
}

TileRegion::Cursor::Cursor(const TileRegion& region)
    : m_region(&region), m_z(std::max(region.minZoom, 0) - 1)
{}

std::optional<TileCoordinate> TileRegion::Cursor::next()
{
    while (true) {
        if (m_started) {
            if (++m_y <= m_range.lastRow)
                return TileCoordinate{m_x, m_y, m_z};
            if (++m_x <= m_range.lastColumn) {
                m_y = m_range.firstRow;
                return TileCoordinate{m_x, m_y, m_z};
            }
        }
        if (++m_z > std::min(m_region->maxZoom, int(kMaxZoom)))
            return std::nullopt;
        m_range = m_region->rangeAt(m_z);
        m_started = false;
        if (m_range.count() == 0)
            continue;
        m_started = true;
        m_x = m_range.firstColumn;
        m_y = m_range.firstRow;
        return TileCoordinate{m_x, m_y, m_z};
    }
}

DownloadParams DownloadParams::fromBounds(const LatLngBounds& bounds, int minZoom, int maxZoom,
                                          const QString& storeName)
{
    DownloadParams params;
    params.storeName = storeName;
    params.north = bounds.north;
    params.south = bounds.south;
    params.east = bounds.east;
    params.west = bounds.west;
    params.minZoom = minZoom;
    params.maxZoom = maxZoom;
    params.urlTemplate = mapSettings().tileUrlTemplate;
    params.userAgentPackageName = mapSettings().appIdentifier;
    params.totalExpected = params.region().totalTileCount();
    return params;
}

common::Json DownloadParams::toJson() const
{
    common::Json object = common::Json::object();
    object["storeName"] = storeName.toStdString();
    object["north"] = north;
    object["south"] = south;
    object["east"] = east;
    object["west"] = west;
    object["minZoom"] = minZoom;
    object["maxZoom"] = maxZoom;
    object["urlTemplate"] = urlTemplate.toStdString();
    object["userAgentPackageName"] = userAgentPackageName.toStdString();
    object["totalExpected"] = totalExpected;
    return object;
}

DownloadParams DownloadParams::fromJson(const common::Json& object)
{
    DownloadParams params;
    params.storeName = QString::fromStdString(common::requireString(object, "storeName"));
    params.north = common::requireNumber(object, "north");
    params.south = common::requireNumber(object, "south");
    params.east = common::requireNumber(object, "east");
    params.west = common::requireNumber(object, "west");
    params.minZoom = requireZoom(object, "minZoom");
    params.maxZoom = requireZoom(object, "maxZoom");
    params.urlTemplate = QString::fromStdString(common::requireString(object, "urlTemplate"));
    const auto agent = common::optionalString(object, "userAgentPackageName");
    params.userAgentPackageName =
        agent ? QString::fromStdString(*agent) : mapSettings().appIdentifier;
    params.totalExpected = common::requireInt(object, "totalExpected");
    return params;
}

LatLngBounds DownloadParams::bounds() const
{
    return LatLngBounds::fromCorners({south, west}, {north, east});
}

struct DownloadRun::State
{
    QPointer<DownloadRun> owner;
    bool cancelled = false;
    bool finished = false;
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t failedTiles = 0;
    QString lastFailure;

    void sendProgress()
    {
        if (owner && !cancelled && !finished)
            emit owner->progress({done, total});
    }
    void finish(const QString& error)
    {
        if (finished)
            return;
        finished = true;
        if (owner && !cancelled)
            emit owner->finished(error);
    }
};

DownloadRun::DownloadRun(std::shared_ptr<State> state) : m_state(std::move(state))
{
    m_state->owner = this;
}

DownloadRun::~DownloadRun()
{
    m_state->cancelled = true;
}

void DownloadRun::cancel()
{
    m_state->cancelled = true;
}

bool DownloadRun::isFinished() const
{
    return m_state->finished;
}

std::function<bool()> DownloadRun::endedProbe() const
{
    return [state = m_state] {
        return state->finished;
    };
}

namespace {

struct RunContext
{
    std::shared_ptr<DownloadRun::State> state;
    TileCacheService* cache = nullptr;
    std::shared_ptr<CachedTileProvider> provider;
    MapLog log;
    QString store;
    QString urlTemplate;
    std::int64_t source = 0;
};

// What one tile of a slice came to.
struct TileOutcome
{
    std::optional<QByteArray> bytes;
    bool failed = false;
};

QCoro::Task<> processTile(std::shared_ptr<RunContext> run, common::TaskPool* pool,
                          TileCoordinate tile, TileOutcome* out)
{
    auto slot = co_await pool->acquire();
    auto& state = *run->state;
    if (state.cancelled) {
        ++state.done;
        co_return;
    }
    if (!tileKey(run->source, tile.z, tile.x, tile.y)) {
        run->log(
            QStringLiteral("BulkDownload: skipped %1 - outside the tile grid").arg(tileName(tile)));
    } else {
        try {
            auto owned = run->cache->hasTile(tile.z, tile.x, tile.y, run->source, run->store);
            // A run cancelled while the cache answered starts no fetch.
            if (!co_await std::move(owned) && !state.cancelled) {
                auto fetch = run->provider->fetchNetworkTile(
                    tileUrl(run->urlTemplate, tile.z, tile.x, tile.y), false);
                out->bytes.emplace(co_await std::move(fetch));
            }
        } catch (...) {
            ++state.failedTiles;
            out->failed = true;
            state.lastFailure =
                QString::fromStdString(common::describeException(std::current_exception()));
            run->log(QStringLiteral("BulkDownload: failed %1 - %2")
                         .arg(tileName(tile), state.lastFailure));
        }
    }
    ++state.done;
    state.sendProgress();
}

QCoro::Task<> writeSlice(std::shared_ptr<RunContext> run, std::vector<TileCoordinate> slice,
                         std::vector<TileOutcome> fetched)
{
    std::vector<std::int64_t> zooms;
    for (std::size_t i = 0; i < slice.size(); ++i)
        if (fetched[i].bytes && std::find(zooms.begin(), zooms.end(), slice[i].z) == zooms.end())
            zooms.push_back(slice[i].z);
    for (const std::int64_t z : zooms) {
        std::vector<TileData> tiles;
        for (std::size_t i = 0; i < slice.size(); ++i)
            if (fetched[i].bytes && slice[i].z == z)
                tiles.push_back({std::move(*fetched[i].bytes), slice[i].x, slice[i].y});
        auto write = run->cache->writeManyTiles(z, std::move(tiles), run->source, run->store);
        co_await std::move(write);
    }
}

QCoro::Task<> runDownload(std::shared_ptr<RunContext> run, TileRegion region)
{
    auto& state = *run->state;
    // The caller connects to the run before its first event.
    YieldToEventLoop yield;
    co_await yield;
    // Slices' writes run on the cache's writer thread, in order, while the next
    // slices are fetched; at most kWritesQueued of them wait there, so a run
    // holds at most that many slices of tiles besides the one it fetches.
    std::deque<QCoro::Task<>> writing;
    QString error;
    try {
        state.total = region.totalTileCount();
        common::TaskPool pool(BulkDownloadService::kParallelism);
        auto cursor = region.coordinates();
        std::int64_t fetchedTiles = 0;
        while (!state.cancelled) {
            std::vector<TileCoordinate> slice;
            while (slice.size() < std::size_t(BulkDownloadService::kSliceSize)) {
                auto tile = cursor.next();
                if (!tile)
                    break;
                slice.push_back(*tile);
            }
            if (slice.empty())
                break;
            std::vector<TileOutcome> fetched(slice.size());
            std::vector<QCoro::Task<>> tasks;
            tasks.reserve(slice.size());
            for (std::size_t i = 0; i < slice.size(); ++i)
                tasks.push_back(processTile(run, &pool, slice[i], &fetched[i]));
            for (auto& task : tasks)
                co_await std::move(task);
            while (writing.size() >= std::size_t(BulkDownloadService::kWritesQueued)) {
                QCoro::Task<> oldest = std::move(writing.front());
                writing.pop_front();
                co_await std::move(oldest);
            }
            if (state.cancelled)
                break;
            const auto sliceFetched = std::count_if(
                fetched.begin(), fetched.end(), [](const auto& t) { return t.bytes.has_value(); });
            const auto sliceFailed = std::count_if(fetched.begin(), fetched.end(),
                                                   [](const auto& t) { return t.failed; });
            fetchedTiles += sliceFetched;
            // A server that answers nothing would otherwise be asked for every
            // tile of the region, each with its retries, before the run ends.
            if (sliceFailed > 0 && fetchedTiles == 0) {
                error = QStringLiteral("every tile fetch of the first batch failed (%1 tiles); "
                                       "the last: %2")
                            .arg(sliceFailed)
                            .arg(state.lastFailure);
                break;
            }
            if (sliceFetched > 0)
                writing.push_back(writeSlice(run, std::move(slice), std::move(fetched)));
            YieldToEventLoop next;
            co_await next;
        }
        while (!writing.empty()) {
            QCoro::Task<> oldest = std::move(writing.front());
            writing.pop_front();
            co_await std::move(oldest);
        }
    } catch (...) {
        error = QString::fromStdString(common::describeException(std::current_exception()));
    }
    // The run ends only once nothing of it touches the store any more.
    while (!writing.empty()) {
        QCoro::Task<> oldest = std::move(writing.front());
        writing.pop_front();
        try {
            co_await std::move(oldest);
        } catch (...) {
        }
    }
    if (!error.isEmpty())
        state.finish(error);
    else if (state.failedTiles > 0)
        state.finish(QStringLiteral("%1 tiles could not be fetched").arg(state.failedTiles));
    else
        state.finish(QString());
}

} // namespace

BulkDownloadService::BulkDownloadService(TileCacheService& cache,
                                         std::shared_ptr<CachedTileProvider> provider, MapLog log)
    : m_cache(cache), m_provider(std::move(provider)),
      m_log(log ? std::move(log) : MapLog(mapDebugLog))
{}

std::unique_ptr<DownloadRun> BulkDownloadService::downloadRegion(const TileRegion& region,
                                                                 const QString& storeName,
                                                                 const QString& urlTemplate)
{
    auto state = std::make_shared<DownloadRun::State>();
    auto run = std::make_unique<DownloadRun>(state);
    auto context = std::make_shared<RunContext>();
    context->state = state;
    context->cache = &m_cache;
    context->provider = m_provider;
    context->log = m_log;
    context->store = storeName;
    context->urlTemplate = urlTemplate;
    context->source = tileSourceId(urlTemplate);
    common::runDetached(runDownload(context, region),
                        [log = m_log](const std::exception_ptr& error) {
                            log(QStringLiteral("BulkDownload: %1")
                                    .arg(QString::fromStdString(common::describeException(error))));
                        });
    return run;
}

} // namespace map
