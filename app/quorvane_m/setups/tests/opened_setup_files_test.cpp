/*
 * Checks how a setup path reaches the app, from its own start arguments or from a second process.
 * A path enters OpenedSetupFiles through the constructor or a call on kOpenSetupChannel, and
 * leaves through takeLaunchPath or the opened signal. The last tests add the process boundary: a
 * client program writes to a socket, and SetupHandOverServer passes the path on over the same
 * messenger. Both ends must share one BinaryMessenger, and answers arrive through the event loop,
 * so the tests wait for them.
 */
#include "quorvane/platform/method_channel.h"
#include "quorvane/platform/setup_hand_over.h"
#include "quorvane_m/setups/opened_setup_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace setups {
namespace {

// One channel call and, in pending, the path takeLaunchPath must return after it.
struct ChannelCall
{
    const char* name;
    std::string method;
    platform::EncodableValue argument;
    std::optional<QString> pending;
};

// Calls the channel as the host runner does and checks the empty answer.
void callOpenSetup(platform::BinaryMessenger& messenger, const std::string& method,
                   const platform::EncodableValue& argument)
{
    std::optional<platform::MethodResponse> response;
    platform::MethodChannel(&messenger, kOpenSetupChannel)
        .invokeMethod(method, argument,
                      [&](const platform::MethodResponse& answer) { response = answer; });
    // A failed ASSERT leaves only this helper, so the calling test still runs its own checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 20000));
    const auto* success = std::get_if<platform::MethodSuccess>(&*response);
    ASSERT_TRUE(success);
    EXPECT_TRUE(success->value.isNull());
}

class OpenSetupChannel : public ::testing::TestWithParam<ChannelCall>
{};

// Nobody listens to opened here, so an accepted path replaces the waiting /a/first.qms. A refused
// call gets the same empty answer and leaves that path alone. The second take must find nothing,
// since taking a path clears it.
TEST_P(OpenSetupChannel, AnswersEmptyAndKeepsOnlySetupPaths)
{
    platform::BinaryMessenger messenger;
    OpenedSetupFiles files({QStringLiteral("--first"), QStringLiteral("/a/first.qms")}, &messenger);
    callOpenSetup(messenger, GetParam().method, GetParam().argument);
    EXPECT_EQ(files.takeLaunchPath(), GetParam().pending);
    EXPECT_EQ(files.takeLaunchPath(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OpenSetupChannel,
    ::testing::Values(
        ChannelCall{"Replaces", "openSetup", "/b/second.QMS", QStringLiteral("/b/second.QMS")},
        ChannelCall{"OtherMethod", "open", "/b/second.qms", QStringLiteral("/a/first.qms")},
        ChannelCall{"NotText", "openSetup", std::int32_t{7}, QStringLiteral("/a/first.qms")},
        ChannelCall{"NoSetup", "openSetup", "/b/notes.txt", QStringLiteral("/a/first.qms")},
        ChannelCall{"NoArgument", "openSetup", platform::EncodableValue(),
                    QStringLiteral("/a/first.qms")}),
    [](const auto& info) { return std::string(info.param.name); });

// The spy counts as a listener, so the later path goes out as a signal and does not replace the
// waiting one. Of the two setup arguments the first wins, and --verbose is skipped.
TEST(OpenedSetupFiles, TheFirstSetupArgumentWaitsAndListenersGetLaterOnes)
{
    platform::BinaryMessenger messenger;
    OpenedSetupFiles files({QStringLiteral("--verbose"), QStringLiteral("/x/Upper.QMS"),
                            QStringLiteral("/x/lower.qms")},
                           &messenger);
    QSignalSpy spy(&files, &OpenedSetupFiles::opened);
    callOpenSetup(messenger, "openSetup", "/y/later.qms");
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("/y/later.qms"));
    EXPECT_EQ(files.takeLaunchPath(), QStringLiteral("/x/Upper.QMS"));
    EXPECT_EQ(OpenedSetupFiles({}, nullptr).takeLaunchPath(), std::nullopt);
}

TEST(SetupNameOfPath, DropsOneSetupEndingInAnyCase)
{
    // Both slash kinds separate folders, and just one ending is dropped: a.qms.qms gives a.qms,
    // and ...qms gives two dots.
    const std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("/a/b.qms"), QStringLiteral("b")},
        {QStringLiteral("C:\\Setups\\Rack.QMS"), QStringLiteral("Rack")},
        {QStringLiteral("a.qms.qms"), QStringLiteral("a.qms")},
        {QStringLiteral("/a/...qms"), QStringLiteral("..")},
        {QStringLiteral("/a/plain"), QStringLiteral("plain")},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(setupNameOfPath(path), name) << path.toStdString();
}

QString clientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/setup_hand_over_client");
}

TEST(SetupHandOver, ASecondProcessHandsThePathToTheRunningApp)
{
    QTemporaryDir runtime;
    const auto socketPath = runtime.filePath(QStringLiteral("open-setup"));
    platform::BinaryMessenger messenger;
    OpenedSetupFiles files({}, &messenger);
    QSignalSpy opened(&files, &OpenedSetupFiles::opened);
    platform::SetupHandOverServer server(&messenger, socketPath);
    ASSERT_TRUE(server.isListening());
    QFileInfo socket(socketPath);
    // The socket must give group and others neither read nor write access.
    EXPECT_EQ(socket.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    QProcess second;
    second.start(clientPath(), {socketPath, runtime.filePath(QStringLiteral("Rack.QMS"))});
    ASSERT_TRUE(second.waitForStarted());
    // Waiting on the spy runs this thread's event loop, which waitForFinished does not do, so the
    // signal is awaited before the client's exit.
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_EQ(opened[0][0].toString(), runtime.filePath(QStringLiteral("Rack.QMS")));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
}

// Nothing listens at the socket path in the fresh folder, so the client reports 1 instead of the 0
// it gives after a hand-over.
TEST(SetupHandOver, WithoutARunningAppTheSecondStartGoesOn)
{
    QTemporaryDir runtime;
    QProcess second;
    second.start(clientPath(), {runtime.filePath(QStringLiteral("none")), QStringLiteral("a.qms")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(platform::setupPathArgument({QStringLiteral("-x"), QStringLiteral("b.QmS")}),
              QStringLiteral("b.QmS"));
    EXPECT_EQ(platform::setupPathArgument({QStringLiteral("-x")}), std::nullopt);
}

} // namespace
} // namespace setups
