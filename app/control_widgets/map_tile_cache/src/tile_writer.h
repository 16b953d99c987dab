#pragma once

// Tile batches written on a thread of their own, over a connection of its own,
// so that the UI thread only hands a batch over and later hears how it went.

#include "quorvane/map/tile_cache_service.h"

#include <QFuture>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace map::detail {

struct TileWriteJob
{
    QString databasePath;
    // The cache's reset count when the batch was handed over: a batch of a
    // database that was reset meanwhile is refused, never written into the new one.
    std::uint64_t generation = 0;
    QString store;
    std::int64_t z = 0;
    std::int64_t source = 0;
    std::vector<TileData> tiles;
    qlonglong now = 0;
};

struct TileWriteOutcome
{
    std::string error; // empty on success
};

// The rows of one batch in one transaction that holds the write lock from
// before its reads, so that no other connection's write can make the
// ownerships and counts it read stale. DatabaseError on failure, with nothing
// of the batch written.
void writeTileRows(QSqlDatabase& connection, std::int64_t storeId, std::int64_t z,
                   const std::vector<TileData>& tiles, std::int64_t source, qlonglong now);

// The store's id, inserting its row when there is none.
std::int64_t storeIdCreating(QSqlDatabase& connection, const QString& store);

class TileWriter
{
public:
    explicit TileWriter(std::shared_ptr<const std::atomic<std::uint64_t>> generation);
    // Writes what was handed over, then closes the connection.
    ~TileWriter();
    TileWriter(const TileWriter&) = delete;
    TileWriter& operator=(const TileWriter&) = delete;

    // Batches are written one at a time, in the order handed over.
    QFuture<TileWriteOutcome> write(TileWriteJob job);
    // Closes the connection after the batches handed over before; the next
    // batch opens it again.
    QFuture<TileWriteOutcome> closeConnection();

private:
    struct Connection;

    template <typename Work>
    QFuture<TileWriteOutcome> post(Work work);

    std::shared_ptr<const std::atomic<std::uint64_t>> m_generation;
    // Touched only on the writer thread.
    std::shared_ptr<Connection> m_connection;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
};

} // namespace map::detail
