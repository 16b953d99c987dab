/*
 * Writes one store of tiles from the database into a zip archive with a JSON manifest.
 * writeStoreArchive opens a read-only connection of its own and turns failures into an outcome;
 * writeWith lists the tiles and adds an entry for each with its size only. The bytes are read
 * later, inside zip_close, when libzip calls tileSourceCallback and that asks the shared Writer
 * for one tile after another. Connection, transaction, manifest text and Writer must therefore
 * last until zip_close has returned. The cancel flag is polled along the whole way.
 */
#include "archive_export.h"

#include "quorvane/map/tile_cache_database.h"
#include "quorvane/map/tile_key.h"
#include "quorvanem/common/date_time.h"
#include "quorvanem/common/json.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>
#include <zip.h>

namespace map::detail {

namespace {

// Tiles per size query, and entries between two progress reports.
constexpr std::size_t kGroupSize = 100;
// Numbers the connections, because Qt registers them by name for the whole process and adding a
// name again replaces the earlier one.
std::atomic<int> g_exportConnection{0};

// Leaves writeWith with a message; writeStoreArchive catches it and puts the text into the
// outcome.
class ExportFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// State shared by all tile sources of one export. readError holds the real reason of a failed
// read, since libzip passes on only an error code.
struct Writer
{
    QSqlDatabase& connection;
    const std::atomic<bool>& cancel;
    const ExportProgress& progress;
    std::int64_t total = 0;
    std::int64_t written = 0;
    std::string readError;
    std::unique_ptr<QSqlQuery> bytesQuery;

    // Reads one tile's bytes when libzip opens its entry.
    bool load(std::int64_t key, QByteArray& into)
    {
        // Prepared at the first tile and reused with a new key for each later one.
        if (!bytesQuery) {
            bytesQuery = std::make_unique<QSqlQuery>(connection);
            bytesQuery->setForwardOnly(true);
            if (!bytesQuery->prepare(
                    QStringLiteral("SELECT bytes FROM cached_tiles WHERE id = ?"))) {
                readError = bytesQuery->lastError().text().toStdString();
                return false;
            }
        }
        bytesQuery->bindValue(0, QVariant::fromValue<qlonglong>(key));
        if (!bytesQuery->exec()) {
            readError = bytesQuery->lastError().text().toStdString();
            return false;
        }
        if (!bytesQuery->next()) {
            readError = "a tile disappeared during the export";
            return false;
        }
        into = bytesQuery->value(0).toByteArray();
        // Ends the current result so that the statement can be bound again and keeps no read
        // position open.
        bytesQuery->finish();
        return true;
    }

    void entryWritten()
    {
        ++written;
        // With 250 tiles this reports 100 and 200; the end of the export shows in the outcome, not
        // here.
        if (written % static_cast<std::int64_t>(kGroupSize) == 0 && progress)
            progress(written, total);
    }
};

// What libzip holds for one tile until it is read. Once zip_source_function has succeeded libzip
// owns it, and the free command deletes it. That may happen when the Writer is already gone, on an
// early return, so freeing must not touch writer.
struct TileSource
{
    Writer* writer = nullptr;
    std::int64_t key = 0;
    std::int64_t size = 0;
    std::time_t mtime = 0;
    QByteArray bytes;
    qsizetype position = 0;
    zip_error_t error{};
};

// Answers libzip's commands for one tile: stat gives the size known from the table, open loads the
// bytes, read copies them out in pieces and close drops them. A tile's bytes are thus in memory
// only between open and close.
zip_int64_t tileSourceCallback(void* userdata, void* data, zip_uint64_t length,
                               zip_source_cmd_t command)
{
    auto* source = static_cast<TileSource*>(userdata);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        // No seek command is offered, so libzip reads the tile straight through. The -1 ends the
        // argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(source->size);
        stat->mtime = source->mtime;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        if (source->writer->cancel.load()) {
            zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        // The size was already announced by the stat command, so bytes of another length are
        // refused. load leaves its own reason in readError, and only the length mismatch has to
        // add one.
        if (!source->writer->load(source->key, source->bytes) ||
            source->bytes.size() != source->size) {
            if (source->writer->readError.empty())
                source->writer->readError = "a tile changed during the export";
            zip_error_set(&source->error, ZIP_ER_READ, 0);
            return -1;
        }
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const auto left = source->bytes.size() - source->position;
        // Never more than what is left, and 0 once all is read, which tells libzip the data has
        // ended. 20000 bytes asked for in pieces of 8192 come as 8192, 8192, 3616 and 0.
        const auto count = std::min<zip_uint64_t>(length, static_cast<zip_uint64_t>(left));
        std::memcpy(data, source->bytes.constData() + source->position, count);
        source->position += static_cast<qsizetype>(count);
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        source->bytes = QByteArray();
        source->writer->entryWritten();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// libzip calls this during zip_close; a non-zero answer makes the close fail.
int cancelCallback(zip_t*, void* state)
{
    return static_cast<const std::atomic<bool>*>(state)->load() ? 1 : 0;
}

// Drops the archive without writing it and frees the sources it holds, so that any early return or
// exception in writeWith cleans up.
struct ZipDiscard
{
    void operator()(zip_t* archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};

// Copied into a string because the text belongs to the archive and goes with it.
std::string zipError(zip_t* archive)
{
    return zip_error_strerror(zip_get_error(archive));
}

// Adds the source under the name and passes its ownership to the archive. An entry with the same
// name is replaced, not doubled.
void addEntry(zip_t* archive, const std::string& name, zip_source_t* source, zip_int32_t method,
              std::time_t mtime)
{
    const zip_int64_t index =
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed add leaves the source with the caller. After a successful one the archive owns
        // it, so the failures below must not free it.
        zip_source_free(source);
        throw ExportFailure(zipError(archive));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, method, 0) != 0 ||
        zip_file_set_mtime(archive, entry, mtime, 0) != 0)
        throw ExportFailure(zipError(archive));
}

ExportOutcome writeWith(QSqlDatabase& connection, const ExportRequest& request,
                        const std::atomic<bool>& cancel, const ExportProgress& progress)
{
    ExportOutcome outcome;
    // One transaction around every read, including those made during zip_close, so that they all
    // see the same state of the database.
    runStatement(connection, QStringLiteral("BEGIN"), {});
    std::vector<std::int64_t> keys;
    {
        auto listing = runStatement(
            connection,
            QStringLiteral("SELECT tile_id FROM tile_usages WHERE download_id = ? ORDER BY id"),
            {QVariant::fromValue<qlonglong>(request.storeId)});
        while (listing.next())
            keys.push_back(listing.value(0).toLongLong());
    }
    outcome.total = static_cast<std::int64_t>(keys.size());
    // The source number sits in the key from bit 49 up. The manifest gets that of the first tile,
    // or 0 for an empty store.
    const std::int64_t firstSource = keys.empty() ? 0 : (keys.front() >> 49);
    const std::time_t mtime = static_cast<std::time_t>(request.createdAtMicroseconds / 1000000);

    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(request.targetPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        // There is no archive to ask for its error yet, so the text is built from the bare code.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = "Cannot write " + request.targetPath + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ExportFailure(text);
    }
    zip_register_cancel_callback_with_state(archive.get(), cancelCallback, nullptr,
                                            const_cast<std::atomic<bool>*>(&cancel));

    // zip_source_buffer with a last argument of 0 neither copies nor frees the text, so this
    // string has to live until zip_close.
    const std::string manifest =
        manifestText(firstSource, request.storeName, outcome.total, request.createdAtMicroseconds);
    zip_source_t* manifestSource =
        zip_source_buffer(archive.get(), manifest.data(), manifest.size(), 0);
    if (!manifestSource)
        throw ExportFailure(zipError(archive.get()));
    addEntry(archive.get(), "manifest.json", manifestSource, ZIP_CM_DEFLATE, mtime);

    Writer writer{connection, cancel, progress, outcome.total, 0, {}, nullptr};
    // 250 keys are handled as 0 to 99, 100 to 199 and 200 to 249.
    for (std::size_t start = 0; start < keys.size(); start += kGroupSize) {
        // Returning here destroys the archive pointer, which discards the entries added so far.
        if (cancel.load()) {
            outcome.cancelled = true;
            return outcome;
        }
        const std::size_t end = std::min(keys.size(), start + kGroupSize);
        QString sql = QStringLiteral("SELECT id, byte_size FROM cached_tiles WHERE id IN (");
        QVariantList values;
        for (std::size_t i = start; i < end; ++i) {
            sql += i == start ? QStringLiteral("?") : QStringLiteral(",?");
            values.append(QVariant::fromValue<qlonglong>(keys[i]));
        }
        sql += QStringLiteral(")");
        auto rows = runStatement(connection, sql, values);
        QHash<std::int64_t, std::int64_t> sizes;
        while (rows.next())
            sizes.insert(rows.value(0).toLongLong(), rows.value(1).toLongLong());
        // Rows in the group's own order, so that a repeated z/x/y keeps the later key.
        for (std::size_t i = start; i < end; ++i) {
            const auto found = sizes.constFind(keys[i]);
            // A usage whose tile has no row gets no entry.
            if (found == sizes.constEnd())
                continue;
            const TileAddress address = decomposeTileKey(keys[i]);
            auto* source = new TileSource{&writer, keys[i], found.value(), mtime, {}, 0, {}};
            zip_error_init(&source->error);
            zip_source_t* zipSource =
                zip_source_function(archive.get(), tileSourceCallback, source);
            if (!zipSource) {
                // libzip has not taken the source over when this call fails, so it is deleted here
                // and not by the free command.
                zip_error_fini(&source->error);
                delete source;
                throw ExportFailure(zipError(archive.get()));
            }
            // Stored without compression, so the tile's bytes go into the archive unchanged.
            addEntry(archive.get(),
                     "tiles/" + std::to_string(address.z) + "/" + std::to_string(address.x) + "/" +
                         std::to_string(address.y) + ".png",
                     zipSource, ZIP_CM_STORE, mtime);
        }
    }

    // All tile bytes are read and written within this call. When it fails the archive stays open
    // and its pointer discards it. The cancel flag is looked at first, because a cancelled close
    // also counts as failed.
    if (zip_close(archive.get()) != 0) {
        if (cancel.load()) {
            outcome.cancelled = true;
            return outcome;
        }
        std::string text = writer.readError.empty() ? zipError(archive.get()) : writer.readError;
        throw ExportFailure("Cannot write " + request.targetPath + ": " + text);
    }
    // A successful close has already freed the archive, so the pointer must let go of it or it
    // would be freed twice.
    archive.release();
    outcome.written = writer.written;
    return outcome;
}

} // namespace

std::string manifestText(std::int64_t tileSource, const std::string& storeName,
                         std::int64_t tileCount, std::int64_t createdAtMicroseconds)
{
    common::Json manifest = common::Json::object();
    manifest["version"] = 1;
    manifest["tileSource"] = tileSource;
    manifest["storeName"] = storeName;
    manifest["tileCount"] = tileCount;
    manifest["createdAt"] =
        common::DateTime::utc(
            common::Microseconds(std::chrono::microseconds(createdAtMicroseconds)))
            .toIso8601String();
    return common::writeJson(manifest);
}

ExportOutcome writeStoreArchive(const ExportRequest& request, const std::atomic<bool>& cancel,
                                const ExportProgress& progress)
{
    ExportOutcome outcome;
    // A job cancelled before it started may be run by the thread that waits for it.
    if (cancel.load()) {
        outcome.cancelled = true;
        return outcome;
    }
    const QString name = QStringLiteral("map_tiles_export_%1").arg(++g_exportConnection);
    {
        // The inner scope ends this handle before removeDatabase, which needs every copy of the
        // connection gone. Qt also wants a connection used on the thread that made it, so it is
        // opened here and not passed in.
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(request.databasePath);
        connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!connection.open()) {
            outcome.error = "Cannot open " + request.databasePath.toStdString() + ": " +
                            connection.lastError().text().toStdString();
        } else {
            try {
                outcome = writeWith(connection, request, cancel, progress);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            // Ends the read transaction whether writeWith returned or threw; nothing was changed
            // that could be lost.
            QSqlQuery(connection).exec(QStringLiteral("ROLLBACK"));
            connection.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

} // namespace map::detail
