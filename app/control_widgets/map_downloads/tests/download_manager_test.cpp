#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/download_manager.h"
#include "quorvane/map/map_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using map_test::await;
using map_test::pumpUntil;

namespace {

using namespace std::chrono_literals;

class DownloadManagerTest : public testing::Test
{
protected:
    map_test::MapServer server;
    map::MapSettings saved = map::mapSettings();
    QTemporaryDir support;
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
        manager.reset();
        map::setMapSettings(saved);
    }
    std::unique_ptr<map::DownloadManager> makeManager()
    {
        return std::make_unique<map::DownloadManager>(
            cache, [path = support.path()] { return path; }, clock,
            [this](const QString& line) { log << line; });
    }
    map::DownloadStatus status(const QString& store) const
    {
        const auto* entry = manager->entry(store);
        return entry ? entry->status : map::DownloadStatus::paused;
    }
    bool runEnded(const QString& store) const
    {
        const auto* entry = manager->entry(store);
        return entry && entry->status != map::DownloadStatus::downloading;
    }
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
};

TEST_F(DownloadManagerTest, RunFetchesEveryTileWritesThePendingFileAndEndsComplete)
{
    const auto params = tenTiles("Trip");
    ASSERT_EQ(params.totalExpected, 6);
    std::vector<std::int64_t> progress;
    QObject::connect(manager.get(), &map::DownloadManager::entriesChanged,
                     [&](map::DownloadEntries e) {
                         if (!e->empty())
                             progress.push_back(e->front().progress.done);
                     });
    await(manager->startDownload(params));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::downloading);
    EXPECT_EQ(pendingFile(),
              QByteArray::fromStdString("[" + common::writeJson(params.toJson()) + "]"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    EXPECT_EQ(manager->entry("Trip")->progress, (map::DownloadProgress{6, 6}));
    EXPECT_EQ(owned("Trip"), 6);
    EXPECT_EQ(server.hits(), 6);
    EXPECT_EQ(progress.back(), 6);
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
    EXPECT_EQ(server.hits(), 4);
    EXPECT_EQ(server.hits("/5/17/14.png"), 0);
    EXPECT_EQ(owned("Trip"), 6);
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    EXPECT_EQ(server.hits(), 4);
}

TEST_F(DownloadManagerTest, RestartRestoresPausedDownloadsWithTheTilesOwned)
{
    const auto first = map::DownloadParams::fromBounds({50, 40, 20, 10}, 3, 8, "Big");
    common::Json second = tenTiles("Second").toJson();
    second.erase("maxZoom");
    const auto third = tenTiles("Third");
    auto firstJson = first.toJson();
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
    await(manager->initialize());
    EXPECT_EQ(manager->entries(), entries);
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(DownloadManagerTest, PauseWithinASliceThenResumeCompletes)
{
    server.setDefault(QJsonObject{{"delay", 0.05}});
    const auto params = tenTiles("Trip");
    await(manager->startDownload(params));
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
    for (int i = 0; i < 2; ++i)
        server.script(QJsonArray{QJsonObject{{"match", "/5/17/15.png"}, {"status", 404}}});
    await(manager->startDownload(tenTiles("Trip")));
    // The 404 is asked again after 1 s on the clock.
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip") || !log.filter("retrying").isEmpty(); }));
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::failed);
    EXPECT_EQ(server.hits("/5/17/15.png"), 2);
    EXPECT_EQ(owned("Trip"), 5);
    EXPECT_EQ(log.filter("BulkDownload: failed 5/17/15 - ").size(), 1);
    EXPECT_EQ(log.filter("DownloadManager: error for Trip: ").size(), 1);
    EXPECT_TRUE(QFile::exists(manager->pendingFilePath()));
    const int before = server.hits();
    await(manager->resumeDownload("Trip"));
    ASSERT_TRUE(pumpUntil([&] { return runEnded("Trip"); }));
    EXPECT_EQ(status("Trip"), map::DownloadStatus::complete);
    EXPECT_EQ(server.hits() - before, 1);
    EXPECT_EQ(server.hits("/5/17/15.png"), 3);
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
}

TEST_F(DownloadManagerTest, WithoutAnAbsoluteSupportFolderThePendingFileIsRefused)
{
    const QString missing = QStringLiteral("The application-support folder cannot be found");
    for (const QString& folder : {QString(), QStringLiteral("relative/support")}) {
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
        EXPECT_EQ(refusing.entry("Trip")->status, map::DownloadStatus::complete);
        EXPECT_EQ(log.filter("DownloadManager: failed to persist: " + missing).size(), 1);
        EXPECT_FALSE(QFile::exists(QStringLiteral("relative")));
        await(cache.deleteStore("Trip"));
    }
}

TEST_F(DownloadManagerTest, StopAllThenResetLeavesNoFolder)
{
    server.setDefault(QJsonObject{{"delay", 0.05}});
    await(manager->startDownload(tenTiles("A")));
    await(manager->startDownload(tenTiles("B")));
    ASSERT_TRUE(pumpUntil([&] { return server.hits() >= 1; }));
    await(manager->stopAll());
    EXPECT_TRUE(manager->entries()->empty());
    EXPECT_FALSE(QFile::exists(manager->pendingFilePath()));
    await(cache.resetDatabase());
    QCoreApplication::processEvents();
    EXPECT_FALSE(QDir(support.path() + "/map_tiles_db").exists());
}

} // namespace
