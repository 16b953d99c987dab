#pragma once

// The one owner of the tile database: stores of tiles with shared, reference
// counted rows, the capped browse cache, and the ".qvmap" export and import.
// Every operation is called on the UI thread. Tile batches are written on the
// cache's writer thread over a connection of its own, each in a transaction
// that holds the write lock from before its reads; every other operation's SQL
// is synchronous on the UI thread, and nothing suspends between its reads and
// its transaction.

#include "quorvane/map/tile_cache_database.h"
#include "quorvanem/common/clock.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace map {

struct TileData
{
    QByteArray bytes;
    std::int64_t x = 0;
    std::int64_t y = 0;
};

using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;
// Answers the application-support folder each time the database is opened or reset.
using SupportFolderProvider = std::function<QString()>;

// The platform's application-support folder (AppDataLocation).
QString standardSupportFolder();

inline constexpr std::int64_t kBrowseCacheCap = 314572800;
inline const QString kBrowseStoreName = QStringLiteral("browse");

namespace detail {
struct ExportJob;
class TileWriter;
} // namespace detail

class TileCacheService
{
public:
    explicit TileCacheService(SupportFolderProvider supportFolder = standardSupportFolder,
                              common::Clock& clock = common::SystemClock::instance(),
                              std::int64_t browseCap = kBrowseCacheCap);
    ~TileCacheService();
    TileCacheService(const TileCacheService&) = delete;
    TileCacheService& operator=(const TileCacheService&) = delete;

    QCoro::Task<std::optional<QByteArray>> readTile(std::int64_t z, std::int64_t x, std::int64_t y,
                                                    std::int64_t source);
    QCoro::Task<bool> hasTile(std::int64_t z, std::int64_t x, std::int64_t y, std::int64_t source,
                              QString store);
    // Which of `keys` (tileKey values) the store owns, in one statement per few hundred.
    QCoro::Task<QSet<std::int64_t>> ownedKeys(std::vector<std::int64_t> keys, QString store);
    QCoro::Task<> writeManyTiles(std::int64_t z, std::vector<TileData> tiles, std::int64_t source,
                                 QString store);
    QCoro::Task<> evictOldBrowseTiles();
    QCoro::Task<std::int64_t> storeSize(QString store);
    QCoro::Task<std::int64_t> tileCount(QString store);
    QCoro::Task<QStringList> listStores();
    QCoro::Task<> deleteStore(QString store);
    QCoro::Task<std::int64_t> deleteStaleTiles();
    // Cancels a running export, closes and deletes the database folder; the
    // next operation starts a new file.
    QCoro::Task<> resetDatabase();

    QCoro::Task<> exportStore(QString store, QString path, ProgressCallback progress);
    // The name of the new store. A failed import removes the store it made.
    QCoro::Task<QString> importStore(QString path, ProgressCallback progress);

    // The database, opened on first use; kept failures are thrown again.
    QCoro::Task<std::shared_ptr<TileCacheDatabase>> database();

    std::int64_t browseCap() const { return m_browseCap; }

    // Expires when the service goes: a batch handed to the writer thread ends
    // after it, and whoever awaited the batch must not touch the service then.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<TileCacheDatabase> openDb();
    std::optional<std::int64_t> lookupStoreId(TileCacheDatabase& db, const QString& store);
    std::int64_t getOrCreateStoreId(TileCacheDatabase& db, const QString& store);
    void removeStoreOwnership(TileCacheDatabase& db, const QString& store, bool deleteStoreRow,
                              const std::vector<std::int64_t>* tileIdFilter);
    // The name, or the first free "<name> (n)"; "browse" counts as taken.
    QString uniqueStoreName(TileCacheDatabase& db, const QString& wanted);
    // Removes a store and its tiles after a failed import; a failure is only logged.
    void discardStore(const QString& store) noexcept;
    void cancelExports();

    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
    SupportFolderProvider m_supportFolder;
    common::Clock& m_clock;
    std::int64_t m_browseCap;
    std::shared_ptr<TileCacheDatabase> m_db;
    std::exception_ptr m_openError;
    QHash<QString, std::int64_t> m_storeIds;
    // Counts resets; read by the writer thread.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
    QThreadPool m_exportThreads;
    std::vector<std::shared_ptr<detail::ExportJob>> m_exports;
    // Last, so that it is gone, its connection closed, before the database.
    std::unique_ptr<detail::TileWriter> m_writer;
};

} // namespace map
