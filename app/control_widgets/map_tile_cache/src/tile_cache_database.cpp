/*
 * Opens the tile cache's SQLite file on first use, brings its tables to the current schema version
 * and runs statements on it. Callers reach the file through connection(), directly or by way of
 * run(), and the first such call does the open and the migration. A statement that fails surfaces
 * as a DatabaseError from runStatement. SqlTransaction groups statements so that leaving its scope
 * without a commit undoes them. close() is final: a closed object refuses further use, and the
 * same path then needs a new object.
 */
#include "quorvane/map/tile_cache_database.h"

#include "quorvane/map/map_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <atomic>

namespace map {

namespace {

// Qt looks connections up by a process-wide name, and adding a second one under a taken name
// replaces the first. Counting up gives each object its own, from map_tiles_1 onwards.
std::atomic<int> g_connectionNumber{0};

const char* const kCreateCachedTiles =
    "CREATE TABLE IF NOT EXISTS cached_tiles (id INTEGER NOT NULL, bytes BLOB NOT NULL, "
    "byte_size INTEGER NOT NULL, last_modified INTEGER NOT NULL, "
    "reference_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id))";
const char* const kCreateTileStores =
    "CREATE TABLE IF NOT EXISTS tile_stores (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "name TEXT NOT NULL UNIQUE)";
// download_id holds an id from tile_stores. No foreign key ties these rows to the other tables, so
// nothing cascades: code that deletes a store or a tile has to delete its usages too.
const char* const kCreateTileUsages =
    "CREATE TABLE IF NOT EXISTS tile_usages (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "download_id INTEGER NOT NULL, tile_id INTEGER NOT NULL)";
// Ownership tests and whole-store statements would otherwise scan every
// ownership of every store; the reference counting of a write looks tiles up
// by key alone. Sizes and ages sit behind the blob in a tile row, so eviction
// and size sums read them from an index instead of walking every tile's
// overflow pages.
const char* const kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS tile_usages_by_store ON tile_usages (download_id, tile_id)",
    "CREATE INDEX IF NOT EXISTS tile_usages_by_tile ON tile_usages (tile_id)",
    ("CREATE INDEX IF NOT EXISTS cached_tiles_by_age ON cached_tiles "
     "(last_modified, byte_size, reference_count)"),
};

} // namespace

// Values bind to the ? marks by position. The returned query stands before its first row, so
// callers need next() before they read a value.
QSqlQuery runStatement(QSqlDatabase& connection, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError(query.lastError().text().toStdString());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(query.lastError().text().toStdString());
    return query;
}

SqlTransaction::SqlTransaction(QSqlDatabase& connection) : m_connection(connection)
{
    if (!m_connection.transaction())
        throw DatabaseError(m_connection.lastError().text().toStdString());
}

SqlTransaction::~SqlTransaction()
{
    if (!m_done)
        m_connection.rollback();
}

void SqlTransaction::commit()
{
    // When the commit fails, m_done stays false and the destructor still rolls back.
    if (!m_connection.commit())
        throw DatabaseError(m_connection.lastError().text().toStdString());
    m_done = true;
}

TileCacheDatabase::TileCacheDatabase(QString filePath)
    : m_filePath(std::move(filePath)),
      m_connectionName(QStringLiteral("map_tiles_%1").arg(++g_connectionNumber))
{}

TileCacheDatabase::~TileCacheDatabase()
{
    close();
}

QSqlDatabase& TileCacheDatabase::connection()
{
    if (m_closed)
        throw DatabaseError("The tile database is closed");
    // A failed open is remembered and thrown again on each later call instead of being retried;
    // only a new object tries the file afresh.
    if (m_openError)
        std::rethrow_exception(m_openError);
    if (!m_opened) {
        try {
            openAndMigrate();
        } catch (...) {
            m_openError = std::current_exception();
            throw;
        }
        m_opened = true;
    }
    return m_connection;
}

QSqlQuery TileCacheDatabase::run(const QString& sql, const QVariantList& values)
{
    return runStatement(connection(), sql, values);
}

void TileCacheDatabase::openAndMigrate()
{
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_connection.setDatabaseName(m_filePath);
    if (QFileInfo(m_filePath).isDir() || !m_connection.open())
        throw DatabaseError("Cannot open " + m_filePath.toStdString() + ": " +
                            m_connection.lastError().text().toStdString());

    // A file that was just created reports version 0, which is how new and outdated files are told
    // apart below.
    auto version = runStatement(m_connection, QStringLiteral("PRAGMA user_version"), {});
    const int found = version.next() ? version.value(0).toInt() : 0;
    // A statement still being read would make SQLite refuse the DROP TABLE below as locked.
    version.finish();
    // A tile of tens of KB then sits in one page instead of a chain of eight,
    // which halves what a batch costs the writer. Only a new file takes it.
    if (found == 0)
        runStatement(m_connection, QStringLiteral("PRAGMA page_size = 32768"), {});
    const char* const creates[] = {kCreateCachedTiles, kCreateTileStores, kCreateTileUsages};
    if (found != kTileCacheSchemaVersion) {
        const char* const tables[] = {"cached_tiles", "tile_stores", "tile_usages"};
        for (int i = 0; i < 3; ++i) {
            // A file of another version loses its tables and cached tiles instead of being
            // converted.
            if (found != 0)
                runStatement(m_connection, QStringLiteral("DROP TABLE IF EXISTS %1").arg(tables[i]),
                             {});
            runStatement(m_connection, QString::fromLatin1(creates[i]), {});
        }
    }
    // This has to follow the page size, which can no longer change once the file is in WAL mode.
    // The log lets other connections read while one writes.
    runStatement(m_connection, QStringLiteral("PRAGMA journal_mode=WAL"), {});
    // Stamped only after the tables exist: an open that fails earlier leaves the old number, so
    // the next one repeats the table step.
    if (found != kTileCacheSchemaVersion)
        runStatement(m_connection,
                     QStringLiteral("PRAGMA user_version = %1").arg(kTileCacheSchemaVersion), {});
    // Runs on each open and does nothing for indexes already there. Dropped tables took theirs
    // along, so those are rebuilt here.
    for (const char* index : kCreateIndexes)
        runStatement(m_connection, QString::fromLatin1(index), {});
}

void TileCacheDatabase::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Tests the handle and not m_opened, so a connection registered by a failed open is removed as
    // well.
    if (m_connection.isValid()) {
        m_connection.close();
        // Qt expects no handle to a connection to remain when it is removed, so the member is
        // emptied first.
        m_connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// A reset deletes this folder with everything in it, so nothing else should be kept there.
QString tileCacheFolder(const QString& supportFolder)
{
    return supportFolder + QStringLiteral("/map_tiles_db");
}

// Prepares only the folder. The file itself is opened by the first statement, so a damaged or
// locked file shows up there and not here.
std::shared_ptr<TileCacheDatabase> makeTileCacheDb(const QString& supportFolder)
{
    if (supportFolder.isEmpty())
        throw DatabaseError("The application-support folder cannot be found");
    const QString folder = tileCacheFolder(supportFolder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw DatabaseError("Cannot create the folder " + folder.toStdString());
    return std::make_shared<TileCacheDatabase>(folder + QStringLiteral("/tiles.db"));
}

QCoro::Task<std::shared_ptr<TileCacheDatabase>> openTileCacheDb(QString supportFolder)
{
    co_return makeTileCacheDb(supportFolder);
}

} // namespace map
