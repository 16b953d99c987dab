/*
 * Checks how tile entry names are parsed and how an archive is opened and read, from memory and
 * from fixture files. The name cases call the parser directly. The reader tests open an archive,
 * look at its manifest and call next() until it gives nothing, or expect a FormatError. The
 * fixture cases need the QUORVANEM_TEST_DATA environment variable to name the folder that holds
 * their files.
 */
#include "quorvane/map/archive_reader.h"
#include "quorvane/map/map_errors.h"
#include "zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct NameCase
{
    // Becomes the test's name suffix, so it must be unique within the suite and hold only letters
    // and digits.
    std::string label;
    std::string name;
    std::optional<map::TileEntryName> parsed;
};

class TileEntryNames : public testing::TestWithParam<NameCase>
{};

TEST_P(TileEntryNames, ParseOnlyDecimalTileNames)
{
    EXPECT_EQ(map::parseTileEntryName(GetParam().name), GetParam().parsed);
}

// Leading zeros are accepted, so "03" and "3" name the same tile, while a sign, a blank or an
// empty part is refused. The overflow case has twenty digits, more than a signed 64-bit number can
// hold, and must be refused instead of wrapping round. Only one ".png" is taken off, which leaves
// "3.png" as a bad number in the last case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileEntryNames,
    testing::Values(NameCase{"Png", "tiles/12/2200/1343.png", map::TileEntryName{12, 2200, 1343}},
                    NameCase{"NoSuffix", "tiles/3/4/5", map::TileEntryName{3, 4, 5}},
                    NameCase{"LeadingZeros", "tiles/03/004/05.png", map::TileEntryName{3, 4, 5}},
                    NameCase{"Jpg", "tiles/3/4/5.jpg", std::nullopt},
                    NameCase{"TooShort", "tiles/3/4", std::nullopt},
                    NameCase{"TooLong", "tiles/3/4/5/6.png", std::nullopt},
                    NameCase{"OtherFolder", "images/3/4/5.png", std::nullopt},
                    NameCase{"Negative", "tiles/-1/0/0.png", std::nullopt},
                    NameCase{"Sign", "tiles/+1/0/0.png", std::nullopt},
                    NameCase{"Blank", "tiles/ 1/0/0.png", std::nullopt},
                    NameCase{"Empty", "tiles//0/0.png", std::nullopt},
                    NameCase{"Overflow", "tiles/99999999999999999999/0/0.png", std::nullopt},
                    NameCase{"SuffixInside", "tiles/1/2/3.png.png", std::nullopt}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

TEST(ArchiveReader, ReadsFromMemoryInArchiveOrderSkippingWhatFormsNoKey)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/a.qvmap";
    map_test::writeZip(
        path,
        {{"tiles/1/0/0.png", "first"},
         {"manifest.json", R"({"storeName":"M","tileCount":2,"tileSource":3.9})", ZIP_CM_DEFLATE},
         {"tiles/40/0/0.png", "zoom"},
         {"tiles/2/1/1.png", "second", ZIP_CM_DEFLATE}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The span only views `bytes`, which is declared before the reader and so outlives it.
    auto reader = map::ArchiveReader::openMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), bytes.size()));
    // The manifest is the second entry of the zip, yet it is available before the first next().
    EXPECT_EQ(reader.manifest().storeName, "M");
    EXPECT_EQ(reader.manifest().tileCount, 2);
    // The manifest says 3.9; the fraction is dropped.
    EXPECT_EQ(reader.manifest().tileSource, 3);
    auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, QByteArray("first"));
    auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ((std::array{second->z, second->x, second->y}),
              (std::array<std::int64_t, 3>{2, 1, 1}));
    EXPECT_EQ(second->bytes, QByteArray("second"));
    // Three tile entries went in and two came out: the one at zoom 40 was passed over without
    // ending the read.
    EXPECT_FALSE(reader.next());
}

TEST(ArchiveReader, TruncatedArchiveIsNotAZip)
{
    // The data starts with the signature of a zip entry but has no central directory. The length
    // of 16 counts the 15 characters and the closing NUL.
    const QByteArray bytes("PK\x03\x04 not really", 16);
    EXPECT_THROW(map::ArchiveReader::openMemory(std::span(
                     reinterpret_cast<const std::byte*>(bytes.constData()), bytes.size())),
                 map::FormatError);
}

} // namespace

namespace {

struct FixtureCase
{
    std::string file;
    int tiles;         // tiles read, when it opens
    std::string error; // when it does not
};

class ArchiveFixtures : public testing::TestWithParam<FixtureCase>
{};

TEST_P(ArchiveFixtures, ReadAsExpected)
{
    const auto& c = GetParam();
    // A failed ASSERT leaves the test body, so no path is built from an unset variable.
    ASSERT_TRUE(qEnvironmentVariableIsSet("QUORVANEM_TEST_DATA"))
        << "QUORVANEM_TEST_DATA must name the fixtures folder (ctest sets it)";
    const std::string path =
        qEnvironmentVariable("QUORVANEM_TEST_DATA").toStdString() + "/" + c.file;
    // One body serves both outcomes. A fixture that opens must have an empty `error`, so one that
    // was expected to fail cannot pass by opening. The reading loop is inside the try as well, so
    // a FormatError thrown by next() is compared in the same way.
    try {
        auto reader = map::ArchiveReader::openFile(path);
        int tiles = 0;
        while (reader.next())
            ++tiles;
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_EQ(c.error, "");
    } catch (const map::FormatError& error) {
        EXPECT_EQ(error.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveFixtures,
    testing::Values(
        FixtureCase{"valid.qvmap", 3, ""}, FixtureCase{"entry_names.qvmap", 1, ""},
        FixtureCase{"no_manifest.qvmap", 0, "Not a valid .qvmap file: missing manifest.json"},
        FixtureCase{"bad_source.qvmap", 0,
                    "Not a valid .qvmap file: \"tileSource\" must be between 0 and 8191"},
        FixtureCase{"bomb.qvmap", 0,
                    "Not a valid .qvmap file: its entries expand to more than 10 times "
                    "the file's size"}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        // Test names may not hold a dot and should not hold underscores: "no_manifest.qvmap"
        // becomes "nomanifest".
        std::string name = info.param.file.substr(0, info.param.file.find('.'));
        std::erase(name, '_');
        return name;
    });

} // namespace
