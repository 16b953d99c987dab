#pragma once

#include <QFuture>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace map::detail {

struct ExportRequest
{
    QString databasePath;
    std::int64_t storeId = 0;
    std::string storeName;
    std::string targetPath;
    std::int64_t createdAtMicroseconds = 0;
};

struct ExportOutcome
{
    std::int64_t written = 0;
    std::int64_t total = 0;
    std::string error; // empty on success
    bool cancelled = false;
};

struct ExportJob
{
    std::atomic<bool> cancel{false};
    QFuture<ExportOutcome> future;
};

// Called on the worker thread with (entries written, total).
using ExportProgress = std::function<void(std::int64_t, std::int64_t)>;

// Writes the store's archive from a read-only connection of its own inside
// one read transaction; tile bytes are read only when the archive asks for
// them. Runs on any thread; never throws. A failed or cancelled export
// leaves the target path as it was.
ExportOutcome writeStoreArchive(const ExportRequest& request, const std::atomic<bool>& cancel,
                                const ExportProgress& progress);

std::string manifestText(std::int64_t tileSource, const std::string& storeName,
                         std::int64_t tileCount, std::int64_t createdAtMicroseconds);

} // namespace map::detail
