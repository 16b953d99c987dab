/*
 * Downloads the map tiles of a region into a named store and reports progress through a run object
 * the caller owns. A cursor walks the region tile by tile, and a detached coroutine takes the
 * tiles in slices: it asks the cache which ones the store owns, fetches the rest through a pool of
 * slots, and queues the results as writes while later slices are fetched. The run object and the
 * coroutine share one state block, so either may go first. Cancelling sets a flag there; the
 * coroutine then drains its tasks and marks the run finished.
 */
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
    // Without an application object there is no event queue to post to, so the coroutine goes
    // straight on instead of suspending.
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
    // The range is checked on the 64-bit value, before the cast: 4294967300 would otherwise narrow
    // to 4 and pass as a zoom.
    if (zoom < 0 || zoom > kMaxZoom)
        throw std::runtime_error(std::string(key) + " " + std::to_string(zoom) + " is outside 0.." +
                                 std::to_string(kMaxZoom));
    return static_cast<int>(zoom);
}

} // namespace

// Both ends are inclusive, hence the + 1: columns 17..18 by rows 14..15 give 2 * 2 = 4. The test
// for reversed ends comes first because two negative factors would multiply to a positive count.
std::int64_t TileRange::count() const
{
    if (lastColumn < firstColumn || lastRow < firstRow)
        return 0;
    return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
}

// Rows grow southward, so the north edge gives the first row and the south edge the last. One edge
// without a column or row at this zoom is enough to give the default range.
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
    // The same clamping as in the cursor, so that the total equals the number of tiles the cursor
    // hands out.
    for (int z = std::max(minZoom, 0); z <= std::min(maxZoom, int(kMaxZoom)); ++z)
        total += rangeAt(z).count();
    return total;
}

// Starts one zoom below the first, because next() steps the zoom up before it reads a range. The
// cursor keeps a pointer to the region, which must outlive it.
TileRegion::Cursor::Cursor(const TileRegion& region)
    : m_region(&region), m_z(std::max(region.minZoom, 0) - 1)
{}

// Walks down the rows of a column, then to the next column, then to the next zoom. With column
// range 8..9 and row 7 at zoom 4, it yields 8/7, then 9/7, then the first tile of zoom 5. Once it
// has returned nullopt it goes on doing so, which startSlice relies on when it asks again after a
// short last slice.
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
        // Cleared until the new range proves non-empty, so an empty zoom is passed over without
        // stepping through it.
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
    // Comes last, since the count depends on the bounds and zooms set above.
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

// Reads back what toJson wrote. The expected total is taken as stored, not counted again from the
// bounds.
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

// Shared by the DownloadRun and its coroutine, and alive until both have let go of it. The fields
// have no lock, so both sides must stay on one thread.
struct DownloadRun::State
{
    QPointer<DownloadRun> owner;
    bool cancelled = false;
    bool finished = false;
    // Counts tiles dealt with, not tiles stored: owned, skipped and failed ones are included, so
    // it can reach the total in a run that fails.
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t failedTiles = 0;
    QString lastFailure;

    void sendProgress()
    {
        if (owner && !cancelled && !finished)
            emit owner->progress({done, total});
    }
    // Only the first call has an effect. A cancelled run is marked finished too, but silently, so
    // that isFinished() and endedProbe() still tell when its work is over.
    void finish(const QString& error)
    {
        if (finished)
            return;
        // Set before the signal, so a handler that asks isFinished() gets true.
        finished = true;
        if (owner && !cancelled)
            emit owner->finished(error);
    }
};

DownloadRun::DownloadRun(std::shared_ptr<State> state) : m_state(std::move(state))
{
    m_state->owner = this;
}

// Only asks the coroutine to stop. It may still be awaiting fetches or writes, and it reaches the
// flag through its own share of the state.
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

// The probe holds the state itself, so it can be asked after the DownloadRun is destroyed, for
// instance to wait until a cancelled run no longer uses the store.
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
    // Not owned: the cache must live until the coroutine has ended, which can be later than the
    // end of the DownloadRun.
    TileCacheService* cache = nullptr;
    std::shared_ptr<CachedTileProvider> provider;
    MapLog log;
    QString store;
    QString urlTemplate;
    std::int64_t source = 0;
    // The run is ending: fetches not yet started are skipped.
    bool stopping = false;
};

// What one tile of a slice came to.
struct TileOutcome
{
    // Empty, with `failed` false, for a tile that needed no fetch or was skipped; such a tile is
    // neither written nor counted as an error.
    std::optional<QByteArray> bytes;
    bool failed = false;
};

// Deals with one tile and records the result in `out`, which must stay in place until the task
// ends. A fetch error is caught and recorded here, so one bad tile does not end the slice.
QCoro::Task<> processTile(std::shared_ptr<RunContext> run, common::TaskPool* pool,
                          TileCoordinate tile, bool owned, TileOutcome* out)
{
    auto slot = co_await pool->acquire();
    auto& state = *run->state;
    // Looked at after the wait for a slot, because the run may have been cancelled or begun to
    // stop meanwhile. This is what lets a long queue of waiting tiles empty without any requests.
    if (state.cancelled || run->stopping) {
        ++state.done;
        co_return;
    }
    if (!tileKey(run->source, tile.z, tile.x, tile.y)) {
        run->log(
            QStringLiteral("BulkDownload: skipped %1 - outside the tile grid").arg(tileName(tile)));
    } else if (!owned) {
        try {
            const QString url = tileUrl(run->urlTemplate, tile.z, tile.x, tile.y);
            auto fetch = run->provider->fetchNetworkBody(url, false);
            QByteArray body = co_await std::move(fetch);
            // The wire's slot goes to the next tile, at once, while this one is checked.
            slot.resetNow();
            auto check = checkTileDecodes(body, url);
            co_await std::move(check);
            // Set only after the decoding check, so bytes for which it throws never reach the
            // store.
            out->bytes.emplace(std::move(body));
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

// One slice of the region: its tiles, what each came to, and the tasks that fetch them.
// Held by pointer: the tasks write into `fetched`.
struct SliceRun
{
    // The three vectors run in parallel: index i is the same tile in each.
    std::vector<TileCoordinate> slice;
    std::vector<TileOutcome> fetched;
    std::vector<QCoro::Task<>> tasks;
};

// The next kSliceSize tiles of the cursor, their fetches started: they wait for the pool's
// slots behind those of earlier slices. Which tiles the store already owns is asked once for
// the slice. Null when the cursor is done.
QCoro::Task<std::shared_ptr<SliceRun>>
startSlice(std::shared_ptr<RunContext> run, common::TaskPool* pool, TileRegion::Cursor* cursor)
{
    auto next = std::make_shared<SliceRun>();
    while (next->slice.size() < std::size_t(BulkDownloadService::kSliceSize)) {
        auto tile = cursor->next();
        if (!tile)
            break;
        next->slice.push_back(*tile);
    }
    // Happens when the previous slice took the region's last tile; the caller's loop ends on the
    // null.
    if (next->slice.empty())
        co_return std::shared_ptr<SliceRun>();
    std::vector<std::int64_t> keys;
    keys.reserve(next->slice.size());
    for (const TileCoordinate& tile : next->slice)
        if (const auto key = tileKey(run->source, tile.z, tile.x, tile.y); key && *key != 0)
            keys.push_back(*key);
    auto asked = run->cache->ownedKeys(std::move(keys), run->store);
    const QSet<std::int64_t> owned = co_await std::move(asked);
    // Sized before the first task starts, because each task keeps a pointer to its element and a
    // later reallocation would leave it dangling.
    next->fetched.resize(next->slice.size());
    next->tasks.reserve(next->slice.size());
    for (std::size_t i = 0; i < next->slice.size(); ++i) {
        const TileCoordinate& tile = next->slice[i];
        const auto key = tileKey(run->source, tile.z, tile.x, tile.y);
        next->tasks.push_back(
            processTile(run, pool, tile, key && owned.contains(*key), &next->fetched[i]));
    }
    co_return next;
}

// Writes the fetched tiles of a slice, one batch per zoom, since a batch carries a single zoom. A
// slice with two tiles at zoom 4 and four at zoom 5 makes two batches, one after the other. The
// vectors are taken by value because the task outlives the loop turn that starts it.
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

// Drives the whole run. Errors end the loop but not the function: whatever happened, it first
// drains fetches and writes and then calls finish() once.
QCoro::Task<> runDownload(std::shared_ptr<RunContext> run, TileRegion region)
{
    auto& state = *run->state;
    // The caller connects to the run before its first event.
    YieldToEventLoop yield;
    co_await yield;
    // Slices' writes run on the cache's writer thread, in order, while the next
    // slices are fetched; at most kWritesQueued of them wait there, so a run
    // holds at most that many slices of tiles besides the two it fetches.
    std::deque<QCoro::Task<>> writing;
    // Once a tile has come, the next slice's fetches start behind the current one's, so the
    // wire never waits for a slice's last tiles; before, a server that answers nothing is
    // asked for one slice only.
    std::shared_ptr<SliceRun> current;
    std::shared_ptr<SliceRun> next;
    common::TaskPool pool(BulkDownloadService::kParallelism);
    QString error;
    try {
        // Inside the try, so that a failure here is also reported through finish().
        state.total = region.totalTileCount();
        auto cursor = region.coordinates();
        std::int64_t fetchedTiles = 0;
        auto first = startSlice(run, &pool, &cursor);
        current = co_await std::move(first);
        while (current && !state.cancelled) {
            if (fetchedTiles > 0) {
                auto started = startSlice(run, &pool, &cursor);
                next = co_await std::move(started);
            }
            for (auto& task : current->tasks)
                co_await std::move(task);
            // These tasks are done; dropping them keeps the drain after the loop from awaiting
            // them a second time.
            current->tasks.clear();
            // Makes room before the next write is queued. Awaiting the oldest one also rethrows
            // its error, which is how a failed write ends the run before the region is fetched.
            while (writing.size() >= std::size_t(BulkDownloadService::kWritesQueued)) {
                QCoro::Task<> oldest = std::move(writing.front());
                writing.pop_front();
                co_await std::move(oldest);
            }
            // The awaits above may have let a cancel in; from here on a cancelled run queues no
            // new write.
            if (state.cancelled)
                break;
            const auto& fetched = current->fetched;
            const auto sliceFetched = std::count_if(
                fetched.begin(), fetched.end(), [](const auto& t) { return t.bytes.has_value(); });
            const auto sliceFailed = std::count_if(fetched.begin(), fetched.end(),
                                                   [](const auto& t) { return t.failed; });
            // Counts over the whole run, so a slice that fails entirely ends the run only if no
            // earlier slice brought a tile. Slices the store already owns have no failures and
            // pass.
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
            // Nothing points into `fetched` any more, as the slice's tasks have ended, so it can
            // be moved into the write.
            if (sliceFetched > 0)
                writing.push_back(
                    writeSlice(run, std::move(current->slice), std::move(current->fetched)));
            // Reached when no tile had come before this slice, or when the cursor is done; in the
            // second case the result is null again and the loop ends.
            if (!next) {
                auto started = startSlice(run, &pool, &cursor);
                next = co_await std::move(started);
            }
            // The move leaves `next` null, which the check above depends on in the following turn.
            current = std::move(next);
            // Gives other events a turn even when the slice was wholly owned and needed no fetch.
            YieldToEventLoop turn;
            co_await turn;
        }
    } catch (...) {
        error = QString::fromStdString(common::describeException(std::current_exception()));
    }
    // Fetches still running write into their slices: they end, quickly, before those go.
    run->stopping = true;
    // The tasks also use `pool`, a local of this coroutine, so they must end before it returns.
    // After a normal end both pointers are null.
    for (auto* held : {&current, &next}) {
        if (!*held)
            continue;
        for (auto& task : (*held)->tasks) {
            try {
                co_await std::move(task);
            } catch (...) {
            }
        }
    }
    // The run ends only once nothing of it touches the store any more.
    while (!writing.empty()) {
        QCoro::Task<> oldest = std::move(writing.front());
        writing.pop_front();
        try {
            co_await std::move(oldest);
        } catch (...) {
            // The first error is kept; later ones are usually its consequences, but their writes
            // are still awaited.
            if (error.isEmpty())
                error = QString::fromStdString(common::describeException(std::current_exception()));
        }
    }
    // An empty text means success, so failed tiles must be turned into a message of their own.
    if (!error.isEmpty())
        state.finish(error);
    else if (state.failedTiles > 0)
        state.finish(QStringLiteral("%1 tiles could not be fetched").arg(state.failedTiles));
    else
        state.finish(QString());
}

} // namespace

// An empty log is replaced by mapDebugLog, so m_log can be called without a check.
BulkDownloadService::BulkDownloadService(TileCacheService& cache,
                                         std::shared_ptr<CachedTileProvider> provider, MapLog log)
    : m_cache(cache), m_provider(std::move(provider)),
      m_log(log ? std::move(log) : MapLog(mapDebugLog))
{}

// Starts the download and hands its run to the caller, who must keep it: destroying it cancels the
// download. The region is copied into the coroutine, so the caller's may go.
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
    // The handler takes its own copy of the log because the coroutine may outlive this service.
    common::runDetached(runDownload(context, region),
                        [log = m_log](const std::exception_ptr& error) {
                            log(QStringLiteral("BulkDownload: %1")
                                    .arg(QString::fromStdString(common::describeException(error))));
                        });
    return run;
}

} // namespace map
