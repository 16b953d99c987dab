/*
 * Writes batches of map tiles to an SQLite database on a dedicated thread and reports how each
 * went through a future. Work reaches the thread through post(), which queues it on the thread's
 * event loop, so batches and close requests run one after another. A write first compares its
 * generation with the shared counter, then opens or reuses the connection, finds or creates the
 * store row, and finally writes the tiles in one transaction. Jobs share the connection state,
 * which belongs to that thread, so even closing it is a posted job.
 */
#include "tile_writer.h"

#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_cache_database.h"
#include "quorvane/map/tile_key.h"
#include "sql_helpers.h"

#include <QDebug>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <quorvanem/common/async.h>

namespace map::detail {

namespace {

// Qt keeps connection names process-wide, and adding one under a name in use replaces the old
// connection, so writers on different threads draw from one atomic counter.
std::atomic<int> g_writerConnection{0};

// BEGIN IMMEDIATE takes the write lock at once (waiting for another
// connection's commit), so the reads after it see what the writes will change.
class WriteTransaction
{
public:
    explicit WriteTransaction(QSqlDatabase& connection) : m_connection(connection)
    {
        runStatement(m_connection, QStringLiteral("BEGIN IMMEDIATE"), {});
    }
    ~WriteTransaction()
    {
        // Covers an exception before COMMIT as well as a failed COMMIT. exec() reports errors by
        // its return value, so nothing is thrown during unwinding.
        if (!m_done)
            QSqlQuery(m_connection).exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit()
    {
        runStatement(m_connection, QStringLiteral("COMMIT"), {});
        m_done = true;
    }

private:
    QSqlDatabase& m_connection;
    bool m_done = false;
};

} // namespace

// Looks the name up, inserts it on a miss, and looks again. The second lookup also finds a row
// that another connection added in between, when INSERT OR IGNORE does nothing.
std::int64_t storeIdCreating(QSqlDatabase& connection, const QString& store)
{
    const QString select = QStringLiteral("SELECT id FROM tile_stores WHERE name = ?");
    for (int pass = 0; pass < 2; ++pass) {
        auto query = runStatement(connection, select, {store});
        if (query.next())
            return query.value(0).toLongLong();
        query.finish();
        if (pass == 0)
            runStatement(connection,
                         QStringLiteral("INSERT OR IGNORE INTO tile_stores (name) VALUES (?)"),
                         {store});
    }
    throw DatabaseError("The store " + store.toStdString() + " could not be created");
}

void writeTileRows(QSqlDatabase& connection, std::int64_t storeId, std::int64_t z,
                   const std::vector<TileData>& tiles, std::int64_t source, qlonglong now)
{
    // One row and one ownership per key; a key given twice keeps its last bytes.
    std::vector<std::int64_t> keys;
    QHash<std::int64_t, const TileData*> byKey;
    for (const TileData& tile : tiles) {
        const auto key = tileKey(source, z, tile.x, tile.y);
        if (!key) {
            qDebug().noquote() << QStringLiteral("Tile cache: skipped tile %1/%2/%3 of source %4 "
                                                 "outside the key's range")
                                      .arg(z)
                                      .arg(tile.x)
                                      .arg(tile.y)
                                      .arg(source);
            continue;
        }
        if (*key == 0)
            continue;
        // For the tiles A, B and a newer A, keys holds A, B in first-seen order while byKey holds
        // the newer A, so the loop below writes two rows.
        if (!byKey.contains(*key))
            keys.push_back(*key);
        byKey.insert(*key, &tile);
    }
    if (keys.empty())
        return;

    WriteTransaction transaction(connection);
    QSet<std::int64_t> owned;
    QHash<std::int64_t, std::int64_t> counts;
    QHash<std::int64_t, std::int64_t> usageCounts;
    forEachChunk(keys, [&](const QString& marks, const QVariantList& values) {
        auto ownership = runStatement(connection,
                                      QStringLiteral("SELECT DISTINCT tile_id FROM tile_usages "
                                                     "WHERE download_id = ? AND tile_id IN (%1)")
                                          .arg(marks),
                                      joined({key64(storeId)}, values));
        while (ownership.next())
            owned.insert(ownership.value(0).toLongLong());
        auto existing = runStatement(
            connection,
            QStringLiteral("SELECT id, reference_count FROM cached_tiles WHERE id IN (%1)")
                .arg(marks),
            values);
        while (existing.next())
            counts.insert(existing.value(0).toLongLong(), existing.value(1).toLongLong());
        // Ownerships whose tile row is gone still count, so that the new row
        // is not taken for stale while stores own it.
        auto usages = runStatement(connection,
                                   QStringLiteral("SELECT tile_id, COUNT(*) FROM tile_usages WHERE "
                                                  "tile_id IN (%1) GROUP BY tile_id")
                                       .arg(marks),
                                   values);
        while (usages.next())
            usageCounts.insert(usages.value(0).toLongLong(), usages.value(1).toLongLong());
    });

    // Sets reference_count to a computed number instead of adding to the stored one. That is
    // correct because the write lock has been held since the counts were read.
    QSqlQuery upsert(connection);
    if (!upsert.prepare(QStringLiteral("INSERT INTO cached_tiles (id, bytes, byte_size, "
                                       "last_modified, reference_count) VALUES (?, ?, ?, ?, ?) "
                                       "ON CONFLICT (id) DO UPDATE SET bytes = excluded.bytes, "
                                       "byte_size = excluded.byte_size, "
                                       "last_modified = excluded.last_modified, "
                                       "reference_count = excluded.reference_count")))
        throw DatabaseError(upsert.lastError().text().toStdString());
    QSqlQuery own(connection);
    if (!own.prepare(
            QStringLiteral("INSERT INTO tile_usages (download_id, tile_id) VALUES (?, ?)")))
        throw DatabaseError(own.lastError().text().toStdString());
    for (const std::int64_t key : keys) {
        const TileData& tile = *byKey.value(key);
        const bool ownedAlready = owned.contains(key);
        const auto existing = counts.constFind(key);
        // A row that exists supplies its own count; otherwise the ownerships are counted. With no
        // tile row but two other stores owning the key, base is 2 and count becomes 3. If this
        // store is one of those two, its ownership is already in the base and count stays 2.
        const std::int64_t base =
            existing != counts.constEnd() ? existing.value() : usageCounts.value(key, 0);
        const std::int64_t count = base + (ownedAlready ? 0 : 1);
        upsert.bindValue(0, key64(key));
        upsert.bindValue(1, notNull(tile.bytes));
        upsert.bindValue(2, key64(tile.bytes.size()));
        upsert.bindValue(3, now);
        upsert.bindValue(4, key64(count));
        if (!upsert.exec())
            throw DatabaseError(upsert.lastError().text().toStdString());
        // A second ownership row for the same store and key would make COUNT(*) exceed the number
        // of owning stores.
        if (!ownedAlready) {
            own.bindValue(0, key64(storeId));
            own.bindValue(1, key64(key));
            if (!own.exec())
                throw DatabaseError(own.lastError().text().toStdString());
        }
    }
    // Both statements are reset first because SQLite refuses to commit while a write statement is
    // still in progress.
    upsert.finish();
    own.finish();
    transaction.commit();
}

struct TileWriter::Connection
{
    QString name;
    QString path;
    std::uint64_t generation = 0;
    QSqlDatabase database;

    QSqlDatabase& openFor(const TileWriteJob& job)
    {
        // The generation matters even with an equal path: after a reset the same path can name a
        // new file, while the old handle would still refer to the former one.
        if (database.isValid() && (path != job.databasePath || generation != job.generation))
            close();
        if (!database.isValid()) {
            name = QStringLiteral("map_tiles_writer_%1").arg(++g_writerConnection);
            database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(job.databasePath);
            if (!database.open()) {
                // The text is copied before close() discards the connection that holds it. With
                // database invalid again, the next job makes a fresh attempt.
                const std::string error = database.lastError().text().toStdString();
                close();
                throw DatabaseError("Cannot open " + job.databasePath.toStdString() + ": " + error);
            }
            path = job.databasePath;
            generation = job.generation;
        }
        return database;
    }

    void close()
    {
        if (!database.isValid())
            return;
        database.close();
        // Order matters: Qt warns that a connection is still in use if removeDatabase() runs while
        // a QSqlDatabase object refers to it.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

TileWriter::TileWriter(std::shared_ptr<const std::atomic<std::uint64_t>> generation)
    : m_generation(std::move(generation)), m_connection(std::make_shared<Connection>()),
      m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("tile writer"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

TileWriter::~TileWriter()
{
    // The close job is queued behind earlier batches, so waiting for it also waits for them.
    // Quitting first could end the event loop with batches still queued.
    closeConnection().waitForFinished();
    m_thread.quit();
    m_thread.wait();
}

template <typename Work>
QFuture<TileWriteOutcome> TileWriter::post(Work work)
{
    auto promise = std::make_shared<QPromise<TileWriteOutcome>>();
    QFuture<TileWriteOutcome> future = promise->future();
    promise->start();
    // Queued to the writer thread's own loop: a job never runs on the thread
    // that waits for it, where the connection does not belong.
    QMetaObject::invokeMethod(
        m_context.get(),
        [promise, work = std::move(work)]() mutable {
            TileWriteOutcome outcome;
            try {
                work();
            } catch (...) {
                // Failures become text in the outcome, so callers must look at error: the future
                // itself finishes normally. An exception must not escape into Qt's event loop.
                outcome.error = common::describeException(std::current_exception());
            }
            promise->addResult(std::move(outcome));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<TileWriteOutcome> TileWriter::write(TileWriteJob job)
{
    return post([connection = m_connection, generation = m_generation, job = std::move(job)] {
        // Compared when the job runs, not when it is queued: a batch handed over at generation 3
        // is refused if a reset has made it 4 by then. Coming before openFor(), the check keeps a
        // stale batch from opening the file again.
        if (job.generation != generation->load())
            throw DatabaseError("The tile cache was reset before the batch was written");
        QSqlDatabase& database = connection->openFor(job);
        // Runs outside the tile transaction, so the store row is committed even when the batch is
        // empty or the tiles then fail.
        const std::int64_t storeId = storeIdCreating(database, job.store);
        writeTileRows(database, storeId, job.z, job.tiles, job.source, job.now);
    });
}

QFuture<TileWriteOutcome> TileWriter::closeConnection()
{
    return post([connection = m_connection] { connection->close(); });
}

} // namespace map::detail
