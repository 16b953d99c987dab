#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace setups {
namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray groupArchive()
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), QByteArray());
    archive.addFile(QStringLiteral("views.json"), "[]");
    archive.addFile(QStringLiteral("configs/S1.json"), R"({"s":1})");
    archive.addFile(QStringLiteral("configs/S2.json"), R"({"s":2})");
    archive.addFile(
        QStringLiteral("meta.json"),
        R"({"group":{"name":"Rack"},"members":[{"serialNumber":"S1"},{"serialNumber":"S2"},{"serialNumber":"S3"}],"version":2,"extra":true})");
    return encodeZip(archive);
}

QmsSetupMember memberOf(const char* serial, const char* model, const char* config)
{
    QmsSetupMember member;
    member.origin.serialNumber = QString::fromUtf8(serial);
    member.origin.model = QString::fromUtf8(model);
    member.configJson = QString::fromUtf8(config);
    return member;
}

class LocalSetups : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    testing::TempHome m_home;
    QTemporaryDir m_dir;
    QString m_folder = m_dir.path() + QStringLiteral("/setups");
};

TEST_F(LocalSetups, ListsOnlyExactCaseArchivesWithPlainNames)
{
    EXPECT_TRUE(QmsRepository::listLocalSetups(m_folder).isEmpty());
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/sub.qms")));
    for (const auto* name : {"a.qms", "b.QMS", "c.txt", "..qms", ".qms", "d.qms.qms"})
        writeFile(path(QString::fromUtf8(name)), "x");
    auto names = QmsRepository::listLocalSetups(m_folder);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("d.qms")}));
}

TEST_F(LocalSetups, WritesRenamesAndDeletes)
{
    const auto name = QStringLiteral("one");
    EXPECT_FALSE(QmsRepository::localSetupExists(name, m_folder));
    ASSERT_TRUE(QmsRepository::writeLocalQms(name, "first", m_folder));
    ASSERT_TRUE(QmsRepository::writeLocalQms(name, "second", m_folder));
    EXPECT_EQ(QmsRepository::readLocalQmsBytes(name, m_folder), QByteArray("second"));
    ASSERT_TRUE(QmsRepository::writeLocalQms(QStringLiteral("two"), "other", m_folder));

    // Renaming onto an existing setup replaces it.
    EXPECT_TRUE(QmsRepository::renameLocally(name, QStringLiteral("two"), m_folder));
    EXPECT_EQ(fileBytes(path(QStringLiteral("two.qms"))), QByteArray("second"));
    EXPECT_FALSE(QmsRepository::localSetupExists(name, m_folder));
    EXPECT_FALSE(QmsRepository::renameLocally(name, QStringLiteral("three"), m_folder));

    EXPECT_TRUE(QmsRepository::deleteLocally(QStringLiteral("two"), m_folder));
    EXPECT_TRUE(QmsRepository::deleteLocally(QStringLiteral("two"), m_folder));
    EXPECT_EQ(QmsRepository::readLocalQms(QStringLiteral("two"), m_folder), std::nullopt);
    try {
        QmsRepository::readLocalQmsBytes(QStringLiteral("two"), m_folder);
        ADD_FAILURE() << "no exception";
    } catch (const QmsParseException& error) {
        EXPECT_EQ(error.code(), QmsParseErrorCode::readError);
    }
}

TEST_F(LocalSetups, NamesThatAreNoPlainSegmentReachNoPath)
{
    ASSERT_TRUE(QmsRepository::writeLocalQms(QStringLiteral("keep"), "k", m_folder));
    writeFile(m_dir.path() + QStringLiteral("/outside.qms"), "o");
    for (const auto& name :
         {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QString(),
          QStringLiteral("../outside"), QStringLiteral("a\\b"), QStringLiteral("tab\there")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QmsRepository::writeLocalQms(name, "bad", m_folder));
        EXPECT_FALSE(QmsRepository::deleteLocally(name, m_folder));
        EXPECT_FALSE(QmsRepository::renameLocally(QStringLiteral("keep"), name, m_folder));
        EXPECT_FALSE(QmsRepository::localSetupExists(name, m_folder));
        EXPECT_EQ(QmsRepository::readLocalQms(name, m_folder), std::nullopt);
    }
    EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("keep.qms")});
    EXPECT_EQ(fileBytes(m_dir.path() + QStringLiteral("/outside.qms")), QByteArray("o"));
}

TEST_F(LocalSetups, MembersAreReplacedAppendedAndRemoved)
{
    const auto name = QStringLiteral("rack");
    ASSERT_TRUE(QmsRepository::writeLocalQms(name, groupArchive(), m_folder));
    const auto before = fileBytes(path(QStringLiteral("rack.qms")));
    EXPECT_FALSE(QmsRepository::removeLocalMember(name, QStringLiteral("S9"), m_folder));
    EXPECT_EQ(fileBytes(path(QStringLiteral("rack.qms"))), before);
    EXPECT_FALSE(QmsRepository::upsertLocalMember(name, QmsSetupMember{}, m_folder));

    ASSERT_TRUE(
        QmsRepository::upsertLocalMember(name, memberOf("S2", "M2", R"({"s":22})"), m_folder));
    ASSERT_TRUE(
        QmsRepository::upsertLocalMember(name, memberOf("S4", "M4", R"({"s":4})"), m_folder));
    auto archive = openQms(fileBytes(path(QStringLiteral("rack.qms"))));
    EXPECT_EQ(
        archive.find(QStringLiteral("meta.json"))->data,
        QByteArray(
            R"({"version":2,"group":{"name":"Rack"},"members":[{"serialNumber":"S1"},)"
            R"({"model":"M2","serialNumber":"S2"},{"model":"M4","serialNumber":"S4"}],"extra":true})"));
    EXPECT_EQ(archive.find(QStringLiteral("configs/S2.json"))->data, QByteArray(R"({"s":22})"));

    ASSERT_TRUE(QmsRepository::removeLocalMember(name, QStringLiteral("S1"), m_folder));
    archive = openQms(fileBytes(path(QStringLiteral("rack.qms"))));
    EXPECT_EQ(archive.find(QStringLiteral("configs/S1.json")), nullptr);
    const auto members = findQmsMembers(archive);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].origin.serialNumber, QStringLiteral("S2"));
}

// A group archive of member S1 whose meta.json nests `levels` deep, in a
// member beside the records (the records themselves need three levels).
QByteArray groupArchiveNesting(int levels)
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), QByteArray());
    archive.addFile(QStringLiteral("views.json"), "[]");
    archive.addFile(QStringLiteral("configs/S1.json"), R"({"s":1})");
    archive.addFile(
        QStringLiteral("meta.json"),
        R"({"version":1,"group":{"name":"Rack"},"members":[{"serialNumber":"S1"}],"x":)" +
            QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}");
    return encodeZip(archive);
}

TEST_F(LocalSetups, MetaNestedPastTheBoundIsNeitherReadNorRewritten)
{
    const int bound = kQmsMaxMetaNesting;
    const struct
    {
        int levels;
        bool readable;
    } cases[] = {{bound - 1, true}, {bound, true}, {bound + 1, false}, {200000, false}};
    const auto name = QStringLiteral("rack");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const auto bytes = groupArchiveNesting(c.levels);
        if (c.levels == 200000)
            EXPECT_LT(bytes.size(), 2048);
        ASSERT_TRUE(QmsRepository::writeLocalQms(name, bytes, m_folder));
        const auto archive = openQms(bytes);
        EXPECT_EQ(findQmsGroup(archive).has_value(), c.readable);
        EXPECT_EQ(findQmsMembers(archive).size(), c.readable ? 1u : 0u);

        // Saving a member's setup into the group setup, then taking it out.
        EXPECT_EQ(QmsRepository::upsertLocalMember(name, memberOf("S2", "M2", "{}"), m_folder),
                  c.readable);
        const auto after = fileBytes(path(QStringLiteral("rack.qms")));
        if (!c.readable) {
            EXPECT_EQ(after, bytes);
            EXPECT_FALSE(QmsRepository::removeLocalMember(name, QStringLiteral("S1"), m_folder));
            EXPECT_EQ(fileBytes(path(QStringLiteral("rack.qms"))), bytes);
            continue;
        }
        const auto rewritten = openQms(after);
        EXPECT_EQ(findQmsGroup(rewritten)->name, QStringLiteral("Rack"));
        ASSERT_EQ(findQmsMembers(rewritten).size(), 2u);
        // What meta.json held beside the members is carried over.
        EXPECT_EQ(readQmsMeta(rewritten)->at("x"), readQmsMeta(archive)->at("x"));
    }
}

TEST_F(LocalSetups, IconsAreReplacedAndRemoved)
{
    const auto name = QStringLiteral("i");
    ASSERT_TRUE(QmsRepository::writeLocalQms(name, groupArchive(), m_folder));
    ASSERT_TRUE(QmsRepository::setLocalIcon(name, QByteArray("icon"), m_folder));
    EXPECT_EQ(QCoro::waitFor(QmsRepository::readLocalSetupIcon(name, m_folder)),
              QByteArray("icon"));
    ASSERT_TRUE(QmsRepository::setLocalIcon(name, std::nullopt, m_folder));
    EXPECT_EQ(QCoro::waitFor(QmsRepository::readLocalSetupIcon(name, m_folder)), std::nullopt);
    EXPECT_FALSE(QmsRepository::setLocalIcon(QStringLiteral("none"), QByteArray("x"), m_folder));

    QStringList seen;
    QCoro::waitFor(QmsRepository::getLocalFirstThumbnailsStreaming(
        {name, QStringLiteral("none"), QStringLiteral("never")},
        [&](const QString& setup, std::optional<QByteArray> image, bool) {
            seen << setup + (image ? QStringLiteral(" image") : QStringLiteral(" none"));
        },
        m_folder, [&] { return seen.size() < 2; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("i none"), QStringLiteral("none none")}));
}

common::Json sameView(const common::Json& view)
{
    return view;
}

QByteArray viewsArchive(std::vector<std::pair<QString, QByteArray>> entries)
{
    QmsArchive archive;
    for (auto& [name, bytes] : entries)
        archive.addFile(name, std::move(bytes));
    return encodeZip(archive);
}

TEST_F(LocalSetups, ParsingReturnsThePicturesAndWritesNone)
{
    const auto bytes =
        viewsArchive({{QStringLiteral("config.json"), R"({"c":1})"},
                      {QStringLiteral("views.json"), R"([{"name":"A"},{"name":"B"}])"},
                      {QStringLiteral("thumbnails/1.png"), "one"},
                      {QStringLiteral("thumbnails/999.png"), "far"},
                      {QStringLiteral("thumbnails/-1.png"), "neg"},
                      {QStringLiteral("thumbnails/x.png"), "x"},
                      {QStringLiteral("thumbnails/0.png"), "zero"},
                      {QStringLiteral("icon.png"), "icon"},
                      {QStringLiteral("meta.json"), R"({"origin":{"serialNumber":"S1"}})"}});
    const auto parsed = parseQmsBytes(bytes, QStringLiteral("n"), sameView);
    EXPECT_EQ(parsed.setup.name, QStringLiteral("n"));
    EXPECT_EQ(parsed.setup.views.size(), 2u);
    EXPECT_EQ(parsed.setup.icon, QByteArray("icon"));
    EXPECT_EQ(parsed.setup.origin->serialNumber, QStringLiteral("S1"));
    const QmsViewPictures expected{{1, "one"}, {0, "zero"}};
    EXPECT_EQ(parsed.pictures, expected);
    EXPECT_FALSE(QDir(ViewThumbnailUtils::thumbnailsDirectory()).exists() &&
                 !QDir(ViewThumbnailUtils::thumbnailsDirectory()).isEmpty());
}

TEST_F(LocalSetups, ParsingRefusesIncompleteArchives)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QmsParseErrorCode code;
    };
    const auto throwing = [](const common::Json&) -> common::Json {
        throw std::runtime_error("bad view");
    };
    const std::vector<Row> rows{
        {"NoZip", "no zip", QmsParseErrorCode::readError},
        {"NoConfig", viewsArchive({{QStringLiteral("views.json"), "[]"}}),
         QmsParseErrorCode::invalidFile},
        {"NoViews", viewsArchive({{QStringLiteral("config.json"), "{}"}}),
         QmsParseErrorCode::invalidFile},
        {"BadConfig",
         viewsArchive(
             {{QStringLiteral("config.json"), "{x"}, {QStringLiteral("views.json"), "[]"}}),
         QmsParseErrorCode::invalidConfig},
        {"BadViews",
         viewsArchive({{QStringLiteral("config.json"), ""}, {QStringLiteral("views.json"), "{}"}}),
         QmsParseErrorCode::invalidViews},
        // A small archive whose views nest 10,000 split views.
        {"ViewsNestTooDeep",
         viewsArchive({{QStringLiteral("config.json"), "{}"},
                       {QStringLiteral("views.json"),
                        "[{\"areas\":[" +
                            QByteArray(R"({"data":{"type":"serializableMultiSplitView","areas":[)")
                                .repeated(10000) +
                            QByteArray("]}}").repeated(10000) + "]}]"}}),
         QmsParseErrorCode::invalidViews},
        {"ViewRebuildThrows",
         viewsArchive({{QStringLiteral("config.json"), " "},
                       {QStringLiteral("views.json"), R"([{"name":"A"}])"}}),
         QmsParseErrorCode::invalidViews},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            parseQmsBytes(row.bytes, QStringLiteral("n"), throwing);
            ADD_FAILURE() << "no exception";
        } catch (const QmsParseException& error) {
            EXPECT_EQ(error.code(), row.code);
        }
    }
    const auto blank =
        viewsArchive({{QStringLiteral("config.json"), ""}, {QStringLiteral("views.json"), "[]"}});
    EXPECT_TRUE(parseQmsBytes(blank, QStringLiteral("g"), throwing).setup.views.empty());
}

TEST(QmsRepositoryPending, AGroupSetupWaitsForTheGroupsPage)
{
    SftpRepository sftp(SftpRepositorySettings{});
    QmsRepository store(sftp);
    EXPECT_EQ(store.takePendingApply(false), std::nullopt);
    store.pendingApply = PendingApply{true, QStringLiteral("rack"), QStringLiteral("/r")};
    EXPECT_FALSE(store.takePendingApply(false));
    const auto taken = store.takePendingApply(true);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->name, QStringLiteral("rack"));
    EXPECT_EQ(taken->root, QStringLiteral("/r"));
    EXPECT_FALSE(store.pendingApply);
}

TEST(QmsRepositoryNames, OnlyPlainSegmentsAreSafe)
{
    for (const auto& name : {QStringLiteral("a"), QStringLiteral("my setup.v2"),
                             QStringLiteral("\u00e9t\u00e9"), QStringLiteral("...")})
        EXPECT_TRUE(isSafeSetupName(name)) << name.toStdString();
    for (const auto& name : {QString(), QStringLiteral("."), QStringLiteral(".."),
                             QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a\nb"),
                             QString(QChar::Null), QStringLiteral("a\u0085b")})
        EXPECT_FALSE(isSafeSetupName(name)) << name.toStdString();
}

} // namespace
} // namespace setups
