// libFuzzer target: the pending-downloads file as the download manager reads
// it at its first start. The bytes are the file; every download it restores
// is taken as the offline stores page and a resume take it (its region, its
// first tiles) and written back as the next save would write it, which must
// read back the same.
#include "map_test_support.h"
#include "quorvane/map/download_manager.h"
#include "quorvane/map/region_download.h"
#include "quorvane/map/tile_cache_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
void dropLog(const QString&) {}

// The support folder of the run, in memory where there is a file system for it.
QTemporaryDir& supportFolder()
{
    static auto folder = [] {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                   ? std::make_unique<QTemporaryDir>(memory +
                                                     QStringLiteral("/pending_fuzz-XXXXXX"))
                   : std::make_unique<QTemporaryDir>();
    }();
    return *folder;
}

QString supportPath()
{
    return supportFolder().path();
}

// Kept to the end of the process: the database's connection must not close
// after Qt's own globals are gone.
map::TileCacheService& cache()
{
    static auto* service = new map::TileCacheService(supportPath);
    return *service;
}

void takeAsThePageDoes(const map::DownloadEntry& entry)
{
    const auto& params = entry.params;
    const auto region = params.region();
    region.totalTileCount();
    // A resume starts from the first tiles; a few of them are enough here.
    auto cursor = region.coordinates();
    for (int i = 0; i < 64 && cursor.next(); ++i) {
    }
    map::tileSourceId(params.urlTemplate);
    map::tileUrl(params.urlTemplate, 1, 2, 3);
    // The next save writes the params back; they must restore unchanged.
    const auto again = map::DownloadParams::fromJson(params.toJson());
    if (!(again == params))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    static QCoreApplication app(*argc, *argv);
    supportFolder();
    cache();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = supportPath() + QLatin1Char('/') + map::kPendingDownloadsFile;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    map::DownloadManager manager(cache(), supportPath, common::SystemClock::instance(), dropLog);
    map_test::await(manager.initialize());
    for (const auto& entry : *manager.entries())
        takeAsThePageDoes(entry);
    return 0;
}
