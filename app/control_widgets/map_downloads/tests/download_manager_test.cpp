/*
 * Tests the download manager end to end against a local map server, a real tile cache in a
 * temporary folder and a clock moved by hand. Each test starts downloads, pumps the event loop
 * until a condition holds, and then compares four views of the result: the manager's entries, the
 * pending file, the tiles the store owns and the requests the server counted. Between them they
 * cover completion, resuming, restarting, pausing, cancelling, and failures of the server, the
 * database and the support folder. Delays set on the server keep a run in progress long enough to
 * interrupt it.
 */
#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/download_manager.h"
#include "quorvane/map/map_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using map_test::await;
using map_test::pumpUntil;

namespace {

using namespace std::chrono_literals;

// Member order matters: the cache uses the temporary folder and the clock, and the manager uses
// those, the cache and the log, so it is declared last. `saved` takes the settings before the
// constructor body replaces them.
class DownloadManagerTest : public testing::Test
{
protected:
    map_test::MapServer server;
    map::MapSettings saved = map::mapSettings();
    QTemporaryDir support;
    // Stands still until a test advances it, so waits measured on it, such as the one before a
    // retry, end only on request.
    common::ManualClock clock{common::WallTime{} + 1'700'000'000s};
    map::TileCacheService cache{[path = support.path()] { return path; }, clock};
    QStringList log;
    std::unique_ptr<map::DownloadManager> manager = makeManager();

    DownloadManagerTest()
    {
        auto settings = map::mapSettings();
        settings.tileUrlTemplate = server.tileTemplate();
        settings.appIdentifier = QStringLiteral("quorvanem-download-test");
        map::setMapSettings(settings);
    }
    ~DownloadManagerTest() override
    {
        // The manager goes first, so that it does not see the settings change back while it still
        // has downloads.
        manager.reset();
        map::setMapSettings(saved);
    }
    std::unique_ptr<map::DownloadManager> makeManager()
    {
        return std::make_unique<map::DownloadManager>(
            cache, [path = support.path()] { return path; }, clock,
            [this](const QString& line) { log << line; });
    }
    // A store without an entry reads as paused; a test that must tell the two apart asks
    // manager->entry() itself.
    map::DownloadStatus status(const QString& store) const
    {
        const auto* entry = manager->entry(store);
        return entry ? entry->status : map::DownloadStatus::paused;
    }
    // True for paused as well as for complete and failed, but false while there is no entry.
    bool runEnded(const QString& store) const
    {
        const auto* entry = manager->entry(store);
        return entry && entry->status != map::DownloadStatus::downloading;
    }
    // Empty when the file is absent or cannot be opened.
    QByteArray pendingFile() const
    {
        QFile file(manager->pendingFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::int64_t owned(const QString& store) { return await(cache.tileCount(store)); }
    // Columns 8..9, row 7 at zoom 4 and columns 17..18, rows 14..15 at zoom 5: 6 tiles.
    static map::DownloadParams tenTiles(const QString& store)
    {
        return map::DownloadParams::fromBounds({20, 5, 30, 12}, 4, 5, store);
    }
    // Several slices: hundreds of tiles at zooms 8 and 9.
    static map::DownloadParams manyTiles(const QString& store)
    {
        return map::DownloadParams::fromBounds({50, 40, 20, 5}, 8, 9, store);
    }
};

TEST_F(DownloadManagerTest, RunFetchesEveryTileWritesThePendingFileAndEndsComplete)
{
    const auto params = tenTiles("Trip");
    ASSERT_EQ(params.totalExpected, 6);
    std::vector<std::int64_t> progress;
    QObject::connect(manager.get(), &map::DownloadManager::entriesChanged,
                     [&](map::DownloadEntries e) {
                         // The list may be empty, and front() needs an element.
                         if (!e->empty())
                             progress.push_back(e->front().progress.done);
                     });
    await(manager->startDownload(params));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::downloading);
    // The file is already written when startDownload returns, so a download interrupted right
    // after its start can be restored.
    EXPECT_EQ(pendingFile(),
              QByteArray::fromStdString("[" + common::writeJson(params.toJson()) + "]"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    EXPECT_EQ(manager->entry("Trip")->progress, (map::DownloadProgress{6, 6}));
    EXPECT_EQ(owned("Trip"), 6);
    EXPECT_EQ(server.hits(), 6);
    EXPECT_EQ(progress.back(), 6);
    // A complete download has nothing left to resume, so its pending file is gone.
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
    for (const auto& request : server.stats().value("requests").toArray())
        EXPECT_EQ(request.toObject().value("userAgent").toString(), "quorvanem-download-test");
}

TEST_F(DownloadManagerTest, StartingTwiceChangesNothingAndAResumeRequestsOnlyMissingTiles)
{
    const auto params = tenTiles("Trip");
    // Under the source id of the download's own template.
    await(cache.writeManyTiles(5, {{"x", 17, 14}, {"y", 18, 15}},
                               map::tileSourceId(params.urlTemplate), "Trip"));
    await(manager->startDownload(params));
    const auto before = manager->entries();
    await(manager->startDownload(params));
    EXPECT_EQ(manager->entries(), before);
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    // Six tiles less the two stored beforehand.
    EXPECT_EQ(server.hits(), 4);
    EXPECT_EQ(server.hits("/5/17/14.png"), 0);
    EXPECT_EQ(owned("Trip"), 6);
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    // Resuming a complete download finds all six tiles owned and sends no request.
    EXPECT_EQ(server.hits(), 4);
}

TEST_F(DownloadManagerTest, RestartRestoresPausedDownloadsWithTheTilesOwned)
{
    const auto first = map::DownloadParams::fromBounds({50, 40, 20, 10}, 3, 8, "Big");
    common::Json second = tenTiles("Second").toJson();
    // Reading this object back fails on the missing zoom.
    second.erase("maxZoom");
    const auto third = tenTiles("Third");
    auto firstJson = first.toJson();
    // Differs from what the bounds would give, so the 1000 checked below can only come from the
    // file.
    firstJson["totalExpected"] = 1000;
    const std::string text =
        common::writeJson(common::Json::array({firstJson, second, third.toJson()}));
    QFile file(manager->pendingFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();
    std::vector<map::TileData> tiles;
    for (int i = 0; i < 300; ++i)
        tiles.push_back({"t", i, 1});
    // Zoom 12 lies outside the download's 3..8, yet the 300 tiles count as its progress: the
    // restored figure is the number of tiles the store owns, not a check of the region.
    await(cache.writeManyTiles(12, std::move(tiles), 0, "Big"));

    await(manager->initialize());
    const auto entries = manager->entries();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].params.storeName, "Big");
    EXPECT_EQ((*entries)[0].status, map::DownloadStatus::paused);
    EXPECT_EQ((*entries)[0].progress, (map::DownloadProgress{300, 1000}));
    // The damaged second object is skipped; the third still comes back.
    EXPECT_EQ((*entries)[1].params, third);
    EXPECT_EQ(log.filter("DownloadManager: failed to load pending: ").size(), 1);
    // A second call neither adds the entries again nor changes them.
    await(manager->initialize());
    EXPECT_EQ(manager->entries(), entries);
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(DownloadManagerTest, PauseWithinASliceThenResumeCompletes)
{
    // Slow answers leave tiles outstanding when the pause comes.
    server.setDefault(QJsonObject{{"delay", 0.05}});
    const auto params = tenTiles("Trip");
    await(manager->startDownload(params));
    // The six tiles fit in one slice, and a slice is written only after its last tile is in.
    // Pausing after the first tile therefore comes before any write, and the resume has to store
    // all six.
    ASSERT_TRUE(pumpUntil([&] { return manager->entry("Trip")->progress.done >= 1; }));
    await(manager->pauseDownload("Trip"));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::paused);
    EXPECT_EQ(pendingFile(),
              QByteArray::fromStdString("[" + common::writeJson(params.toJson()) + "]"));
    const auto done = manager->entry("Trip")->progress.done;
    EXPECT_LT(done, 6);
    // A paused run writes nothing more and reports nothing more.
    ASSERT_TRUE(pumpUntil([&] { return server.hits() >= 4; }));
    EXPECT_EQ(manager->entry("Trip")->progress.done, done);
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    EXPECT_EQ(owned("Trip"), 6);
}

TEST_F(DownloadManagerTest, CancelRemovesStoreEntryAndFile)
{
    server.setDefault(QJsonObject{{"delay", 0.05}});
    await(manager->startDownload(tenTiles("Trip")));
    // Pausing first means the cancel meets a download whose run has been stopped but may still
    // have requests out.
    await(manager->pauseDownload("Trip"));
    await(manager->cancelDownload("Trip"));
    EXPECT_EQ(manager->entry("Trip"), nullptr);
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
    EXPECT_FALSE(await(cache.listStores()).contains("Trip"));
    // The cancelled run ends once the fetches already in flight come back.
    pumpUntil([] { return false; }, 2000);
}

TEST_F(DownloadManagerTest, MissingTilesEndTheRunFailedAndTheResumeFetchesOnlyThose)
{
    // Two scripted answers: one for the first request and one for its retry. The request after the
    // resume then gets the normal answer.
    for (int i = 0; i < 2; ++i)
        server.script(QJsonArray{QJsonObject{{"match", "/5/17/15.png"}, {"status", 404}}});
    await(manager->startDownload(tenTiles("Trip")));
    // The 404 is asked again after 1 s on the clock.
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip") || !log.filter("retrying").isEmpty(); }));
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::failed);
    EXPECT_EQ(server.hits("/5/17/15.png"), 2);
    // One missing tile does not hold back the others: the slice is still written, and the run
    // fails only at its end.
    EXPECT_EQ(owned("Trip"), 5);
    EXPECT_EQ(log.filter("BulkDownload: failed 5/17/15 - ").size(), 1);
    EXPECT_EQ(log.filter("DownloadManager: error for Trip: ").size(), 1);
    EXPECT_TRUE(QFile::exists(manager->pendingFilePath()));
    const int before = server.hits();
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    // The five stored tiles are owned, so the resume asks for the missing one alone.
    EXPECT_EQ(server.hits() - before, 1);
    EXPECT_EQ(server.hits("/5/17/15.png"), 3);
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
}

TEST_F(DownloadManagerTest, WithoutAnAbsoluteSupportFolderThePendingFileIsRefused)
{
    const QString missing = QStringLiteral("The application-support folder cannot be found");
    // An empty path and a relative one are both refused.
    for (const QString& folder : {QString(), QStringLiteral("relative/support")}) {
        // The log is compared as a whole below, so lines of the previous pass must go.
        log.clear();
        map::DownloadManager refusing(
            cache, [folder] { return folder; }, clock,
            [this](const QString& line) { log << line; });
        // Checked before anything could be written there.
        ASSERT_EQ(refusing.pendingFilePath(), QString()) << folder.toStdString();
        await(refusing.initialize());
        EXPECT_EQ(log, QStringList{"DownloadManager: failed to load pending: " + missing});
        await(refusing.startDownload(tenTiles("Trip")));
        ASSERT_TRUE(pumpUntil([&] {
            const auto* entry = refusing.entry("Trip");
            return entry && entry->status != map::DownloadStatus::downloading;
        }));
        // Only the pending file is lost; the download itself runs to its end.
        EXPECT_EQ(refusing.entry("Trip")->status, map::DownloadStatus::complete);
        EXPECT_EQ(log.filter("DownloadManager: failed to persist: " + missing).size(), 1);
        // Shows that the relative path was not created under the working directory.
        EXPECT_FALSE(QFile::exists(QStringLiteral("relative")));
        // Otherwise the second pass would find its tiles owned and fetch nothing.
        await(cache.deleteStore("Trip"));
    }
}

TEST_F(DownloadManagerTest, StopAllThenResetLeavesNoFolder)
{
    server.setDefault(QJsonObject{{"delay", 0.05}});
    await(manager->startDownload(tenTiles("A")));
    await(manager->startDownload(tenTiles("B")));
    // At least one request has reached the server, so stopAll meets a run with work under way.
    ASSERT_TRUE(pumpUntil([&] { return server.hits() >= 1; }));
    await(manager->stopAll());
    EXPECT_TRUE(manager->entries()->empty());
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
    await(cache.resetDatabase());
    // Gives queued work a turn, so a leftover of the stopped runs that recreated the folder would
    // be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QDir(support.path() + "/map_tiles_db").exists());
}

TEST_F(DownloadManagerTest, AServerThatRefusesEveryTileEndsTheRunAfterItsFirstSlice)
{
    const auto params = manyTiles("Trip");
    // With more than three slices in the region, stopping after one is clearly distinct from
    // reaching the end.
    ASSERT_GT(params.totalExpected, 3 * map::BulkDownloadService::kSliceSize);
    server.setDefault(QJsonObject{{"status", 403}});
    await(manager->startDownload(params));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::failed);
    // Failed tiles count as done, so progress stands at one full slice.
    EXPECT_EQ(manager->entry("Trip")->progress.done, map::BulkDownloadService::kSliceSize);
    // One request per tile: a 403 is not retried, unlike the 404 in the test above, and no second
    // slice was started.
    EXPECT_EQ(server.hits(), map::BulkDownloadService::kSliceSize);
    EXPECT_EQ(log.filter("DownloadManager: error for Trip: every tile fetch of the first batch "
                         "failed (50 tiles); the last: HTTP status error 403")
                  .size(),
              1)
        << log.join('\n').toStdString();
    // Still listed, to be resumed once the server answers.
    EXPECT_TRUE(QFile::exists(manager->pendingFilePath()));
    server.setDefault(QJsonObject{});
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }, 60000));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    // The failed run stored nothing, so the resume fetches the region from its first tile.
    EXPECT_EQ(owned("Trip"), params.totalExpected);
}

TEST_F(DownloadManagerTest, AFailedBatchWriteEndsTheRunFailedAndKeepsItPending)
{
    server.setDefault(QJsonObject{{"delay", 0.02}});
    await(manager->startDownload(manyTiles("Trip")));
    // A tile counts as done only after the ownership query of its slice was answered, so the run
    // is already using the database here.
    ASSERT_TRUE(pumpUntil([&] { return manager->entry("Trip")->progress.done >= 1; }));
    {
        // Every write of the tile rows fails from now on; ownership checks still work.
        map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
        QSqlQuery drop(peek.db());
        ASSERT_TRUE(drop.exec("DROP TABLE cached_tiles")) << drop.lastError().text().toStdString();
    }
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }, 60000));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::failed);
    const QStringList errors = log.filter("DownloadManager: error for Trip: ");
    ASSERT_EQ(errors.size(), 1) << log.join('\n').toStdString();
    // The database's message names the table, which shows that the run failed on the write and not
    // on a fetch.
    EXPECT_TRUE(errors.front().contains("cached_tiles")) << errors.front().toStdString();
    // The failed write ended the run early instead of letting it fetch the whole region.
    EXPECT_LT(manager->entry("Trip")->progress.done, manager->entry("Trip")->progress.total);
    EXPECT_TRUE(pendingFile().contains("\"Trip\""));
}

TEST_F(DownloadManagerTest, CancelMidDownloadLeavesEveryCountMatchingItsOwnerships)
{
    const auto params = manyTiles("Trip");
    // Another store owns the first tiles of the region before the download.
    std::vector<map::TileData> shared;
    const map::TileRegion region = params.region();
    auto cursor = region.coordinates();
    const auto first = cursor.next();
    ASSERT_TRUE(first);
    // The first 20 tiles, one here and up to 19 from the loop, are all written under the first
    // tile's zoom. That holds because zoom 8 has more than 20 tiles in this region.
    shared.push_back({QByteArray("kept"), first->x, first->y});
    for (int i = 0; i < 19; ++i)
        if (const auto tile = cursor.next())
            shared.push_back({QByteArray("kept"), tile->x, tile->y});
    await(cache.writeManyTiles(first->z, shared, map::tileSourceId(params.urlTemplate), "Keep"));

    server.setDefault(QJsonObject{{"delay", 0.01}});
    await(manager->startDownload(params));
    // Two slices' worth of stored tiles means some writes are complete while others are probably
    // still queued or running when the cancel comes.
    ASSERT_TRUE(pumpUntil([&] { return owned("Trip") >= 2 * map::BulkDownloadService::kSliceSize; },
                          60000));
    await(manager->cancelDownload("Trip"));
    EXPECT_FALSE(await(cache.listStores()).contains("Trip"));
    // Fetches and writes still under way when the cancel came end without touching the store.
    pumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(await(cache.listStores()).contains("Trip"));
    // The tiles shared with the cancelled download keep their other owner and must survive its
    // removal.
    EXPECT_EQ(owned("Keep"), 20);

    map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
    // A tile's reference count must equal the number of its usage rows; a write cut off halfway or
    // a removal that missed a row would make them differ.
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM cached_tiles c WHERE c.reference_count <> "
                          "(SELECT COUNT(*) FROM tile_usages u WHERE u.tile_id = c.id)"),
              0);
    // No usage row may name a store that no longer exists.
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM tile_usages WHERE download_id NOT IN "
                          "(SELECT id FROM tile_stores)"),
              0);
    // What only the cancelled store owned is deleted, leaving the 20 tiles of the other store.
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM cached_tiles"), 20);
    // The reverse check: no usage row may name a deleted tile.
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM tile_usages u WHERE NOT EXISTS (SELECT 1 FROM "
                          "cached_tiles c WHERE c.id = u.tile_id)"),
              0);
}

} // namespace
