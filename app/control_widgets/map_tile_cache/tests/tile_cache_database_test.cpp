/*
 * Tests the packing of tile addresses into integer keys and the opening of the tile database,
 * including files that already exist at another version. openTileCacheDb() makes the folder but
 * leaves the file to the first run(), so failures that lie in the file itself surface there and
 * not at the opening. The fixture gives each test an empty support folder, and a second
 * connection, Peek, prepares files and inspects them independently of the object under test.
 */
#include "map_test_support.h"
#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_cache_database.h"
#include "quorvane/map/tile_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

struct KeyCase
{
    std::string name;
    std::int64_t source, z, x, y;
    std::optional<std::int64_t> key;
};

class TileKey : public testing::TestWithParam<KeyCase>
{};

TEST_P(TileKey, ComposesOnlyWithinRangeAndDecomposesBack)
{
    const auto& c = GetParam();
    EXPECT_EQ(map::tileKey(c.source, c.z, c.x, c.y), c.key);
    if (c.key) {
        EXPECT_EQ(map::decomposeTileKey(*c.key), (map::TileAddress{c.source, c.z, c.x, c.y}));
    }
}

// The layout is the row in bits 0 to 21, the column from bit 22, the zoom from bit 44 and the
// source from bit 49. The widths 22, 22, 5 and 13 add up to 62 bits, so Largest is 2^62 - 1 and
// keys never reach the sign bit. The rejected cases lie just outside a width, such as 32 for the
// zoom, or at -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileKey,
    testing::Values(KeyCase{"Zero", 0, 0, 0, 0, 0}, KeyCase{"RowOne", 0, 0, 0, 1, 1},
                    KeyCase{"Largest", 8191, 31, 4194303, 4194303, 4611686018427387903},
                    KeyCase{"Mixed", 5, 12, 2200, 1343,
                            (5LL << 49) | (12LL << 44) | (2200LL << 22) | 1343},
                    KeyCase{"ZoomAbove", 0, 32, 0, 0, std::nullopt},
                    KeyCase{"ZoomNegative", 0, -1, 0, 0, std::nullopt},
                    KeyCase{"ColumnAbove", 0, 3, 4194304, 0, std::nullopt},
                    KeyCase{"RowAbove", 0, 3, 0, 4194304, std::nullopt},
                    KeyCase{"RowNegative", 0, 3, 0, -1, std::nullopt},
                    KeyCase{"SourceAbove", 8192, 3, 0, 0, std::nullopt},
                    KeyCase{"SourceNegative", -1, 3, 0, 0, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

class TileCacheDatabaseTest : public testing::Test
{
protected:
    QTemporaryDir support;
    QString folder() const { return support.path() + "/map_tiles_db"; }
    QString file() const { return folder() + "/tiles.db"; }

    // A file written by someone else at the given version, with one tile row.
    void prepareFile(int version)
    {
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(folder());
        map_test::Peek peek(file());
        peek.exec("CREATE TABLE cached_tiles (id INTEGER NOT NULL, bytes BLOB NOT NULL, byte_size "
                  "INTEGER NOT NULL, last_modified INTEGER NOT NULL, reference_count INTEGER NOT "
                  "NULL DEFAULT 0, PRIMARY KEY (id))");
        peek.exec("CREATE TABLE tile_stores (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name "
                  "TEXT NOT NULL UNIQUE)");
        peek.exec("CREATE TABLE tile_usages (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                  "download_id INTEGER NOT NULL, tile_id INTEGER NOT NULL)");
        peek.exec("INSERT INTO cached_tiles VALUES (7, x'01', 1, 0, 1)");
        peek.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
};

TEST_F(TileCacheDatabaseTest, FirstStatementCreatesFolderFileTablesAndVersion)
{
    auto db = map_test::await(map::openTileCacheDb(support.path()));
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_FALSE(QFile::exists(file())) << "the file opens at the first statement";
    db->run("SELECT COUNT(*) FROM tile_stores");
    map_test::Peek peek(file());
    EXPECT_EQ(peek.number("PRAGMA user_version"), 1);
    EXPECT_EQ(peek.value("PRAGMA journal_mode").toString(), "wal");
    for (const char* table : {"cached_tiles", "tile_stores", "tile_usages"})
        EXPECT_EQ(
            peek.number("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                        {table}),
            1)
            << table;
    // download_id comes first, which serves lookups of one store's tiles by id.
    EXPECT_EQ(
        peek.value("SELECT sql FROM sqlite_master WHERE name = 'tile_usages_by_store'").toString(),
        "CREATE INDEX tile_usages_by_store ON tile_usages (download_id, tile_id)");
}

TEST_F(TileCacheDatabaseTest, VersionOneFileKeepsItsRows)
{
    prepareFile(1);
    auto db = map_test::await(map::openTileCacheDb(support.path()));
    auto query = db->run("SELECT bytes FROM cached_tiles WHERE id = 7");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toByteArray(), QByteArray("\x01"));
}

TEST_F(TileCacheDatabaseTest, OtherVersionDropsEverything)
{
    // Version 2 is newer than the expected 1 and is dropped too: the rows are not migrated, and
    // the file ends at version 1.
    prepareFile(2);
    auto db = map_test::await(map::openTileCacheDb(support.path()));
    auto query = db->run("SELECT COUNT(*) FROM cached_tiles");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 0);
    query.finish();
    map_test::Peek peek(file());
    EXPECT_EQ(peek.number("PRAGMA user_version"), 1);
}

TEST_F(TileCacheDatabaseTest, FailedOpeningIsKeptAndClosedObjectRefuses)
{
    QDir().mkpath(file()); // a folder where the file should be
    auto db = map_test::await(map::openTileCacheDb(support.path()));
    std::string first, second;
    try {
        db->run("SELECT 1");
    } catch (const map::DatabaseError& error) {
        first = error.what();
    }
    // With the obstacle gone a new attempt would succeed, so an equal message shows that the first
    // failure was kept and no retry was made.
    QDir(file()).removeRecursively();
    try {
        db->run("SELECT 1");
    } catch (const map::DatabaseError& error) {
        second = error.what();
    }
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // A new object can open the file now, and once closed it throws instead of opening again.
    auto fresh = map_test::await(map::openTileCacheDb(support.path()));
    fresh->run("SELECT 1");
    fresh->close();
    EXPECT_THROW(fresh->run("SELECT 1"), map::DatabaseError);
}

TEST_F(TileCacheDatabaseTest, UnknownOrUncreatableFolderFailsTheOpening)
{
    EXPECT_EQ(map_test::errorOf(map::openTileCacheDb(QString())),
              "The application-support folder cannot be found");
    // A plain file in place of the support folder makes it impossible to create map_tiles_db below
    // it.
    QFile blocker(support.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NE(map_test::errorOf(map::openTileCacheDb(support.path() + "/file")), "");
}

} // namespace
