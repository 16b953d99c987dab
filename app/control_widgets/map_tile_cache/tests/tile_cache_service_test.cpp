#include "map_test_support.h"
#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_cache_service.h"
#include "quorvane/map/tile_key.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using map_test::await;

namespace {

using namespace std::chrono_literals;

class TileCacheServiceTest : public testing::Test
{
protected:
    QTemporaryDir support;
    common::ManualClock clock{common::WallTime{} + 1'700'000'000s};
    std::unique_ptr<map::TileCacheService> service = makeService(map::kBrowseCacheCap);

    std::unique_ptr<map::TileCacheService> makeService(std::int64_t cap)
    {
        const QString path = support.path();
        return std::make_unique<map::TileCacheService>([path] { return path; }, clock, cap);
    }
    QString file() const { return support.path() + "/map_tiles_db/tiles.db"; }

    static std::vector<map::TileData> tiles(std::initializer_list<std::pair<int, int>> xy,
                                            int size = 3, char fill = 'a')
    {
        std::vector<map::TileData> out;
        for (const auto& [x, y] : xy)
            out.push_back({QByteArray(size, fill), x, y});
        return out;
    }
    void write(const QString& store, std::vector<map::TileData> list, std::int64_t z = 5,
               std::int64_t source = 0)
    {
        await(service->writeManyTiles(z, std::move(list), source, store));
    }
    std::int64_t key(std::int64_t x, std::int64_t y, std::int64_t z = 5) const
    {
        return *map::tileKey(0, z, x, y);
    }
    qlonglong count(std::int64_t tile) const
    {
        map_test::Peek peek(file());
        return peek
            .value("SELECT reference_count FROM cached_tiles WHERE id = ?", {qlonglong(tile)})
            .toLongLong();
    }
    qlonglong rows(const QString& sql, const QVariantList& values = {}) const
    {
        map_test::Peek peek(file());
        return peek.number(sql, values);
    }
};

TEST_F(TileCacheServiceTest, RewriteByOwnerReplacesBytesAndKeepsCount)
{
    write("A", tiles({{1, 1}}, 3, 'a'));
    clock.advance(5s);
    write("A", tiles({{1, 1}}, 4, 'b'));
    EXPECT_EQ(await(service->readTile(5, 1, 1, 0)), QByteArray("bbbb"));
    EXPECT_EQ(count(key(1, 1)), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tile_usages"), 1);
    EXPECT_EQ(rows("SELECT last_modified FROM cached_tiles"), 1'700'000'005);
    EXPECT_EQ(rows("SELECT byte_size FROM cached_tiles"), 4);
}

TEST_F(TileCacheServiceTest, SharedTileLivesUntilItsLastStoreGoes)
{
    write("A", tiles({{1, 1}, {2, 2}}));
    write("B", tiles({{1, 1}}));
    EXPECT_EQ(count(key(1, 1)), 2);
    await(service->deleteStore("A"));
    EXPECT_EQ(count(key(1, 1)), 1);
    EXPECT_EQ(await(service->readTile(5, 2, 2, 0)), std::nullopt);
    EXPECT_TRUE(await(service->hasTile(5, 1, 1, 0, "B")));
    EXPECT_FALSE(await(service->hasTile(5, 1, 1, 0, "A")));
    await(service->deleteStore("B"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cached_tiles"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tile_usages"), 0);
    EXPECT_EQ(await(service->listStores()), QStringList());
}

TEST_F(TileCacheServiceTest, KeyTwiceInOneCallIsOneOwnershipWithTheLastBytes)
{
    auto list = tiles({{1, 1}}, 2, 'a');
    list.push_back({QByteArray("zz9"), 1, 1});
    write("A", list);
    EXPECT_EQ(count(key(1, 1)), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tile_usages"), 1);
    EXPECT_EQ(await(service->readTile(5, 1, 1, 0)), QByteArray("zz9"));
}

TEST_F(TileCacheServiceTest, DuplicateOwnershipRowsFromAnOlderFileDoNotBreakOwnershipTests)
{
    write("A", tiles({{1, 1}}));
    {
        map_test::Peek peek(file());
        peek.exec("INSERT INTO tile_usages (download_id, tile_id) SELECT download_id, tile_id FROM "
                  "tile_usages");
    }
    EXPECT_TRUE(await(service->hasTile(5, 1, 1, 0, "A")));
    write("A", tiles({{1, 1}}));
    EXPECT_EQ(count(key(1, 1)), 1);
    await(service->deleteStore("A"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cached_tiles"), 0);
}

TEST_F(TileCacheServiceTest, WriteOverAnOrphanOwnershipCountsItSoStaleCleanupKeepsTheTile)
{
    write("A", tiles({{1, 1}}));
    {
        map_test::Peek peek(file());
        peek.exec("DELETE FROM cached_tiles");
    }
    EXPECT_EQ(await(service->storeSize("A")), 0);
    EXPECT_EQ(await(service->tileCount("A")), 1);
    write("B", tiles({{1, 1}}));
    EXPECT_EQ(count(key(1, 1)), 2);
    EXPECT_EQ(await(service->deleteStaleTiles()), 0);
    EXPECT_TRUE(await(service->readTile(5, 1, 1, 0)).has_value());
    await(service->deleteStore("B"));
    EXPECT_TRUE(await(service->readTile(5, 1, 1, 0)).has_value()) << "A still owns it";
}

TEST_F(TileCacheServiceTest, StaleTilesGoWithEveryOwnershipOfThem)
{
    write("A", tiles({{1, 1}, {2, 2}}));
    EXPECT_EQ(await(service->deleteStaleTiles()), 0);
    {
        map_test::Peek peek(file());
        peek.exec("UPDATE cached_tiles SET reference_count = 0 WHERE id = ?",
                  {qlonglong(key(1, 1))});
    }
    EXPECT_EQ(await(service->deleteStaleTiles()), 1);
    EXPECT_EQ(await(service->tileCount("A")), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cached_tiles"), 1);
}

TEST_F(TileCacheServiceTest, EmptyListKeyZeroAndOutOfRangeTilesWriteNothingButTheStore)
{
    write("A", {});
    EXPECT_EQ(await(service->listStores()), QStringList{"A"});
    write("B", tiles({{0, 0}}), 0);
    write("B", tiles({{4194304, 0}, {0, -1}}), 3);
    write("B", tiles({{1, 1}}), 3, 8192);
    write("B", tiles({{1, 1}}), 32);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cached_tiles"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tile_usages"), 0);
    EXPECT_EQ(await(service->readTile(0, 0, 0, 0)), std::nullopt);
    EXPECT_FALSE(await(service->hasTile(0, 0, 0, 0, "B")));
    EXPECT_EQ(await(service->readTile(3, 4194304, 0, 0)), std::nullopt);
    write("B", tiles({{0, 1}}), 0);
    EXPECT_EQ(rows("SELECT id FROM cached_tiles"), 1);
}

TEST_F(TileCacheServiceTest, UnknownOrEmptyStoresAnswerZeroAndDeleteAtMostTheirRow)
{
    EXPECT_EQ(await(service->storeSize("none")), 0);
    EXPECT_EQ(await(service->tileCount("none")), 0);
    EXPECT_FALSE(await(service->hasTile(5, 1, 1, 0, "none")));
    await(service->deleteStore("none"));
    write("empty", {});
    await(service->deleteStore("empty"));
    EXPECT_EQ(await(service->listStores()), QStringList());
}

// A download asks once per slice which of its tiles the store already owns: the answer is
// exactly that store's keys, over more keys than one statement binds.
TEST_F(TileCacheServiceTest, OwnedKeysAreThoseOfTheStoreAlone)
{
    std::vector<map::TileData> mine;
    for (int x = 0; x < 700; x += 2)
        mine.push_back({QByteArray(3, 'm'), x, 1});
    write("Mine", std::move(mine));
    write("Other", tiles({{1, 1}, {3, 1}, {4, 1}}));
    std::vector<std::int64_t> asked;
    for (int x = 0; x < 700; ++x)
        asked.push_back(key(x, 1));
    asked.push_back(key(0, 1, 6));

    const QSet<std::int64_t> owned = await(service->ownedKeys(asked, "Mine"));
    EXPECT_EQ(owned.size(), 350);
    for (int x = 0; x < 700; ++x)
        EXPECT_EQ(owned.contains(key(x, 1)), x % 2 == 0) << x;
    EXPECT_FALSE(owned.contains(key(0, 1, 6)));
    EXPECT_EQ(await(service->ownedKeys(asked, "Other")),
              QSet<std::int64_t>({key(1, 1), key(3, 1), key(4, 1)}));
    EXPECT_TRUE(await(service->ownedKeys(asked, "Nobody")).isEmpty());
    EXPECT_TRUE(await(service->ownedKeys({}, "Mine")).isEmpty());
}

TEST_F(TileCacheServiceTest, DeletedBrowseStoreComesBackWithANewId)
{
    write("browse", tiles({{1, 1}}));
    const auto first = rows("SELECT id FROM tile_stores WHERE name = 'browse'");
    await(service->deleteStore("browse"));
    write("browse", tiles({{1, 1}}));
    EXPECT_GT(rows("SELECT id FROM tile_stores WHERE name = 'browse'"), first);
    EXPECT_EQ(count(key(1, 1)), 1);
}

struct EvictionCase
{
    std::string name;
    std::vector<int> sizes; // written one second apart, oldest first
    std::vector<bool> kept;
};

class BrowseEviction : public TileCacheServiceTest, public testing::WithParamInterface<EvictionCase>
{};

TEST_P(BrowseEviction, KeepsTheNewestThatFitUnderTheCap)
{
    service = makeService(100);
    const auto& c = GetParam();
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        write("browse", {{QByteArray(c.sizes[i], 'x'), std::int64_t(i) + 1, 1}});
        clock.advance(1s);
    }
    await(service->evictOldBrowseTiles());
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
        EXPECT_EQ(await(service->hasTile(5, std::int64_t(i) + 1, 1, 0, "browse")), c.kept[i])
            << "tile " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseEviction,
    testing::Values(EvictionCase{"ExactlyAtCap", {40, 60}, {true, true}},
                    EvictionCase{"OneMoreDropsTheOldest", {40, 60, 1}, {false, true, true}},
                    EvictionCase{
                        "OlderSmallerStillFits", {10, 50, 60, 30}, {true, false, true, true}},
                    EvictionCase{"SingleTileAboveCap", {101}, {false}},
                    EvictionCase{"NewestAboveCapGoesOthersStay", {50, 101}, {true, false}}),
    [](const testing::TestParamInfo<EvictionCase>& info) { return info.param.name; });

TEST_F(TileCacheServiceTest, EvictionOfASharedTileDropsOnlyTheBrowseOwnership)
{
    service = makeService(10);
    write("browse", tiles({{1, 1}}, 20));
    write("Alps", tiles({{1, 1}}, 20));
    await(service->evictOldBrowseTiles());
    EXPECT_FALSE(await(service->hasTile(5, 1, 1, 0, "browse")));
    EXPECT_TRUE(await(service->hasTile(5, 1, 1, 0, "Alps")));
    EXPECT_EQ(count(key(1, 1)), 1);
    EXPECT_EQ(await(service->listStores()), (QStringList{"browse", "Alps"}));
}

TEST_F(TileCacheServiceTest, WholeStoreOperationsStayWithinALoweredVariableLimit)
{
    service = makeService(1000);
    auto db = await(service->database());
    const QVariant handle = db->connection().driver()->handle();
    ASSERT_STREQ(handle.typeName(), "sqlite3*");
    sqlite3* raw = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, 999);
    ASSERT_EQ(sqlite3_limit(raw, SQLITE_LIMIT_VARIABLE_NUMBER, -1), 999);

    std::vector<map::TileData> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back({QByteArray(1, 'x'), i, 7});
    write("browse", many);
    write("Alps", many);
    EXPECT_EQ(await(service->tileCount("browse")), 2000);
    EXPECT_EQ(await(service->storeSize("Alps")), 2000);
    EXPECT_TRUE(await(service->hasTile(5, 1999, 7, 0, "Alps")));
    await(service->evictOldBrowseTiles());
    EXPECT_EQ(await(service->tileCount("browse")), 1000);
    await(service->deleteStore("Alps"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cached_tiles"), 1000);
    {
        map_test::Peek peek(file());
        peek.exec("UPDATE cached_tiles SET reference_count = 0");
    }
    EXPECT_EQ(await(service->deleteStaleTiles()), 1000);
    EXPECT_EQ(await(service->tileCount("browse")), 0);
}

TEST_F(TileCacheServiceTest, ResetBeforeAnyOpeningDeletesTheFolder)
{
    QDir().mkpath(support.path() + "/map_tiles_db");
    QFile junk(support.path() + "/map_tiles_db/junk");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    await(service->resetDatabase());
    EXPECT_FALSE(QDir(support.path() + "/map_tiles_db").exists());
    EXPECT_EQ(await(service->listStores()), QStringList());
}

TEST_F(TileCacheServiceTest, ResetDropsDataAndOldDatabaseObjectsFail)
{
    write("A", tiles({{1, 1}}));
    auto old = await(service->database());
    await(service->resetDatabase());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_THROW(old->run("SELECT 1"), map::DatabaseError);
    EXPECT_EQ(await(service->listStores()), QStringList());
    EXPECT_EQ(await(service->readTile(5, 1, 1, 0)), std::nullopt);
    write("A", tiles({{1, 1}}));
    EXPECT_EQ(await(service->tileCount("A")), 1);
}

TEST_F(TileCacheServiceTest, ResetRefusesAnUnknownFolder)
{
    for (const QString& folder : {QString(), QStringLiteral("relative/path")}) {
        map::TileCacheService unresolved([folder] { return folder; }, clock);
        EXPECT_EQ(map_test::errorOf(unresolved.resetDatabase()),
                  "The application-support folder cannot be found");
    }
}

TEST_F(TileCacheServiceTest, FailedOpeningIsKeptUntilReset)
{
    QFile blocker(support.path() + "/map_tiles_db");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string first = map_test::errorOf(service->listStores());
    EXPECT_NE(first, "");
    ASSERT_TRUE(QFile::remove(support.path() + "/map_tiles_db"));
    EXPECT_EQ(map_test::errorOf(service->listStores()), first);
    await(service->resetDatabase());
    EXPECT_EQ(await(service->listStores()), QStringList());
}

} // namespace
