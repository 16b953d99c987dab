/*
 * Tests the export of tile stores to .qvmap ZIP archives and their import back, from the service's
 * calls down to archive bytes and database rows. A test builds its input either with write(),
 * which stores tiles through the service, or with map_test::writeZip, which lays out an archive
 * entry by entry. It then awaits the result, or takes the message with map_test::errorOf, and
 * checks what is left: recorded progress, the store list, files, or tables read through Peek. The
 * clock and the folder belong to the fixture, so times are fixed and tests share no files.
 */
#include "map_test_support.h"
#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_cache_service.h"
#include "quorvane/map/tile_key.h"
#include "zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using map_test::await;
using map_test::ZipEntry;

namespace {

using namespace std::chrono_literals;

// 2024-03-05T14:07:09.123Z
constexpr auto kExportTime = common::WallTime{} + 1709647629123ms;

// Members are destroyed in reverse order, so the service is gone before the temporary folder that
// holds its database is deleted.
class TileCacheArchiveTest : public testing::Test
{
protected:
    QTemporaryDir support;
    common::ManualClock clock{kExportTime};
    map::TileCacheService service{[path = support.path()] { return path; }, clock};
    std::vector<std::pair<std::int64_t, std::int64_t>> reported;

    map::ProgressCallback record()
    {
        return [this](std::int64_t done, std::int64_t total) {
            reported.emplace_back(done, total);
        };
    }
    QString path(const QString& name) const { return support.path() + "/" + name; }
    // Tile i goes to column i and row z, and holds size copies of a letter followed by i in
    // digits: with size 8, tile 1 is "bbbbbbbb1", nine bytes. The digits keep tiles 0 and 26
    // distinct although both use the letter a.
    void write(const QString& store, std::int64_t z, int count, std::int64_t source = 0,
               int size = 8)
    {
        std::vector<map::TileData> list;
        for (int i = 0; i < count; ++i)
            list.push_back({QByteArray(size, char('a' + i % 26)) + QByteArray::number(i), i, z});
        await(service.writeManyTiles(z, std::move(list), source, store));
    }
    // The manifest claims 7 tiles whatever count is, so a test can tell whether a progress total
    // comes from the manifest or from the entries.
    static std::vector<ZipEntry> tileEntries(int count)
    {
        std::vector<ZipEntry> entries{{"manifest.json", R"({"storeName":"T","tileCount":7})"}};
        for (int i = 0; i < count; ++i)
            entries.push_back({"tiles/4/" + std::to_string(i) + "/1.png", "png"});
        return entries;
    }
    QStringList storesAfterFailedImport(const std::vector<ZipEntry>& entries, std::string& error)
    {
        map_test::writeZip(path("bad.qvmap"), entries);
        error = map_test::errorOf(service.importStore(path("bad.qvmap"), record()));
        return await(service.listStores());
    }
};

TEST_F(TileCacheArchiveTest, ManifestBytesEntryOrderAndMethods)
{
    write("a/b:c", 3, 2, 5);
    await(service.exportStore("a/b:c", path("out.qvmap"), record()));
    const auto entries = map_test::readZip(path("out.qvmap"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "manifest.json");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    // Compares whole bytes, so the order of the fields and the milliseconds of the fixed clock
    // count as well.
    EXPECT_EQ(entries[0].bytes.toStdString(),
              R"({"version":1,"tileSource":5,"storeName":"a/b:c","tileCount":2,)"
              R"("createdAt":"2024-03-05T14:07:09.123Z"})");
    EXPECT_EQ(entries[1].name, "tiles/3/0/3.png");
    EXPECT_EQ(entries[2].name, "tiles/3/1/3.png");
    EXPECT_EQ(entries[1].method, ZIP_CM_STORE);
    EXPECT_EQ(entries[2].bytes, QByteArray("bbbbbbbb1"));
}

TEST_F(TileCacheArchiveTest, EmptyStoreExportsOnlyItsManifest)
{
    // A batch without tiles still creates its store; the export would otherwise fail with "not
    // found".
    await(service.writeManyTiles(3, {}, 0, "Empty"));
    await(service.exportStore("Empty", path("empty.qvmap"), record()));
    const auto entries = map_test::readZip(path("empty.qvmap"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].bytes.contains(R"("tileSource":0,"storeName":"Empty","tileCount":0)"));
}

TEST_F(TileCacheArchiveTest, RoundTripIntoClashingNames)
{
    // Two zoom levels of 120 and 130 tiles give 250, which is no multiple of 100, so the export's
    // progress ends with a shorter step of 50.
    write("Alps", 3, 120, 7);
    write("Alps", 4, 130, 7);
    await(service.exportStore("Alps", path("alps.qvmap"), record()));
    EXPECT_EQ(reported, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                            {100, 250}, {200, 250}, {250, 250}}));

    reported.clear();
    EXPECT_EQ(await(service.importStore(path("alps.qvmap"), record())), "Alps (2)");
    EXPECT_EQ(reported.back(), (std::pair<std::int64_t, std::int64_t>(250, 250)));
    EXPECT_EQ(await(service.importStore(path("alps.qvmap"), record())), "Alps (3)");
    EXPECT_EQ(await(service.tileCount("Alps (2)")), 250);
    EXPECT_EQ(await(service.storeSize("Alps (3)")), await(service.storeSize("Alps")));
    // Column 129 is the last tile of the second write. Entry names carry no source, so finding it
    // under 7 shows that the import took the source from the manifest.
    EXPECT_TRUE(await(service.hasTile(4, 129, 4, 7, "Alps (2)")));
    map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
    // The original and both imports own the same 250 keys. A minimum of 3 shows that no tile was
    // missed by one of them and that rows are shared.
    EXPECT_EQ(peek.number("SELECT MIN(reference_count) FROM cached_tiles"), 3);
}

TEST_F(TileCacheArchiveTest, UnknownStoreFailsTheExport)
{
    EXPECT_EQ(map_test::errorOf(service.exportStore("Nowhere", path("x.qvmap"), record())),
              "Store \"Nowhere\" not found");
    EXPECT_FALSE(QFile::exists(path("x.qvmap")));
}

TEST_F(TileCacheArchiveTest, FailedExportLeavesTheOldFileUntouched)
{
    write("Alps", 3, 10);
    QFile old(path("alps.qvmap"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    {
        // A row whose size no longer matches its bytes cannot be written out.
        map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
        // Damages column 9 and leaves the other nine tiles as written. The enclosing block ends
        // this extra connection before the export begins.
        peek.exec("UPDATE cached_tiles SET byte_size = byte_size + 1 WHERE id = ?",
                  {qlonglong(*map::tileKey(0, 3, 9, 3))});
    }
    EXPECT_NE(map_test::errorOf(service.exportStore("Alps", path("alps.qvmap"), record())), "");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    // No half-written file may remain beside the old one either. QDir::Files leaves out the
    // database folder, so one name is the full answer.
    EXPECT_EQ(QDir(support.path()).entryList(QDir::Files), QStringList{"alps.qvmap"});
}

TEST_F(TileCacheArchiveTest, ResetDuringAnExportCancelsItAndDeletesTheFolder)
{
    // 2000 tiles of about 4000 bytes make some 8 MB, enough work for the export to be unfinished
    // when the reset arrives.
    write("Big", 6, 2000, 0, 4000);
    // Started, not awaited: it waits for its worker while the reset runs.
    await(service.writeManyTiles(3, {}, 0, "Small"));
    auto running = service.exportStore("Big", path("big.qvmap"), record());
    auto queued = service.exportStore("Small", path("small.qvmap"), record());
    await(service.resetDatabase());
    EXPECT_EQ(map_test::errorOf(std::move(running)), "The export was cancelled");
    EXPECT_EQ(map_test::errorOf(std::move(queued)), "The export was cancelled");
    EXPECT_FALSE(QFile::exists(path("small.qvmap")));
    EXPECT_FALSE(QFile::exists(path("big.qvmap")));
    EXPECT_FALSE(QDir(support.path() + "/map_tiles_db").exists());
    EXPECT_EQ(await(service.listStores()), QStringList());
}

TEST_F(TileCacheArchiveTest, EntryNamesDecideWhatIsImported)
{
    // Three entries are meant to pass: 3/4/5 without an extension, 3/4/6.png and the empty
    // 3/4/7.png. Among the others, zoom 40 is above the largest, 31, and column 4194304 is 2^22,
    // one past the largest.
    map_test::writeZip(path("names.qvmap"),
                       {{"manifest.json", R"({"storeName":"N"})", ZIP_CM_DEFLATE},
                        {"readme.txt", "hello"},
                        {"tiles/", ""},
                        {"tiles/3/4/5", "plain"},
                        {"tiles/3/4/6.png", "png"},
                        {"tiles/3/4/5.jpg", "jpg"},
                        {"tiles/3/4", "short"},
                        {"tiles/3/4/5/6.png", "long"},
                        {"tiles/-1/0/0.png", "negative"},
                        {"tiles/40/0/0.png", "zoom"},
                        {"tiles/3/4194304/0.png", "column"},
                        {"tiles/+3/4/7.png", "sign"},
                        {"tiles/3/4/7.png", ""}});
    EXPECT_EQ(await(service.importStore(path("names.qvmap"), record())), "N");
    // The .jpg entry for the same address comes later, so had it been accepted its bytes would
    // have replaced "plain".
    EXPECT_EQ(await(service.readTile(3, 4, 5, 0)), QByteArray("plain"));
    EXPECT_EQ(await(service.readTile(3, 4, 6, 0)), QByteArray("png"));
    EXPECT_EQ(await(service.readTile(3, 4, 7, 0)), QByteArray(""));
    EXPECT_EQ(await(service.tileCount("N")), 3);
    EXPECT_EQ(reported, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 0}}));
}

TEST_F(TileCacheArchiveTest, ImportWritesInBatchesOfFifty)
{
    map_test::writeZip(path("120.qvmap"), tileEntries(120));
    await(service.importStore(path("120.qvmap"), record()));
    // After flushes at 50 and 100 the remaining 20 bring the last report to 120. The total stays
    // at the manifest's 7, even though more tiles arrive.
    EXPECT_EQ(reported,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 7}, {100, 7}, {120, 7}}));
    reported.clear();
    map_test::writeZip(path("100.qvmap"), tileEntries(100));
    EXPECT_EQ(await(service.importStore(path("100.qvmap"), record())), "T (2)");
    // 100 divides evenly, yet a closing report follows the second flush, which is why 100 appears
    // twice.
    EXPECT_EQ(reported,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 7}, {100, 7}, {100, 7}}));
}

TEST_F(TileCacheArchiveTest, ManifestWithoutTilesGivesANameAndCreatesNoStore)
{
    map_test::writeZip(path("none.qvmap"),
                       {{"manifest.json", R"({"storeName":"Z","tileCount":null})"}});
    // The name is returned although no store was made for it, so a caller cannot take it as proof
    // that the store exists. A null tileCount is accepted like a missing one.
    EXPECT_EQ(await(service.importStore(path("none.qvmap"), record())), "Z");
    EXPECT_EQ(await(service.listStores()), QStringList());
}

struct HostileCase
{
    std::string name;
    std::vector<ZipEntry> entries;
    std::string error;
};

class HostileArchive : public TileCacheArchiveTest, public testing::WithParamInterface<HostileCase>
{};

TEST_P(HostileArchive, FailsAndLeavesOtherStoresUntouched)
{
    write("Keep", 3, 5);
    std::string error;
    const QStringList stores = storesAfterFailedImport(GetParam().entries, error);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(stores, QStringList{"Keep"});
    EXPECT_EQ(await(service.tileCount("Keep")), 5);
}

// 400 entries of 20000 zero bytes expand to 8000000 bytes but deflate to very little. Each lies
// far below the 4194304 limit for a tile, so what trips is the total over the archive, not any one
// entry.
std::vector<ZipEntry> manySmallEntries()
{
    std::vector<ZipEntry> entries{{"manifest.json", R"({"storeName":"R"})"}};
    for (int i = 0; i < 400; ++i)
        entries.push_back(
            {"tiles/9/" + std::to_string(i) + "/0.png", QByteArray(20000, '\0'), ZIP_CM_DEFLATE});
    return entries;
}

// Sizes are picked to pass a limit: 5 << 20 is 5242880, above 4194304 for a tile, and 2 << 20 is
// 2097152, above 1048576 for the manifest. The 64 << 20 zeros break the tile limit as well, but
// the ratio error is expected because such a run deflates to a tiny file. Source 8191 is the
// largest that fits a tile key, and 1e300 must get the same range message although no 64-bit
// integer can hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchive,
    testing::Values(
        HostileCase{"NoManifest",
                    {{"tiles/1/0/0.png", "x"}},
                    "Not a valid .qvmap file: missing manifest.json"},
        HostileCase{"ManifestInAFolder",
                    {{"data/manifest.json", R"({"storeName":"X"})"}},
                    "Not a valid .qvmap file: missing manifest.json"},
        HostileCase{"ManifestNotAnObject",
                    {{"manifest.json", "[1]"}},
                    "Not a valid .qvmap file: manifest.json is not a JSON object"},
        HostileCase{"NameMissing",
                    {{"manifest.json", R"({"tileCount":1})"}},
                    "Not a valid .qvmap file: \"storeName\" must be a text"},
        HostileCase{"FractionalCount",
                    {{"manifest.json", R"({"storeName":"X","tileCount":1.5})"}},
                    "Not a valid .qvmap file: \"tileCount\" must be an integer"},
        HostileCase{"SourceText",
                    {{"manifest.json", R"({"storeName":"X","tileSource":"1"})"}},
                    "Not a valid .qvmap file: \"tileSource\" must be a number"},
        HostileCase{"SourceNegative",
                    {{"manifest.json", R"({"storeName":"X","tileSource":-1})"}},
                    "Not a valid .qvmap file: \"tileSource\" must be between 0 and 8191"},
        HostileCase{"SourceAbove",
                    {{"manifest.json", R"({"storeName":"X","tileSource":8192})"}},
                    "Not a valid .qvmap file: \"tileSource\" must be between 0 and 8191"},
        HostileCase{"SourceHuge",
                    {{"manifest.json", R"({"storeName":"X","tileSource":1e300})"}},
                    "Not a valid .qvmap file: \"tileSource\" must be between 0 and 8191"},
        HostileCase{"TileAboveCap",
                    {{"manifest.json", R"({"storeName":"X"})"},
                     {"tiles/1/0/0.png", QByteArray(5 << 20, 'p')}},
                    "Not a valid .qvmap file: entry tiles/1/0/0.png is larger than 4194304 bytes"},
        HostileCase{"DeflatedFarAboveItsCap",
                    {{"manifest.json", R"({"storeName":"X"})"},
                     {"tiles/1/0/0.png", QByteArray(64 << 20, '\0'), ZIP_CM_DEFLATE}},
                    "Not a valid .qvmap file: its entries expand to more than 10 times the file's "
                    "size"},
        HostileCase{"ManifestAboveCap",
                    {{"manifest.json", QByteArray(2 << 20, ' ')}},
                    "Not a valid .qvmap file: entry manifest.json is larger than 1048576 bytes"},
        HostileCase{"ManySmallEntriesAboveTheRatio", manySmallEntries(),
                    "Not a valid .qvmap file: its entries expand to more than 10 times the file's "
                    "size"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST_F(TileCacheArchiveTest, NotAZipAndABadChecksumFail)
{
    QFile text(path("text.qvmap"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(200, 'x'));
    text.close();
    EXPECT_EQ(map_test::errorOf(service.importStore(path("text.qvmap"), record())),
              "Not a valid .qvmap file: not a ZIP archive");

    map_test::writeZip(path("crc.qvmap"), {{"manifest.json", R"({"storeName":"C"})"},
                                           {"tiles/2/1/1.png", "ABCDEFGHIJKLMNOP"}});
    QFile archive(path("crc.qvmap"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    // One letter changes and the length does not, so the ZIP offsets still hold and the checksum
    // alone is wrong. This relies on the entry being stored undeflated, with its text visible in
    // the file.
    bytes.replace("ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ");
    archive.seek(0);
    archive.write(bytes);
    archive.close();
    const std::string error = map_test::errorOf(service.importStore(path("crc.qvmap"), record()));
    EXPECT_TRUE(error.starts_with("Not a valid .qvmap file: unreadable entry tiles/2/1/1.png"))
        << error;
    EXPECT_EQ(map_test::errorOf(service.importStore(path("missing.qvmap"), record())).substr(0, 12),
              "Cannot open ");
}

TEST_F(TileCacheArchiveTest, FailureAfterFlushesRemovesTheStoreItMadeWithItsTiles)
{
    write("Keep", 3, 5);
    // 120 tiles (two flushes of 50 reach the database), one of them Keep's, then an entry
    // whose bytes no longer match its checksum.
    std::vector<ZipEntry> entries{{"manifest.json", R"({"storeName":"Half","tileCount":121})"},
                                  {"tiles/3/0/3.png", "shared"}};
    for (int i = 1; i < 120; ++i)
        entries.push_back({"tiles/4/" + std::to_string(i) + "/1.png", "png"});
    entries.push_back({"tiles/5/1/1.png", "ABCDEFGHIJKLMNOP"});
    map_test::writeZip(path("half.qvmap"), entries);
    map_test::replaceInFile(path("half.qvmap"), "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ");

    const std::string error = map_test::errorOf(service.importStore(path("half.qvmap"), record()));
    EXPECT_TRUE(error.starts_with("Not a valid .qvmap file: unreadable entry tiles/5/1/1.png"))
        << error;
    EXPECT_EQ(reported,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 121}, {100, 121}}));
    EXPECT_EQ(await(service.listStores()), QStringList{"Keep"});
    EXPECT_EQ(await(service.tileCount("Keep")), 5);
    map_test::Peek peek(support.path() + "/map_tiles_db/tiles.db");
    // Of the 100 flushed tiles, 99 were new and had to be deleted, while the shared one had to
    // stay for Keep.
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM cached_tiles"), 5);
    EXPECT_EQ(peek.number("SELECT COUNT(*) FROM tile_usages"), 5);
    // The shared tile was owned twice during the import and must drop back to 1; deleting the
    // ownership without lowering the count would leave 2.
    EXPECT_EQ(peek.number("SELECT reference_count FROM cached_tiles WHERE id = ?",
                          {qlonglong(*map::tileKey(0, 3, 0, 3))}),
              1);
    // The name is free again.
    map_test::writeZip(path("whole.qvmap"),
                       {{"manifest.json", R"({"storeName":"Half"})"}, {"tiles/4/1/1.png", "png"}});
    EXPECT_EQ(await(service.importStore(path("whole.qvmap"), record())), "Half");
}

TEST_F(TileCacheArchiveTest, BrowseAndPercentSignsInTheNameGetAStoreOfTheirOwn)
{
    write(map::kBrowseStoreName, 3, 2);
    // Pastes the name into the JSON unescaped, so it must not contain a quote or backslash.
    const auto import = [&](const std::string& name) {
        map_test::writeZip(
            path("named.qvmap"),
            {{"manifest.json", QByteArray::fromStdString(R"({"storeName":")" + name + R"("})")},
             {"tiles/4/1/1.png", "png"}});
        return await(service.importStore(path("named.qvmap"), record()));
    };
    EXPECT_EQ(import("browse"), "browse (2)");
    EXPECT_EQ(await(service.tileCount(map::kBrowseStoreName)), 2);
    // Had the name gone through QString::arg as a pattern, its own %1 would be replaced; the two
    // clashes below are where a number is added.
    EXPECT_EQ(import("Run %1 of %2"), "Run %1 of %2");
    EXPECT_EQ(import("Run %1 of %2"), "Run %1 of %2 (2)");
    EXPECT_EQ(import("Run %1 of %2"), "Run %1 of %2 (3)");

    // Without a browse store yet, the name is still taken.
    await(service.resetDatabase());
    EXPECT_EQ(import("browse"), "browse (2)");
    EXPECT_EQ(await(service.listStores()), QStringList{"browse (2)"});
}

TEST_F(TileCacheArchiveTest, ResetDuringAnImportStopsItsNextFlush)
{
    map_test::writeZip(path("120.qvmap"), tileEntries(120));
    bool resetDone = false;
    std::string error;
    auto importing = [&]() -> QCoro::Task<> {
        error = map_test::errorOf(service.importStore(path("120.qvmap"), [&](auto, auto) {
            if (!resetDone) {
                resetDone = true;
                // The reset completes inside the progress callback, between the first flush of 50
                // and the second, so the database is gone by the time the import wants to write
                // again.
                map_test::await(service.resetDatabase());
            }
        }));
        co_return;
    };
    await(importing());
    EXPECT_EQ(error, "The tile cache was reset during the import");
    // A second flush that went ahead would have created the store again in the new database.
    EXPECT_EQ(await(service.listStores()), QStringList());
}

} // namespace
