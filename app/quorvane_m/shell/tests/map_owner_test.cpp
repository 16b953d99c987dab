#include "map_server.h"
#include "map_test_support.h"
#include "quorvane/map/map_settings.h"
#include "quorvane_m/shell/quorvane_m_app.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(QuorvaneMAppMap, OwnsOneTileCacheAndDownloadManagerInTheDataFolder)
{
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    {
        shell::QuorvaneMApp app({}, {dir.filePath("docs"), support});
        EXPECT_EQ(&app.downloadManager(), &app.downloadManager());
        EXPECT_EQ(app.downloadManager().pendingFilePath(),
                  QDir(support).filePath(map::kPendingDownloadsFile));
        EXPECT_TRUE(app.downloadManager().entries()->empty());
    }
    // Nothing is opened or written before first use.
    EXPECT_FALSE(QDir(support).exists("map_tiles_db"));
}

TEST(QuorvaneMAppMap, StartUpOpensTheCacheAndBringsPendingDownloadsBackPaused)
{
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    ASSERT_TRUE(QDir().mkpath(support));
    const auto params = map::DownloadParams::fromBounds({20, 5, 30, 12}, 4, 5, "Trip");
    QFile pending(QDir(support).filePath(map::kPendingDownloadsFile));
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write(QByteArray::fromStdString("[" + common::writeJson(params.toJson()) + "]"));
    pending.close();

    const auto app = shell::buildQuorvaneMApp({}, {dir.filePath("docs"), support});
    EXPECT_TRUE(QFile::exists(QDir(support).filePath("map_tiles_db/tiles.db")));
    const auto* entry = app->downloadManager().entry("Trip");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->status, map::DownloadStatus::paused);
    EXPECT_EQ(entry->progress, (map::DownloadProgress{0, params.totalExpected}));
}

TEST(QuorvaneMAppMap, ClearingMapDataStopsTheDownloadsBeforeTheReset)
{
    map_test::MapServer server;
    // Every tile is on its way when the data is cleared; a run left going would
    // write its slice into a new database.
    server.setDefault(QJsonObject{{"delay", 0.3}});
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    shell::QuorvaneMApp app({}, {dir.filePath("docs"), support});
    auto params = map::DownloadParams::fromBounds({20, 5, 30, 12}, 4, 5, "Trip");
    params.urlTemplate = server.tileTemplate();
    map_test::await(app.downloadManager().startDownload(params));
    ASSERT_TRUE(map_test::pumpUntil([&] { return server.hits() >= 1; }));

    map_test::await(app.clearMapData());
    EXPECT_TRUE(app.downloadManager().entries()->empty());
    EXPECT_FALSE(QFile::exists(app.downloadManager().pendingFilePath()));
    map_test::pumpUntil([] { return false; }, 800);
    EXPECT_FALSE(QDir(support).exists("map_tiles_db"));
}

TEST(QuorvaneMAppMap, StartUpTakesTheMapServersFromThePreferencesUnlessTheCommandLineNamesThem)
{
    QTemporaryDir dir;
    const QString support = dir.filePath("support");
    {
        platform::PreferencesStore stored(QDir(support).filePath("preferences.json"));
        stored.setString(map::kTileUrlTemplateSetting.storedKey,
                         "http://tiles.site.example/{z}/{x}/{y}.png");
        stored.setString(map::kPlaceSearchBaseSetting.storedKey, "https://places.site.example/");
        ASSERT_TRUE(stored.flush());
    }
    const map::MapSettings saved = map::mapSettings();
    {
        const auto app = shell::buildQuorvaneMApp({}, {dir.filePath("docs"), support});
        EXPECT_EQ(map::mapSettings().tileUrlTemplate, "http://tiles.site.example/{z}/{x}/{y}.png");
        EXPECT_EQ(map::mapSettings().placeSearchBaseUrl, "https://places.site.example");
        EXPECT_EQ(map::mapSettings().attributionUrl, map::defaultMapSettings().attributionUrl);
    }
    {
        const auto app = shell::buildQuorvaneMApp(
            {"--map-tiles=http://127.0.0.1:8765/walk/tiles/{z}/{x}/{y}.png"},
            {dir.filePath("docs"), support});
        EXPECT_EQ(map::mapSettings().tileUrlTemplate,
                  "http://127.0.0.1:8765/walk/tiles/{z}/{x}/{y}.png");
        EXPECT_EQ(map::mapSettings().placeSearchBaseUrl, "https://places.site.example");
        // The page's new downloads take the template of the run.
        EXPECT_EQ(map::DownloadParams::fromBounds({20, 5, 30, 12}, 4, 5, "Trip").urlTemplate,
                  "http://127.0.0.1:8765/walk/tiles/{z}/{x}/{y}.png");
    }
    map::setMapSettings(saved);
}

} // namespace
