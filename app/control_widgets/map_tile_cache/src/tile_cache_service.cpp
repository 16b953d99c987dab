/*
 * Keeps map tiles in named stores that share one tile table: a tile's bytes stay while some store
 * still counts as its user. Lookups, deletions and imports run on the calling thread over one
 * lazily opened connection, while tile batches go to a writer and exports to a worker thread, each
 * with a connection of its own. Store ids are cached by name and must be forgotten when their row
 * goes. A generation counter shared with the writer marks work begun before a reset as out of
 * date. A reset therefore raises it first, then stops the workers, and deletes the files last.
 */
#include "quorvane/map/tile_cache_service.h"

#include "archive_export.h"
#include "quorvane/map/archive_reader.h"
#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_key.h"
#include "sql_helpers.h"
#include "tile_writer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <span>

namespace map {

namespace {

// Tiles written per import step; between steps the import reports progress and lets the event loop
// run.
constexpr int kImportBatch = 50;

using detail::forEachChunk;
using detail::joined;
using detail::key64;

} // namespace

QString standardSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The generation counter is shared with the writer, so a batch can be compared with the current
// value after it was handed over.
TileCacheService::TileCacheService(SupportFolderProvider supportFolder, common::Clock& clock,
                                   std::int64_t browseCap)
    : m_supportFolder(std::move(supportFolder)), m_clock(clock), m_browseCap(browseCap),
      m_generation(std::make_shared<std::atomic<std::uint64_t>>(0)),
      m_writer(std::make_unique<detail::TileWriter>(m_generation))
{
    // With a single thread, exports run one after another; a second one waits in the pool until
    // the first has ended.
    m_exportThreads.setMaxThreadCount(1);
}

TileCacheService::~TileCacheService()
{
    m_lifetime.reset();
    cancelExports();
}

// Flags every job before waiting for the first, so that jobs still queued behind it see the flag
// as soon as they start. The wait blocks the calling thread, but cannot deadlock on progress
// reports, because workers queue those without waiting for delivery.
void TileCacheService::cancelExports()
{
    for (const auto& job : m_exports)
        job->cancel = true;
    // The workers' connections must be closed before their file may go.
    for (const auto& job : m_exports)
        job->future.waitForFinished();
    m_exports.clear();
}

// A failure is kept and thrown again until resetDatabase clears it. Success here means only that
// the folder exists; errors from opening the file come from the first statement.
std::shared_ptr<TileCacheDatabase> TileCacheService::openDb()
{
    if (m_db)
        return m_db;
    if (m_openError)
        std::rethrow_exception(m_openError);
    try {
        m_db = makeTileCacheDb(m_supportFolder());
    } catch (...) {
        m_openError = std::current_exception();
        throw;
    }
    return m_db;
}

QCoro::Task<std::shared_ptr<TileCacheDatabase>> TileCacheService::database()
{
    co_return openDb();
}

// Only names that were found are cached. A missing store is looked up again each time, which
// getOrCreateStoreId relies on for its second lookup after the insert.
std::optional<std::int64_t> TileCacheService::lookupStoreId(TileCacheDatabase& db,
                                                            const QString& store)
{
    if (const auto cached = m_storeIds.constFind(store); cached != m_storeIds.constEnd())
        return cached.value();
    auto query = db.run(QStringLiteral("SELECT id FROM tile_stores WHERE name = ?"), {store});
    if (!query.next())
        return std::nullopt;
    const std::int64_t id = query.value(0).toLongLong();
    m_storeIds.insert(store, id);
    return id;
}

std::int64_t TileCacheService::getOrCreateStoreId(TileCacheDatabase& db, const QString& store)
{
    if (const auto id = lookupStoreId(db, store))
        return *id;
    // The name is unique in the table, so OR IGNORE turns a row that another connection added
    // since the lookup into a no-op, and the lookup below then finds that row.
    db.run(QStringLiteral("INSERT OR IGNORE INTO tile_stores (name) VALUES (?)"), {store});
    if (const auto id = lookupStoreId(db, store))
        return *id;
    throw DatabaseError("The store " + store.toStdString() + " could not be created");
}

// Takes a store's claim off its tiles, or off those in tileIdFilter when one is given, and deletes
// tiles nobody claims any more. A tile used by two stores goes from a count of 2 to 1 and stays;
// one used by this store alone goes from 1 to 0 and is deleted. An unknown store is left alone
// without an error.
void TileCacheService::removeStoreOwnership(TileCacheDatabase& db, const QString& store,
                                            bool deleteStoreRow,
                                            const std::vector<std::int64_t>* tileIdFilter)
{
    const auto storeId = lookupStoreId(db, store);
    if (!storeId)
        return;
    QSqlDatabase& connection = db.connection();
    // The filter text is empty or a list of ? marks, and filterValues must match those marks. The
    // store id is bound ahead of them, since its mark comes first in the subquery.
    const auto remove = [&](const QString& filter, const QVariantList& filterValues) {
        const QString owned = QStringLiteral("SELECT tile_id FROM tile_usages WHERE download_id = "
                                             "? %1")
                                  .arg(filter);
        const QVariantList values = joined({key64(*storeId)}, filterValues);
        // Subtracts the number of usage rows the store has for the tile, not a flat 1. The store
        // id is bound twice: once for that count and once for the subquery that picks the tiles.
        runStatement(connection,
                     QStringLiteral("UPDATE cached_tiles SET reference_count = reference_count - "
                                    "(SELECT COUNT(*) FROM tile_usages u WHERE u.download_id = ? "
                                    "AND u.tile_id = cached_tiles.id) WHERE id IN (%1)")
                         .arg(owned),
                     joined({key64(*storeId)}, values));
        runStatement(connection,
                     QStringLiteral("DELETE FROM cached_tiles WHERE reference_count <= 0 AND id IN "
                                    "(%1)")
                         .arg(owned),
                     values);
        // Has to come last: both statements above find their tiles through these rows and would
        // match nothing once they are gone.
        runStatement(connection,
                     QStringLiteral("DELETE FROM tile_usages WHERE download_id = ? %1").arg(filter),
                     values);
    };
    // One transaction spans all chunks, so a failure in a later chunk also restores the counts
    // changed by earlier ones.
    SqlTransaction transaction(connection);
    if (tileIdFilter)
        forEachChunk(*tileIdFilter, [&](const QString& marks, const QVariantList& values) {
            remove(QStringLiteral("AND tile_id IN (%1)").arg(marks), values);
        });
    else
        remove(QString(), {});
    transaction.commit();
    if (deleteStoreRow) {
        db.run(QStringLiteral("DELETE FROM tile_stores WHERE id = ?"), {key64(*storeId)});
        // A cached id left behind would make later lookups report a store whose row no longer
        // exists.
        m_storeIds.remove(store);
    }
}

// Finds a tile by key alone, whichever store it was saved for. No value means that it is not
// cached, which differs from an empty array, a tile saved without bytes.
QCoro::Task<std::optional<QByteArray>>
TileCacheService::readTile(std::int64_t z, std::int64_t x, std::int64_t y, std::int64_t source)
{
    const auto key = tileKey(source, z, x, y);
    // Key 0 is treated like a missing key, as in hasTile.
    if (!key || *key == 0)
        co_return std::nullopt;
    auto db = openDb();
    auto query =
        db->run(QStringLiteral("SELECT bytes FROM cached_tiles WHERE id = ?"), {key64(*key)});
    if (!query.next())
        co_return std::nullopt;
    co_return query.value(0).toByteArray();
}

// Answers whether this store claims the tile, not whether its bytes are cached: a tile held only
// for another store gives false although readTile would return it.
QCoro::Task<bool> TileCacheService::hasTile(std::int64_t z, std::int64_t x, std::int64_t y,
                                            std::int64_t source, QString store)
{
    const auto key = tileKey(source, z, x, y);
    if (!key || *key == 0)
        co_return false;
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, store);
    if (!storeId)
        co_return false;
    auto query = db->run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tile_usages WHERE "
                                        "download_id = ? AND tile_id = ?)"),
                         {key64(*storeId), key64(*key)});
    co_return query.next() && query.value(0).toInt() != 0;
}

// Returns the subset of keys that the store claims. The keys go out in chunks to stay under
// SQLite's limit on bound values: 1200 keys become statements for 500, 500 and 200.
QCoro::Task<QSet<std::int64_t>> TileCacheService::ownedKeys(std::vector<std::int64_t> keys,
                                                            QString store)
{
    QSet<std::int64_t> owned;
    if (keys.empty())
        co_return owned;
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, store);
    if (!storeId)
        co_return owned;
    forEachChunk(keys, [&](const QString& marks, const QVariantList& values) {
        auto query = db->run(QStringLiteral("SELECT DISTINCT tile_id FROM tile_usages WHERE "
                                            "download_id = ? AND tile_id IN (%1)")
                                 .arg(marks),
                             joined({key64(*storeId)}, values));
        while (query.next())
            owned.insert(query.value(0).toLongLong());
    });
    co_return owned;
}

QCoro::Task<> TileCacheService::writeManyTiles(std::int64_t z, std::vector<TileData> tiles,
                                               std::int64_t source, QString store)
{
    auto db = openDb();
    // The writer's connection finds the file made and migrated by this one.
    db->connection();
    detail::TileWriteJob job;
    job.databasePath = db->filePath();
    // Taken when the batch is handed over. If a reset raises the counter before the batch is
    // written, the writer can tell that it was meant for the deleted database.
    job.generation = m_generation->load();
    job.store = store;
    job.z = z;
    job.source = source;
    job.tiles = std::move(tiles);
    job.now = m_clock.nowSecondsSinceEpoch();
    QFuture<detail::TileWriteOutcome> written = m_writer->write(std::move(job));
    const detail::TileWriteOutcome outcome = co_await written;
    // The writer reports failure as text in its outcome; it becomes an exception here, on the
    // caller's side.
    if (!outcome.error.empty())
        throw DatabaseError(outcome.error);
}

// Walks the browse store from newest to oldest and marks the tiles that do not fit under the cap.
// Marked tiles give up only the browse store's claim, so one that another store uses keeps its
// bytes.
QCoro::Task<> TileCacheService::evictOldBrowseTiles()
{
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, kBrowseStoreName);
    if (!storeId)
        co_return;
    std::vector<std::int64_t> marked;
    {
        // The index holds each column read here, so no tile blob is touched. INDEXED BY makes the
        // statement fail if that index is missing, so renaming it means changing this query and
        // storeSize as well. The enclosing block ends the read before the removal starts.
        auto rows = db->run(
            QStringLiteral(
                "SELECT id, byte_size, last_modified FROM cached_tiles "
                "INDEXED BY cached_tiles_by_age WHERE id IN (SELECT tile_id FROM tile_usages WHERE "
                "download_id = ?) ORDER BY last_modified DESC"),
            {key64(*storeId)});
        std::int64_t total = 0;
        while (rows.next()) {
            const std::int64_t size = rows.value(1).toLongLong();
            // A tile that does not fit is skipped and the walk goes on. With a cap of 100 and
            // sizes 60, 50 and 30, the 60 is kept, the 50 would make 110 and is marked, and the 30
            // still fits at 90.
            if (total + size > m_browseCap)
                marked.push_back(rows.value(0).toLongLong());
            else
                total += size;
        }
    }
    if (!marked.empty())
        removeStoreOwnership(*db, kBrowseStoreName, false, &marked);
}

// A tile shared by several stores counts in full for each, so the sizes of all stores can add up
// to more than the tiles take. COALESCE turns the NULL that SUM gives for no rows into 0.
QCoro::Task<std::int64_t> TileCacheService::storeSize(QString store)
{
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, store);
    if (!storeId)
        co_return 0;
    auto query = db->run(
        QStringLiteral(
            "SELECT COALESCE(SUM(byte_size), 0) FROM cached_tiles "
            "INDEXED BY cached_tiles_by_age WHERE id IN (SELECT tile_id FROM tile_usages WHERE "
            "download_id = ?)"),
        {key64(*storeId)});
    co_return query.next() ? query.value(0).toLongLong() : 0;
}

QCoro::Task<std::int64_t> TileCacheService::tileCount(QString store)
{
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, store);
    if (!storeId)
        co_return 0;
    auto query = db->run(QStringLiteral("SELECT COUNT(*) FROM tile_usages WHERE download_id = ?"),
                         {key64(*storeId)});
    co_return query.next() ? query.value(0).toLongLong() : 0;
}

// Ids only grow, so ordering by them lists stores in the order they were created.
QCoro::Task<QStringList> TileCacheService::listStores()
{
    auto db = openDb();
    auto query = db->run(QStringLiteral("SELECT name FROM tile_stores ORDER BY id"));
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    co_return names;
}

QCoro::Task<> TileCacheService::deleteStore(QString store)
{
    auto db = openDb();
    removeStoreOwnership(*db, store, true, nullptr);
    co_return;
}

// Clears tiles whose count has dropped to zero or below, whatever store they belonged to, and
// returns how many it found.
QCoro::Task<std::int64_t> TileCacheService::deleteStaleTiles()
{
    auto db = openDb();
    auto stale =
        db->run(QStringLiteral("SELECT COUNT(*) FROM cached_tiles WHERE reference_count <= 0"));
    const std::int64_t count = stale.next() ? stale.value(0).toLongLong() : 0;
    // Ends the read before the deleting transaction begins on the same connection.
    stale.finish();
    if (count == 0)
        co_return 0;
    QSqlDatabase& connection = db->connection();
    SqlTransaction transaction(connection);
    // Usages go first here, the reverse of removeStoreOwnership, because this statement finds them
    // through the tile rows that the next one deletes.
    runStatement(connection,
                 QStringLiteral("DELETE FROM tile_usages WHERE tile_id IN (SELECT id FROM "
                                "cached_tiles WHERE reference_count <= 0)"),
                 {});
    runStatement(connection, QStringLiteral("DELETE FROM cached_tiles WHERE reference_count <= 0"),
                 {});
    transaction.commit();
    co_return count;
}

// Deletes the whole cache folder and leaves the service ready to start over. Nothing is recreated
// here; the next call that needs the database makes a new one.
QCoro::Task<> TileCacheService::resetDatabase()
{
    // A relative path would be resolved against the working directory, and the recursive delete
    // below could then hit an unrelated folder.
    const QString support = m_supportFolder();
    if (support.isEmpty() || QDir::isRelativePath(support))
        throw DatabaseError("The application-support folder cannot be found");
    // Raised before anything is closed, so that an import paused between batches also notices at
    // its next flush and stops.
    ++*m_generation;
    cancelExports();
    // Batches handed over before now are refused; the writer's connection must
    // be closed before the files go, or its closing would remove the next
    // database's log by name.
    m_writer->closeConnection().waitForFinished();
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    // Clearing the kept error lets openDb try again. Cached ids must go too, since a new file
    // numbers its stores from the beginning.
    m_openError = nullptr;
    m_storeIds.clear();
    QDir folder(tileCacheFolder(support));
    if (folder.exists() && !folder.removeRecursively())
        throw DatabaseError("Cannot delete the folder " + folder.path().toStdString());
    co_return;
}

// Returns the wanted name or the first free numbered form: with "Alps" and "Alps (2)" taken,
// "Alps" becomes "Alps (3)". It reserves nothing, so importStore asks again just before it creates
// the store.
QString TileCacheService::uniqueStoreName(TileCacheDatabase& db, const QString& wanted)
{
    QSet<QString> names;
    auto query = db.run(QStringLiteral("SELECT name FROM tile_stores"));
    while (query.next())
        names.insert(query.value(0).toString());
    // An archive named after the browse cache would land in it and be evicted.
    names.insert(kBrowseStoreName);
    if (!names.contains(wanted))
        return wanted;
    for (std::int64_t number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(wanted, QString::number(number));
        if (!names.contains(candidate))
            return candidate;
    }
}

QCoro::Task<> TileCacheService::exportStore(QString store, QString path, ProgressCallback progress)
{
    auto db = openDb();
    const auto storeId = lookupStoreId(*db, store);
    if (!storeId)
        throw InvalidArgumentError("Store \"" + store.toStdString() + "\" not found");

    // The worker gets copies of all it needs and touches neither this service nor its connection.
    detail::ExportRequest request{
        db->filePath(), *storeId, store.toStdString(), path.toStdString(),
        std::chrono::duration_cast<std::chrono::microseconds>(m_clock.now().time_since_epoch())
            .count()};
    // Progress crosses to this thread through a receiver that dies with this call,
    // so nothing arrives after it returned.
    // The worker posts only until its future finished, which this call awaits.
    auto receiver = std::make_unique<QObject>();
    QObject* target = receiver.get();
    // The pair starts at -1, -1, which no real report equals, so the check at the end can tell
    // that nothing was delivered.
    auto reported = std::make_shared<std::pair<std::int64_t, std::int64_t>>(-1, -1);
    // Runs on the worker and only queues the report; the inner function runs later on the thread
    // that owns the receiver.
    detail::ExportProgress post = [target, progress, reported](std::int64_t done,
                                                               std::int64_t total) {
        QMetaObject::invokeMethod(
            target,
            [progress, reported, done, total] {
                *reported = {done, total};
                if (progress)
                    progress(done, total);
            },
            Qt::QueuedConnection);
    };
    // Shared by this call, the list and the worker, so the cancel flag outlives whichever of them
    // lets go first.
    auto job = std::make_shared<detail::ExportJob>();
    job->future = QtConcurrent::run(&m_exportThreads, [request, job, post] {
        return detail::writeStoreArchive(request, job->cancel, post);
    });
    // Being in the list is what lets cancelExports reach the job. If that has already emptied the
    // list, the erase below finds nothing and does no harm.
    m_exports.push_back(job);
    const detail::ExportOutcome outcome = co_await job->future;
    std::erase(m_exports, job);
    // Drops reports that are still queued. The last one may be among them, so the end of this call
    // makes it up: if 1000 of 1200 was the last delivered, it reports 1200 of 1200 itself.
    receiver.reset();
    if (outcome.cancelled)
        throw MapError("The export was cancelled");
    if (!outcome.error.empty())
        throw MapError(outcome.error);
    if (progress && outcome.total > 0 &&
        *reported != std::pair<std::int64_t, std::int64_t>(outcome.written, outcome.total))
        progress(outcome.written, outcome.total);
}

// Reads an archive tile by tile into a new store and returns the name it got, which differs from
// the archive's own when that is taken. The work stays on the calling thread, in batches with
// pauses between them.
QCoro::Task<QString> TileCacheService::importStore(QString path, ProgressCallback progress)
{
    // Remembered so that each flush can tell whether the database was reset during a pause.
    const std::uint64_t generation = m_generation->load();
    ArchiveReader reader = ArchiveReader::openFile(path.toStdString());
    const ArchiveManifest manifest = reader.manifest();
    const std::int64_t total = manifest.tileCount;
    QString name = QString::fromStdString(manifest.storeName);
    name = uniqueStoreName(*openDb(), name);

    std::optional<std::int64_t> storeId;
    std::vector<std::pair<std::int64_t, std::vector<TileData>>> groups;
    int pending = 0;
    std::int64_t done = 0;
    // Writes the collected tiles and empties the groups. The store is created only at the first
    // flush that has tiles. The database is fetched anew each time, since a reset may have
    // replaced it during a pause.
    const auto flush = [&] {
        if (m_generation->load() != generation)
            throw DatabaseError("The tile cache was reset during the import");
        auto db = openDb();
        if (!groups.empty() && !storeId) {
            // Another store may have taken the name meanwhile; never write into it.
            name = uniqueStoreName(*db, name);
            storeId = getOrCreateStoreId(*db, name);
        }
        // Each call to writeTileRows takes a single zoom level, which is why tiles are grouped by
        // zoom first.
        for (const auto& [zoom, tiles] : groups)
            detail::writeTileRows(db->connection(), *storeId, zoom, tiles, manifest.tileSource,
                                  m_clock.nowSecondsSinceEpoch());
        groups.clear();
        pending = 0;
    };

    try {
        while (auto tile = reader.next()) {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& entry) { return entry.first == tile->z; });
            if (group == groups.end()) {
                groups.emplace_back(tile->z, std::vector<TileData>{});
                // Adding a group may move the vector's contents, so the iterator is taken again
                // from the end.
                group = std::prev(groups.end());
            }
            group->second.push_back(TileData{std::move(tile->bytes), tile->x, tile->y});
            ++pending;
            ++done;
            // An archive of 120 tiles is flushed at 50 and at 100; the flush after the loop writes
            // the other 20.
            if (pending == kImportBatch) {
                flush();
                if (progress)
                    progress(done, total);
                const std::chrono::milliseconds pause(0);
                // A pause of zero still returns to the event loop, so the interface stays
                // responsive. Other calls on this service can run meanwhile, hence the checks in
                // flush.
                co_await QCoro::sleepFor(pause);
            }
        }
        flush();
    } catch (...) {
        // Part of an archive would be listed like a whole one: the store goes.
        if (storeId && m_generation->load() == generation)
            discardStore(name);
        // The caller sees the error that stopped the import. After a reset the clean-up above is
        // skipped, because the name could by then belong to a store in the new database.
        throw;
    }
    if (progress)
        progress(done, total);
    co_return name;
}

// Called while the import's own error is being handled, so it must not throw: a failure here is
// logged and the first error goes on to the caller. It is a plain function because C++ does not
// allow co_await inside a catch block.
void TileCacheService::discardStore(const QString& store) noexcept
{
    try {
        removeStoreOwnership(*openDb(), store, true, nullptr);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Tile cache: the partly imported store %1 could not "
                                             "be removed: %2")
                                  .arg(store, QString::fromUtf8(error.what()));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Tile cache: the partly imported store %1 could not "
                                             "be removed")
                                  .arg(store);
    }
}

} // namespace map
