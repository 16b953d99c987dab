#include "quorvane/map/archive_reader.h"
#include "quorvane/map/map_errors.h"
#include "zip_fixture.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct NameCase
{
    std::string label;
    std::string name;
    std::optional<map::TileEntryName> parsed;
};

class TileEntryNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(TileEntryNames, ParseOnlyDecimalTileNames)
{
    EXPECT_EQ(map::parseTileEntryName(GetParam().name), GetParam().parsed);
}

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
    map_test::writeZip(path, {{"tiles/1/0/0.png", "first"},
                              {"manifest.json", R"({"storeName":"M","tileCount":2,"tileSource":3.9})",
                               ZIP_CM_DEFLATE},
                              {"tiles/40/0/0.png", "zoom"},
                              {"tiles/2/1/1.png", "second", ZIP_CM_DEFLATE}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto reader = map::ArchiveReader::openMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), bytes.size()));
    EXPECT_EQ(reader.manifest().storeName, "M");
    EXPECT_EQ(reader.manifest().tileCount, 2);
    EXPECT_EQ(reader.manifest().tileSource, 3);
    auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, QByteArray("first"));
    auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ((std::array{second->z, second->x, second->y}), (std::array<std::int64_t, 3>{2, 1, 1}));
    EXPECT_EQ(second->bytes, QByteArray("second"));
    EXPECT_FALSE(reader.next());
}

TEST(ArchiveReader, TruncatedArchiveIsNotAZip)
{
    const QByteArray bytes("PK\x03\x04 not really", 16);
    EXPECT_THROW(map::ArchiveReader::openMemory(
                     std::span(reinterpret_cast<const std::byte*>(bytes.constData()), bytes.size())),
                 map::FormatError);
}

} // namespace
