/*
 * Checks the setup archive format from writing to reading, with small zips built in memory. Setups
 * go through encodeQms and are compared entry by entry with listZip, which sees order, method and
 * attributes, while rawZip builds the odd inputs that the readers must accept or refuse. The
 * readers work on the QmsArchive from openQms, so size and count limits apply before any entry is
 * interpreted. Missing optional parts come back as empty results, while broken views or bytes
 * raise QmsParseException with a code. The rebuild tests then change an opened archive and check
 * that untouched entries survive.
 */
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_encoder.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "temp_home.h"
#include "zip_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace setups {
namespace {

using testing::listZip;
using testing::RawEntry;
using testing::rawZip;

// Zip external attributes carry the Unix mode in their upper 16 bits, hence the shift; 0100000
// marks a regular file and 0644 is its permissions.
constexpr zip_uint32_t kRegular0644 = 0100644u << 16;

// Puts meta.json before the extra entries. There is no config.json or views.json, so tests using
// this also show that the meta readers do not need them.
QByteArray metaOf(const QByteArray& meta, std::vector<RawEntry> more = {})
{
    more.insert(more.begin(), RawEntry{"meta.json", meta});
    return rawZip(more);
}

// Turns an origin into JSON text, so that one comparison covers its fields, their order and which
// of them are absent.
QString originText(const std::optional<QmsOrigin>& origin)
{
    return origin ? QString::fromStdString(common::writeJson(origin->toJson()))
                  : QStringLiteral("none");
}

// A null serial leaves serialNumber unset, which is different from setting it to an empty text.
QmsOrigin member(const char* serial, const char* model)
{
    QmsOrigin origin;
    origin.model = QString::fromLatin1(model);
    if (serial)
        origin.serialNumber = QString::fromLatin1(serial);
    return origin;
}

// Four members yield two config entries: the one without a serial is dropped, and the two S1
// members share configs/S1.json, where the later config wins. The meta still lists both S1
// members, because their models differ.
TEST(QmsArchiveWriter, GroupSetupHasTheFormatsEntriesInOrder)
{
    testing::TempHome home;
    ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("control_layouts_1"), 0, "pic0");
    // Number 1 gets no picture although there are three views. The archive must keep the gap,
    // giving 0.png and 2.png, so that a number still points to its view.
    ViewThumbnailUtils::saveThumbnailBytes(QStringLiteral("control_layouts_1"), 2, "pic2");

    QuorvaneMSetup setup;
    setup.name = QStringLiteral("rack");
    setup.views = {common::parseJson(R"({"name":"A"})"), common::parseJson(R"({"name":"B"})"),
                   common::parseJson(R"({"name":"C"})")};
    setup.icon = QByteArray("icon-bytes");
    setup.group = QmsGroup{QStringLiteral("Rack"), QStringLiteral("G1")};
    QmsOrigin withSub = member("S2", "M2");
    withSub.subdevices =
        std::vector<QmsSubdevice>{{QStringLiteral("1"), QStringLiteral("AI8"), {}, {}, {}}};
    setup.members = {{member("S1", "M1"), QStringLiteral("{\"first\":1}")},
                     {member(nullptr, "lost"), QStringLiteral("{\"lost\":1}")},
                     {withSub, QStringLiteral("{\"b\":2}")},
                     {member("S1", "M1b"), QStringLiteral("{\"second\":1}")}};

    const auto bytes = encodeQms(setup, QStringLiteral("control_layouts_1"));
    const auto listing = listZip(bytes);

    std::vector<QString> names;
    for (const auto& entry : listing) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name.toStdString();
        EXPECT_EQ(entry.attributes, kRegular0644) << entry.name.toStdString();
    }
    const std::vector<QString> expected{
        QStringLiteral("config.json"),      QStringLiteral("views.json"),
        QStringLiteral("configs/S1.json"),  QStringLiteral("configs/S2.json"),
        QStringLiteral("meta.json"),        QStringLiteral("icon.png"),
        QStringLiteral("thumbnails/0.png"), QStringLiteral("thumbnails/2.png")};
    ASSERT_EQ(names, expected);
    // A group keeps its configurations under configs/, yet config.json is still written, with no
    // content.
    EXPECT_EQ(listing[0].data, QByteArray());
    EXPECT_EQ(listing[1].data, QByteArray(R"([{"name":"A"},{"name":"B"},{"name":"C"}])"));
    EXPECT_EQ(listing[2].data, QByteArray(R"({"second":1})"));
    EXPECT_EQ(listing[4].data,
              QByteArray(
                  R"({"version":1,"group":{"name":"Rack","serialNumber":"G1"},"members":[)"
                  R"({"model":"M1","serialNumber":"S1"},)"
                  R"({"model":"M2","serialNumber":"S2","subdevices":[{"slot":"1","model":"AI8"}]},)"
                  R"({"model":"M1b","serialNumber":"S1"}]})"));
    EXPECT_EQ(listing[5].data, QByteArray("icon-bytes"));
    EXPECT_EQ(listing[6].data, QByteArray("pic0"));

    // A second reader sees the same: Unix 0644 regular files, deflated.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("rack.qms")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), {file.fileName()});
    ASSERT_TRUE(zipinfo.waitForFinished(10000)) << "zipinfo (package unzip) is needed";
    ASSERT_EQ(zipinfo.exitCode(), 0);
    const auto lines = QString::fromUtf8(zipinfo.readAllStandardOutput()).split(QLatin1Char('\n'));
    int seen = 0;
    for (const auto& line : lines) {
        // Entry lines start with their file type: a dash, d or l. The other lines are zipinfo's
        // header and totals.
        if (!line.startsWith(QLatin1Char('-')) && !line.startsWith(QLatin1Char('d')) &&
            !line.startsWith(QLatin1Char('l')))
            continue;
        ++seen;
        EXPECT_TRUE(line.startsWith(QLatin1String("-rw-r--r--"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(" unx "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(" def"))) << line.toStdString();
    }
    // Without this count the loop would pass even if the filter matched no line at all.
    EXPECT_EQ(seen, 8);

    const auto archive = openQms(bytes);
    EXPECT_FALSE(findQmsOrigin(archive));
    ASSERT_TRUE(findQmsGroup(archive));
    EXPECT_EQ(findQmsGroup(archive)->name, QStringLiteral("Rack"));
    const auto members = findQmsMembers(archive);
    ASSERT_EQ(members.size(), 3u); // both S1 origins find the one entry
    EXPECT_EQ(members[0].configJson, QStringLiteral("{\"second\":1}"));
    EXPECT_EQ(members[1].origin, withSub);
    // The optional must hold a value here: an empty config.json is found and reads as empty text,
    // whereas a missing one gives no value.
    EXPECT_EQ(findQmsConfig(archive), QString());
    EXPECT_EQ(readQmsViewMaps(archive, QmsParseErrorCode::invalidViews).size(), 3u);
    EXPECT_EQ(extractSetupThumbnail(bytes).hasIcon, true);
}

// With no origin, group, icon or stored pictures only config.json and views.json remain, and no
// views are written as an empty list. The accented letter checks that the configuration is stored
// as UTF-8.
TEST(QmsArchiveWriter, PlainSetupHasNoMeta)
{
    testing::TempHome home;
    QuorvaneMSetup setup;
    setup.configJson = QStringLiteral("{\"a\":\"\u00e9\"}");
    const auto listing = listZip(encodeQms(setup, QStringLiteral("none")));
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].data, setup.configJson.toUtf8());
    EXPECT_EQ(listing[1].data, QByteArray("[]"));
}

// JSON has no way to write infinity, so encoding must throw instead of producing views that cannot
// be read back.
TEST(QmsArchiveWriter, InfiniteNumbersInViewsAreRefused)
{
    testing::TempHome home;
    QuorvaneMSetup setup;
    setup.views = {common::Json::object({{"min", std::numeric_limits<double>::infinity()}})};
    EXPECT_THROW(encodeQms(setup, QStringLiteral("k")), common::JsonError);
}

// One meta.json content and the origin expected from it.
struct OriginCase
{
    const char* name;
    QByteArray meta;
    const char* origin; // the read origin as compact JSON, or "none"
};

class QmsOriginReader : public ::testing::TestWithParam<OriginCase>
{};

// Unusable meta never throws here; it reads as no origin. Values of the wrong type are dropped,
// not converted: serialNumber 5 disappears while the model beside it stays. A subdevice list
// without a valid item still counts as an origin, with an empty list, unlike an origin whose texts
// are all blank.
TEST_P(QmsOriginReader, ReadsWhatTheMetaHolds)
{
    const auto archive = openQms(metaOf(GetParam().meta));
    EXPECT_EQ(originText(findQmsOrigin(archive)), QString::fromUtf8(GetParam().origin));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmsOriginReader,
    ::testing::Values(
        OriginCase{"NotJson", "{origin", "none"},
        OriginCase{"MetaIsAList", R"([{"origin":{"model":"M"}}])", "none"},
        OriginCase{"OriginIsText", R"({"origin":"M"})", "none"},
        OriginCase{"AllBlank", R"({"origin":{"model":"  ","serialNumber":"","deviceName":7}})",
                   "none"},
        OriginCase{"Trimmed", R"({"origin":{"model":" M1 ","serialNumber":5}})",
                   R"({"model":"M1"})"},
        OriginCase{"SubdevicesWithoutSlot",
                   R"({"origin":{"subdevices":[{"slot":" "},{"slot":" 1 ","model":"X"},3]}})",
                   R"({"subdevices":[{"slot":"1","model":"X"}]})"},
        OriginCase{"NoValidSubdevice", R"({"origin":{"subdevices":[1]}})", R"({"subdevices":[]})"},
        OriginCase{"Latin1Bytes", "{\"origin\":{\"deviceName\":\"Gr\xfc\xdf\"}}",
                   "{\"deviceName\":\"Gr\u00fc\u00df\"}"},
        OriginCase{"CutAtZero", QByteArray("{\"origin\":{\"model\":\"A\"}}\0trailing", 34),
                   R"({"model":"A"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only S1 has both a serial and an entry under configs/. S2 has no entry, the third has no serial
// and the fourth is no object, so each is skipped without an error. An empty entry is enough to
// count, and a members value that is not a list gives no members.
TEST(QmsReaders, MembersNeedASerialAndTheirEntry)
{
    const auto archive = openQms(metaOf(
        R"({"members":[{"serialNumber":"S1"},{"serialNumber":"S2"},{"model":"no serial"},"x"]})",
        {{"configs/S1.json", ""}}));
    const auto members = findQmsMembers(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].origin.serialNumber, QStringLiteral("S1"));
    EXPECT_EQ(members[0].configJson, QString());
    EXPECT_TRUE(findQmsMembers(openQms(metaOf(R"({"members":{}})"))).empty());
}

TEST(QmsReaders, ConfigIsFoundEvenWhenEmpty)
{
    EXPECT_EQ(findQmsConfig(openQms(rawZip({{"config.json", ""}}))), QString());
    EXPECT_FALSE(findQmsConfig(openQms(rawZip({{"views.json", "[]"}}))));
}

// A missing views.json gives invalidFile whatever code the caller passed, and has no cause. Bad
// content gives the caller's code and carries the underlying error: a list item that is no object,
// a top level that is no list, and a text cut short.
TEST(QmsReaders, ViewsFailWithTheirCode)
{
    try {
        readQmsViewMaps(openQms(rawZip({{"config.json", "{}"}})), QmsParseErrorCode::invalidViews);
        FAIL() << "no views.json must throw";
    } catch (const QmsParseException& error) {
        EXPECT_EQ(error.code(), QmsParseErrorCode::invalidFile);
        EXPECT_FALSE(error.cause());
    }
    for (const QByteArray& views : {QByteArray("[1]"), QByteArray("{}"), QByteArray("[{},")}) {
        try {
            readQmsViewMaps(openQms(rawZip({{"views.json", views}})),
                            QmsParseErrorCode::invalidConfig);
            FAIL() << views.toStdString();
        } catch (const QmsParseException& error) {
            EXPECT_EQ(error.code(), QmsParseErrorCode::invalidConfig);
            EXPECT_TRUE(error.cause());
        }
    }
}

// A views.json whose lists and objects nest `depth` levels.
QByteArray viewsNesting(int depth)
{
    // The outer list and the object make two levels, so 256 levels need 254 inner lists. Depths
    // below 2 cannot be built this way.
    return "[{\"a\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}]";
}

// The limit is inclusive: 256 levels are read, 257 are refused.
TEST(QmsReaders, ViewsNestedPastTheLimitAreRefused)
{
    const auto views = readQmsViewMaps(openQms(rawZip({{"views.json", viewsNesting(256)}})),
                                       QmsParseErrorCode::invalidViews);
    EXPECT_EQ(views.size(), 1u);
    // Brackets inside texts do not count.
    const QByteArray quoted = "[{\"a\":\"" + QByteArray(300, '[') + "\\\"\"}]";
    EXPECT_EQ(
        readQmsViewMaps(openQms(rawZip({{"views.json", quoted}})), QmsParseErrorCode::invalidViews)
            .size(),
        1u);
    for (const int depth : {257, 40000}) {
        try {
            readQmsViewMaps(openQms(rawZip({{"views.json", viewsNesting(depth)}})),
                            QmsParseErrorCode::invalidViews);
            ADD_FAILURE() << depth << " levels must be refused";
        } catch (const QmsParseException& error) {
            EXPECT_EQ(error.code(), QmsParseErrorCode::invalidViews);
            try {
                // The code is the same for any bad views, so only the cause's message proves that
                // the depth was the reason. rethrow_exception needs a cause that is not null.
                std::rethrow_exception(error.cause());
            } catch (const std::exception& cause) {
                EXPECT_STREQ(cause.what(), "views.json nests deeper than 256 levels");
            }
        }
    }
}

TEST(QmsReaders, ParseMessages)
{
    EXPECT_EQ(qmsParseMessage(QmsParseException(QmsParseErrorCode::invalidFile)),
              QStringLiteral("Invalid QMS file"));
    EXPECT_EQ(qmsParseMessage(QmsParseException(QmsParseErrorCode::readError)),
              QStringLiteral("Error reading QMS file"));
    EXPECT_EQ(qmsParseMessage(QmsParseException(QmsParseErrorCode::invalidConfig)),
              QStringLiteral("Setup file contains an invalid configuration (config.json)"));
    EXPECT_EQ(qmsParseMessage(QmsParseException(QmsParseErrorCode::invalidViews)),
              QStringLiteral("Setup file contains invalid views (views.json)"));
}

// Here the error comes from opening the zip, so it is a readError with a cause, not the
// invalidFile of a readable zip that lacks its views.
TEST(QmsOpen, BytesThatAreNoZipAreAReadError)
{
    try {
        openQms("definitely not a zip archive");
        FAIL();
    } catch (const QmsParseException& error) {
        EXPECT_EQ(error.code(), QmsParseErrorCode::readError);
        EXPECT_TRUE(error.cause());
    }
}

// QmsLimits holds the entry count, the bytes of one entry and the bytes of all entries, in that
// order. Each cap is tested with the others wide enough not to interfere.
TEST(QmsOpen, CapsHoldWhileInflating)
{
    const QByteArray zeros(2 << 20, '\0');
    const auto bomb = rawZip({{"icon.png", zeros}});
    // The 2 MiB of zeros pack to under 64 KiB, so the archive's own size gives no hint of the
    // inflated size.
    ASSERT_LT(bomb.size(), 64 << 10);
    // One entry may hold 1 MiB, so the 2 MiB icon is too large although the 8 MiB total would
    // allow it. The thumbnail reader reports the same refusal as no image instead of throwing.
    const QmsLimits small{100, 1 << 20, 8 << 20};
    EXPECT_THROW(openQms(bomb, small), QmsParseException);
    EXPECT_FALSE(extractSetupThumbnail(bomb, small).image);
    const auto two = rawZip({{"a", zeros}, {"b", zeros}});
    // Each 2 MiB entry fits its 4 MiB cap, but together they need 4 MiB and exceed a total of 3. A
    // total of exactly 4 MiB passes, so the cap is inclusive.
    EXPECT_THROW(openQms(two, QmsLimits{100, 4 << 20, 3 << 20}), QmsParseException);
    EXPECT_NO_THROW(openQms(two, QmsLimits{100, 4 << 20, 4 << 20}));

    std::vector<RawEntry> many;
    // Counting from 0 to 50 gives 51 entries, one more than the refused cap. They are empty, so
    // the byte caps of 1 never matter.
    for (int i = 0; i <= 50; ++i)
        many.push_back({QByteArray::number(i), {}});
    EXPECT_NO_THROW(openQms(rawZip(many), QmsLimits{51, 1, 1}));
    try {
        openQms(rawZip(many), QmsLimits{50, 1, 1});
        FAIL() << "more entries than the cap must fail";
    } catch (const QmsParseException& error) {
        EXPECT_EQ(error.code(), QmsParseErrorCode::readError);
    }
}

TEST(QmsThumbnail, PicksTheIconThenTheLowestNumber)
{
    EXPECT_EQ(extractSetupThumbnail(rawZip({{"thumbnails/10.png", "ten"},
                                            {"thumbnails/9.png", "nine"},
                                            {"thumbnails/x.png", "x"},
                                            {"thumbnails/8.jpg", "jpg"}}))
                  .image,
              QByteArray("nine"));
    const auto withIcon =
        extractSetupThumbnail(rawZip({{"thumbnails/0.png", "zero"}, {"icon.png", "icon"}}));
    EXPECT_TRUE(withIcon.hasIcon);
    EXPECT_EQ(withIcon.image, QByteArray("icon"));
    const auto none = extractSetupThumbnail(rawZip({{"config.json", "{}"}}));
    EXPECT_FALSE(none.hasIcon);
    EXPECT_FALSE(none.image);
    EXPECT_FALSE(extractSetupThumbnail("no zip").image);
}

// A replaced entry keeps its place, and a new name goes to the end. views.json is both removed and
// replaced: the removal comes first, so its new content is appended after the icon, in the order
// of the replacement list. Removing the absent thumbnail is no error.
TEST(QmsRebuild, ReplacesInPlaceAppendsAndRemoves)
{
    const auto source = rawZip({{"config.json", "{}", true},
                                {"meta.json", "{\"version\":1}"},
                                {"link", "target", false, S_IFLNK | 0777},
                                {"views.json", "[]", true, S_IFREG | 0755}});
    const auto archive = openQms(source);
    const auto rebuilt =
        rebuildQmsArchive(archive,
                          {{QStringLiteral("meta.json"), "{\"new\":1}"},
                           {QStringLiteral("icon.png"), "icon"},
                           {QStringLiteral("views.json"), "[{}]"}},
                          {QStringLiteral("views.json"), QStringLiteral("thumbnails/0.png")});
    const auto listing = listZip(rebuilt);
    ASSERT_EQ(listing.size(), 5u);
    EXPECT_EQ(listing[0].name, QStringLiteral("config.json"));
    // An untouched entry keeps its compression method, here stored, and is not deflated again.
    EXPECT_EQ(listing[0].method, ZIP_CM_STORE);
    EXPECT_EQ(listing[1].name, QStringLiteral("meta.json"));
    EXPECT_EQ(listing[1].data, QByteArray("{\"new\":1}"));
    EXPECT_EQ(listing[2].name, QStringLiteral("link"));
    // The link keeps its file type, but its permissions change from 0777 to 0644 like those of the
    // other entries.
    EXPECT_EQ(listing[2].attributes, (S_IFLNK | 0644u) << 16);
    EXPECT_EQ(listing[2].data, QByteArray("target"));
    EXPECT_EQ(listing[3].name, QStringLiteral("icon.png"));
    EXPECT_EQ(listing[4].name, QStringLiteral("views.json")); // removed and replaced: last
    EXPECT_EQ(listing[4].data, QByteArray("[{}]"));
    for (const auto& entry : listing) {
        if (entry.name != QStringLiteral("link")) {
            EXPECT_EQ(entry.attributes, kRegular0644) << entry.name.toStdString();
        }
    }
    const auto reopened = openQms(rebuilt);
    // Rebuilding must carry over the time of an untouched entry, not stamp it with the current
    // one.
    EXPECT_EQ(reopened.find(QStringLiteral("config.json"))->modified,
              archive.find(QStringLiteral("config.json"))->modified);
}

TEST(QmsRebuild, RemovingWhatIsMissingOnlyFixesPermissions)
{
    const auto source = rawZip({{"config.json", "{}"}, {"views.json", "[]"}});
    const auto listing =
        listZip(rebuildQmsArchive(openQms(source), {}, {QStringLiteral("icon.png")}));
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, QStringLiteral("config.json"));
    EXPECT_EQ(listing[1].attributes, kRegular0644);
}

// A zip without entries still has its end record, so the result must open and list nothing.
TEST(QmsRebuild, AnEmptyArchiveStaysAValidZip)
{
    const auto empty = rebuildQmsArchive(QmsArchive{}, {});
    EXPECT_TRUE(openQms(empty).empty());
}

// A blank serial argument counts as not given, so the device's own SN-dev is used, while a real
// argument wins over it. Texts are trimmed, and blank fields leave no key in the JSON.
TEST(QmsOriginFromDevice, FallsBackToTheDevicesOwnFields)
{
    QmsDeviceFields device{QStringLiteral(" M "), QStringLiteral("Dev"),
                           QStringLiteral(""),    QStringLiteral("SN-dev"),
                           QStringLiteral("  "),  QStringLiteral("10.0.0.2")};
    const auto origin = QmsOrigin::fromDevice(device, QStringLiteral(" "));
    EXPECT_EQ(
        originText(origin),
        QStringLiteral(
            R"({"model":"M","deviceName":"Dev","serialNumber":"SN-dev","connectionString":"10.0.0.2"})"));
    EXPECT_EQ(QmsOrigin::fromDevice(device, QStringLiteral("given")).serialNumber,
              QStringLiteral("given"));
}

} // namespace
} // namespace setups
