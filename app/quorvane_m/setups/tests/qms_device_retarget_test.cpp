/*
 * Checks that a setup saved for one device can be pointed at another by exchanging serial numbers
 * inside its archive. The source serial comes from the meta's origin if there is one, otherwise
 * from the configuration or from device paths in the views; the result is then verified. The
 * outcome is a variant: applied, not needed, mismatch or failed. retargetResultBytes gives the
 * bytes to go on with, which are the input again when nothing was applied. Most tests build their
 * input with archiveOf and read the result back with openQms or listZip.
 */
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_device_retarget.h"
#include "zip_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace setups {
namespace {

constexpr std::time_t kWritten = 1700000000;

// Global because qInstallMessageHandler takes a plain function pointer, so the handler lambda
// cannot capture anything.
QStringList g_debug;

// Collects Qt messages of every type in g_debug for as long as it lives, then puts the previous
// handler back. Keep one alive at a time: a second one would clear the lines of the first. It
// cannot be copied, since each copy would restore the handler again.
class CapturedDebug
{
public:
    CapturedDebug()
    {
        g_debug.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { g_debug << line; });
    }
    ~CapturedDebug() { qInstallMessageHandler(m_previous); }
    CapturedDebug(const CapturedDebug&) = delete;
    CapturedDebug& operator=(const CapturedDebug&) = delete;

private:
    QtMessageHandler m_previous;
};

struct Entry
{
    const char* name;
    QByteArray data;
    QmsCompression compression = QmsCompression::deflate;
};

// Builds a zip whose entries are 60 seconds apart, starting one minute after kWritten. Two
// archives with the same entry order get the same times, and a swapped or lost time shows up in a
// comparison.
QByteArray archiveOf(const std::vector<Entry>& entries)
{
    QmsArchive archive;
    std::time_t when = kWritten;
    for (const auto& entry : entries)
        archive.add(QmsEntry{QString::fromUtf8(entry.name), entry.data, QmsEntryKind::file,
                             entry.compression, when += 60});
    return encodeZip(archive);
}

QByteArray meta(const char* serial)
{
    return QByteArrayLiteral(R"({"version":1,"origin":{"model":"M8","serialNumber":")") + serial +
           QByteArrayLiteral(R"("}})");
}

// The name M8 equals the model that meta() writes, so by default the devices match and only the
// serial differs.
ConfigDeviceIdentity destination(const char* serial = "XY99")
{
    ConfigDeviceIdentity identity;
    identity.serialNumber = QString::fromUtf8(serial);
    identity.names = {QStringLiteral("M8")};
    return identity;
}

QString views(const char* body)
{
    return QString::fromUtf8(body);
}

// The source config.json is a JSON text that itself holds JSON; the result must be the plain inner
// object with its serial exchanged. Entries other than the configuration and views come through
// unchanged, including the stored icon and the meta, whose origin still names AB12.
TEST(RetargetQmsToDevice, MatchesItsGoldenTwinEntryByEntry)
{
    // The length is given because the data holds a zero byte, where a plain literal would be cut.
    const QByteArray icon("\x89PNG\r\n\x1a\n\x00\xff", 10);
    const auto source = archiveOf({
        {"config.json", R"("{\"serialNumber\":\"AB12\",\"s\":\"/AB12/ch\"}")"},
        {"views.json", R"([{"sig":"/Dev/Acme_AB12/ch0","sub":"/MOD1A/"}])"},
        {"meta.json", meta("AB12")},
        {"icon.png", icon, QmsCompression::store},
        {"thumbnails/0.png", "pic"},
    });
    const auto twin = archiveOf({
        {"config.json", R"({"serialNumber":"XY99","s":"/XY99/ch"})"},
        {"views.json", R"([{"sig":"/Dev/Acme_XY99/ch0","sub":"/MOD1A/"}])"},
        {"meta.json", meta("AB12")},
        {"icon.png", icon, QmsCompression::store},
        {"thumbnails/0.png", "pic"},
    });

    const auto result = retargetQmsToDevice(source, destination(), false);
    ASSERT_TRUE(std::holds_alternative<QmsRetargetApplied>(result));
    const auto& applied = std::get<QmsRetargetApplied>(result);
    EXPECT_EQ(applied.fromSerial, QStringLiteral("AB12"));
    EXPECT_EQ(applied.viewsJson, views(R"([{"sig":"/Dev/Acme_XY99/ch0","sub":"/MOD1A/"}])"));

    const auto got = testing::listZip(applied.bytes);
    const auto expected = testing::listZip(twin);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].data, expected[i].data);
        EXPECT_EQ(got[i].modified, expected[i].modified);
        EXPECT_EQ(got[i].method, expected[i].method);
        EXPECT_EQ(got[i].attributes, expected[i].attributes);
    }
}

// The origin says AB12 while the configuration says CD34. The origin decides, so only /AB12/
// becomes /XY99/, and even the serialNumber field keeps CD34.
TEST(RetargetQmsToDevice, TheOriginNamesTheSourceBeforeTheConfiguration)
{
    const auto bytes = archiveOf({
        {"config.json", R"({"serialNumber":"CD34","a":"/AB12/","b":"/CD34/"})"},
        {"views.json", "[]"},
        {"meta.json", meta("AB12")},
    });
    const auto result = retargetQmsToDevice(bytes, destination(), false);
    ASSERT_TRUE(std::holds_alternative<QmsRetargetApplied>(result));
    const auto archive = openQms(retargetResultBytes(result));
    EXPECT_EQ(archive.find(QStringLiteral("config.json"))->data,
              QByteArray(R"({"serialNumber":"CD34","a":"/XY99/","b":"/CD34/"})"));
    EXPECT_EQ(archive.find(QStringLiteral("views.json"))->data, QByteArray("[]"));
}

TEST(RetargetQmsToDevice, TakesTheSourceFromTheViewsWithoutOrigin)
{
    const CapturedDebug debug;
    // No path names a device, so there is nothing to exchange and the same bytes come back.
    const auto noDevice = archiveOf({{"config.json", "{}"}, {"views.json", R"([{"a":1}])"}});
    const auto noDeviceResult = retargetQmsToDevice(noDevice, destination(), false);
    ASSERT_TRUE(std::holds_alternative<QmsRetargetNotNeeded>(noDeviceResult));
    EXPECT_EQ(retargetResultBytes(noDeviceResult), noDevice);

    const auto two =
        archiveOf({{"config.json", "{}"},
                   {"views.json", R"(["Dev/Acme_AB12/x","Dev/Acme_CD34\\y","Dev/Acme_AB12\""])"}});
    EXPECT_TRUE(std::holds_alternative<QmsRetargetNotNeeded>(
        retargetQmsToDevice(two, destination(), false)));
    // The handler has been active since the first call, so a count of one also shows that the
    // archive without a device logged nothing.
    ASSERT_EQ(g_debug.size(), 1);
    EXPECT_EQ(
        g_debug[0],
        QStringLiteral("retarget: views name 2 devices ([Acme_AB12, Acme_CD34]) — left alone"));

    // A group setup: blank config.json, only the views are rewritten.
    const auto group = archiveOf({{"config.json", ""}, {"views.json", R"(["/Dev/Acme_AB12/ch"])"}});
    const auto groupResult = retargetQmsToDevice(group, destination(), false);
    ASSERT_TRUE(std::holds_alternative<QmsRetargetApplied>(groupResult));
    const auto archive = openQms(retargetResultBytes(groupResult));
    EXPECT_EQ(archive.find(QStringLiteral("config.json"))->data, QByteArray());
    EXPECT_EQ(archive.find(QStringLiteral("views.json"))->data,
              QByteArray(R"(["/Dev/Acme_XY99/ch"])"));
}

// Each refusal must return the input bytes unchanged, next to the reason. Only an archive that
// fails to open writes a debug line.
TEST(RetargetQmsToDevice, RefusesWhatItCannotVerify)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        ConfigRetargetFailure failure;
        bool debugLine;
    };
    // An end record alone is a complete zip with no entries. It opens, yet is still reported as
    // unreadableArchive, without a debug line.
    const QByteArray emptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    const std::vector<Row> rows{
        {"NoZip", "not a zip", ConfigRetargetFailure::unreadableArchive, true},
        {"EmptyZip", emptyZip, ConfigRetargetFailure::unreadableArchive, false},
        {"ConfigNotAnObject",
         archiveOf(
             {{"config.json", "/AB12/ x"}, {"views.json", "[]"}, {"meta.json", meta("AB12")}}),
         ConfigRetargetFailure::verificationFailed, false},
        {"ViewsKeepTheSerialInAWord",
         archiveOf({{"config.json", ""},
                    {"views.json", R"(["/Dev/Acme_AB12/","/AB12x/"])"},
                    {"meta.json", meta("AB12")}}),
         ConfigRetargetFailure::verificationFailed, false},
        {"AmbiguousSource", archiveOf({{"config.json", ""}, {"meta.json", meta("1234")}}),
         ConfigRetargetFailure::ambiguousSerial, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh capture for each row clears the lines of the row before.
        const CapturedDebug debug;
        const auto result = retargetQmsToDevice(row.bytes, destination(), false);
        ASSERT_TRUE(std::holds_alternative<QmsRetargetFailed>(result));
        EXPECT_EQ(std::get<QmsRetargetFailed>(result).failure, row.failure);
        EXPECT_EQ(retargetResultBytes(result), row.bytes);
        EXPECT_EQ(g_debug.size(), row.debugLine ? 1 : 0);
        if (row.debugLine) {
            EXPECT_TRUE(
                g_debug[0].startsWith(QStringLiteral("retargetQmsToDevice: unreadable archive: ")));
        }
    }
}

// Without a meta the source is known from the configuration: serial AB12, name M8. The destination
// is called Z1, so the call stops with a model mismatch and still hands out the views. Passing
// true as the last argument accepts the other model and applies the change.
TEST(RetargetQmsToDevice, AnotherModelWaitsForTheOperator)
{
    auto other = destination();
    other.names = {QStringLiteral("Z1")};
    const auto bytes = archiveOf(
        {{"config.json", R"({"serialNumber":"AB12","name":"M8"})"}, {"views.json", "[]"}});
    const auto result = retargetQmsToDevice(bytes, other, false);
    ASSERT_TRUE(std::holds_alternative<QmsRetargetMismatch>(result));
    EXPECT_EQ(std::get<QmsRetargetMismatch>(result).kind, DeviceMismatchKind::model);
    EXPECT_EQ(retargetResultViews(result), QStringLiteral("[]"));
    EXPECT_TRUE(
        std::holds_alternative<QmsRetargetApplied>(retargetQmsToDevice(bytes, other, true)));
}

// Works on the views text alone, without an archive. Both a slash and a backslash end a serial, so
// both paths change. Running it again on its own result finds XY99 already there and reports
// sameSerial, so repeating the call does no harm.
TEST(RetargetViewsToDevice, RepointsOnceThenFindsTheSameSerial)
{
    const auto text = views(R"([{"s":"/Dev/Acme_AB12/ch","t":"/Dev/Acme_AB12\\x"}])");
    const auto first = retargetViewsToDevice(text, destination());
    ASSERT_TRUE(std::holds_alternative<ConfigRetargetApplied>(first));
    EXPECT_EQ(retargetResultText(first),
              views(R"([{"s":"/Dev/Acme_XY99/ch","t":"/Dev/Acme_XY99\\x"}])"));
    const auto second = retargetViewsToDevice(retargetResultText(first), destination());
    ASSERT_TRUE(std::holds_alternative<ConfigRetargetNotNeeded>(second));
    EXPECT_EQ(std::get<ConfigRetargetNotNeeded>(second).skip, ConfigRetargetSkip::sameSerial);

    // A new serial that holds the old one is not a leftover.
    const auto longer =
        retargetViewsToDevice(views(R"(["/Dev/Acme_AB12/"])"), destination("AB12X"));
    EXPECT_EQ(retargetResultText(longer), views(R"(["/Dev/Acme_AB12X/"])"));
}

// An id is a name and a serial joined by one underscore and closed by a slash, a quote or a
// backslash. C_3 ends in a space, D_4_5 has two underscores and E-1 holds a hyphen, so all three
// are passed over. The second B_2 is dropped, and the order is that of first appearance, not
// sorted.
TEST(DeviceIdsInViews, FindsDistinctIdsInOrder)
{
    const auto ids = deviceIdsInViews(
        views(R"(Dev/B_2/ Dev/A_1" Dev/B_2\ Dev/C_3 Dev/D_4_5/ Dev/E-1_6/ Dev/F_7/)"));
    const std::vector<ViewsDeviceId> expected{{QStringLiteral("B"), QStringLiteral("2")},
                                              {QStringLiteral("A"), QStringLiteral("1")},
                                              {QStringLiteral("F"), QStringLiteral("7")}};
    EXPECT_EQ(ids, expected);
}

} // namespace
} // namespace setups
