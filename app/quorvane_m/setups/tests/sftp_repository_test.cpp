#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/sftp_login_answer.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "sftp_server_fixture.h"
#include "tcp_relay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setups {
namespace {

using testing::failedWith;
using testing::generalMessage;
using testing::SftpServer;
using testing::valueOf;
using testing::wait;

TEST_F(SftpServer, BrowseListsSortedWithoutLinksAndMarksReadOnly)
{
    makeFile(QStringLiteral("b"), "b");
    makeFile(QStringLiteral("B"), "B");
    makeFile(QStringLiteral("a.txt"), "12345");
    makeFile(QStringLiteral("ro"), "r", 0444);
    makeDir(QStringLiteral("A"), 0755);
    makeDir(QStringLiteral("My Data %#\u00e9"), 0555);
    ASSERT_EQ(::symlink("a.txt", local(QStringLiteral("link")).toUtf8().constData()), 0);

    enter();
    EXPECT_EQ(m_repository->currentPath(), m_remote + QLatin1Char('/'));
    std::vector<QString> names;
    for (const auto& item : m_repository->items())
        names.push_back(sftpItemName(item));
    EXPECT_EQ(names,
              (std::vector<QString>{QStringLiteral(".."), QStringLiteral("A"), QStringLiteral("B"),
                                    QStringLiteral("My Data %#\u00e9"), QStringLiteral("a.txt"),
                                    QStringLiteral("b"), QStringLiteral("ro")}));
    const auto& items = m_repository->items();
    EXPECT_FALSE(std::get<SftpFolder>(items[1]).readOnly);
    EXPECT_TRUE(std::get<SftpFolder>(items[3]).readOnly);
    EXPECT_EQ(std::get<SftpFFile>(items[4]).size, 5);
    EXPECT_TRUE(std::get<SftpFFile>(items[4]).modified.has_value());
    EXPECT_FALSE(std::get<SftpFFile>(items[4]).readOnly);
    EXPECT_TRUE(std::get<SftpFFile>(items[6]).readOnly);

    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("My Data %#\u00e9"), false))));
    EXPECT_EQ(m_repository->currentPath(), m_remote + QStringLiteral("/My Data %#\u00e9/"));
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral(".."), false))));
    EXPECT_EQ(m_repository->currentPath(), m_remote + QLatin1Char('/'));
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
    for (const auto& item : m_repository->items()) {
        EXPECT_NE(sftpItemName(item), QStringLiteral("."));
        EXPECT_NE(sftpItemName(item), QStringLiteral(".."));
    }
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral(".."), false))));
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
    EXPECT_TRUE(failedWith<SftpNoSuchFileException>(
        wait(m_repository->browse(QStringLiteral("nowhere"), false))));
    EXPECT_TRUE(m_repository->items().empty());
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/nowhere/"));
}

TEST_F(SftpServer, ALateListingLeavesItemsAlone)
{
    makeFile(QStringLiteral("x"), "x");
    m_repository->resetPath();
    auto held = m_repository->browse(m_remote.mid(1), false);
    m_repository->reset();
    const auto result = wait(std::move(held));
    EXPECT_TRUE(isSuccess(result));
    EXPECT_TRUE(m_repository->items().empty());
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
}

TEST_F(SftpServer, FailuresMapToTheirKinds)
{
    SftpRepository wrong(settings(),
                         SftpDefaultLogin{m_user, QStringLiteral("wrong-password-xyz")});
    wrong.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpAuthException>(wait(wrong.browse(QStringLiteral("/"), false))));

    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int freePort = ntohs(address.sin_port);
    auto closedSettings = settings();
    closedSettings.port = freePort;
    SftpRepository closed(closedSettings, SftpDefaultLogin{m_user, m_password});
    closed.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpSocketException>(wait(closed.browse(QStringLiteral("/"), false))));

    // The same socket listening but never greeting: a dead device.
    ASSERT_EQ(::listen(probe, 4), 0);
    auto silentSettings = closedSettings;
    silentSettings.timeout = std::chrono::milliseconds(300);
    SftpRepository silent(silentSettings, SftpDefaultLogin{m_user, m_password});
    silent.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpSocketException>(wait(silent.download(QStringLiteral("x")))));
    ::close(probe);
}

TEST_F(SftpServer, AChangedHostKeyIsRefusedUntilForgotten)
{
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
    const auto file = settings().knownHostsFile;
    QFile pinned(file);
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    const auto line = QString::fromUtf8(pinned.readAll()).trimmed();
    pinned.close();
    const auto parts = line.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], m_host);
    EXPECT_EQ(parts[1], QString::number(m_port));

    ASSERT_TRUE(pinned.open(QIODevice::WriteOnly));
    pinned.write(
        QStringLiteral("%1 %2 ssh-ed25519 "
                       "AAAAC3NzaC1lZDI1NTE5AAAAIPoBVPN8kKSdBKRp0Ji2LZLy5xAHbmz8nBpShLEa0YUL\n")
            .arg(m_host)
            .arg(m_port)
            .toUtf8());
    pinned.close();
    const auto refused = wait(m_repository->browse(QStringLiteral("/"), false));
    ASSERT_FALSE(isSuccess(refused));
    const auto message = generalMessage(refused);
    EXPECT_TRUE(message.contains(m_host)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(m_port))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("SHA256:"))) << message.toStdString();

    EXPECT_TRUE(m_repository->forgetHostKey(m_host));
    EXPECT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
}

TEST_F(SftpServer, UploadReplacesTheWholeFile)
{
    makeFile(QStringLiteral("setup.qms"), QByteArray(1000, 'o'));
    enter();
    ASSERT_TRUE(valueOf(wait(m_repository->upload(QStringLiteral("setup.qms"), "new"))));
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), QByteArray("new"));
    EXPECT_EQ(modeOf(QStringLiteral("setup.qms")), 0666u);
    EXPECT_EQ(QDir(local(QString())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("setup.qms")});
    ASSERT_TRUE(valueOf(wait(m_repository->upload(QStringLiteral("fresh.json"), "{}"))));
    EXPECT_EQ(readLocal(QStringLiteral("fresh.json")), QByteArray("{}"));
}

TEST_F(SftpServer, AnUploadCutMidwayLeavesTheOldFile)
{
    const QByteArray old(1000, 'o');
    makeFile(QStringLiteral("setup.qms"), old);
    // The relay sits on a third loopback address at the server's port.
    testing::TcpRelay relay("127.0.0.3", m_port, m_port, 1 << 20);
    ASSERT_TRUE(relay.ok()) << "cannot listen on 127.0.0.3";
    m_repository->connectTo(QStringLiteral("127.0.0.3"));
    // Twice: the relay serves one connection at a time, so a socket left open
    // by the first would stall the second.
    enter();
    enter();
    QByteArray large(4 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    const auto result = wait(m_repository->upload(QStringLiteral("setup.qms"), large));
    EXPECT_TRUE(relay.cut());
    EXPECT_FALSE(isSuccess(result));
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), old);
}

TEST_F(SftpServer, AFolderWithoutWriteRightsTakesOnlyRewrites)
{
    makeDir(QStringLiteral("locked"), 0755);
    makeFile(QStringLiteral("locked/old.json"), "old", 0666);
    own(local(QStringLiteral("locked")), 0555);
    enter();
    ASSERT_TRUE(
        valueOf(wait(m_repository->upload(QStringLiteral("locked/old.json"), "rewritten"))));
    EXPECT_EQ(readLocal(QStringLiteral("locked/old.json")), QByteArray("rewritten"));
    const auto refused = wait(m_repository->upload(QStringLiteral("locked/new.json"), "x"));
    ASSERT_TRUE(failedWith<SftpPermissionException>(refused));
    EXPECT_EQ(std::get<SftpPermissionException>(std::get<SftpFailure>(refused).exception).path,
              m_remote + QStringLiteral("/locked/new.json"));
    const auto folder = wait(m_repository->createFolder(QStringLiteral("locked/sub")));
    ASSERT_TRUE(failedWith<SftpPermissionException>(folder));
    own(local(QStringLiteral("locked")), 0755);
}

TEST_F(SftpServer, DownloadsFilesAndFoldersAsZip)
{
    makeFile(QStringLiteral("a.txt"), "alpha");
    makeDir(QStringLiteral("tree/sub"));
    makeDir(QStringLiteral("tree/empty"));
    makeFile(QStringLiteral("tree/a.txt"), "a");
    makeFile(QStringLiteral("tree/sub/b.txt"), "b");
    ASSERT_EQ(::symlink("/etc/passwd", local(QStringLiteral("tree/link")).toUtf8().constData()), 0);
    makeDir(QStringLiteral("void"));
    enter();

    EXPECT_EQ(valueOf(wait(m_repository->download(QStringLiteral("a.txt")))), QByteArray("alpha"));
    const auto zip = openQms(valueOf(wait(m_repository->download(QStringLiteral("tree")))));
    std::vector<QString> names;
    for (const auto& entry : zip.entries())
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}));
    EXPECT_EQ(zip.find(QStringLiteral("sub/b.txt"))->data, QByteArray("b"));
    EXPECT_TRUE(openQms(valueOf(wait(m_repository->download(QStringLiteral("void"))))).empty());
    EXPECT_TRUE(
        failedWith<SftpNoSuchFileException>(wait(m_repository->download(QStringLiteral("none")))));

    auto capped = settings();
    capped.maxFolderZipBytes = 1;
    SftpRepository small(capped, SftpDefaultLogin{m_user, m_password});
    small.connectTo(m_host);
    const auto over = wait(small.downloadAt(small.snapshot(), m_remote + QStringLiteral("/tree")));
    EXPECT_TRUE(generalMessage(over).contains(QLatin1String("more than")))
        << generalMessage(over).toStdString();
}

TEST_F(SftpServer, DeletesAndRefusesDotNames)
{
    makeDir(QStringLiteral("gone/deeper"));
    makeFile(QStringLiteral("gone/deeper/f"), "f");
    makeFile(QStringLiteral("file"), "f");
    enter();
    for (const auto& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("gone/..")}) {
        EXPECT_FALSE(isSuccess(wait(m_repository->deleteFolder(name)))) << name.toStdString();
        EXPECT_FALSE(isSuccess(wait(m_repository->deleteFile(name)))) << name.toStdString();
        EXPECT_FALSE(isSuccess(wait(m_repository->setDirPermissions(name)))) << name.toStdString();
    }
    EXPECT_FALSE(isSuccess(wait(
        m_repository->deleteFile(QStringLiteral("file") + QChar::Null + QStringLiteral("x")))));
    EXPECT_TRUE(QFileInfo::exists(local(QStringLiteral("file"))));
    EXPECT_TRUE(valueOf(wait(m_repository->deleteFile(QStringLiteral("file")))));
    EXPECT_TRUE(valueOf(wait(m_repository->setDirPermissions(QStringLiteral("gone")))));
    EXPECT_EQ(modeOf(QStringLiteral("gone")), 0777u);
    EXPECT_TRUE(valueOf(wait(m_repository->deleteFolder(QStringLiteral("gone")))));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("gone"))));
    EXPECT_TRUE(failedWith<SftpNoSuchFileException>(
        wait(m_repository->deleteFile(QStringLiteral("file")))));
    EXPECT_TRUE(failedWith<SftpGeneralException>(
        wait(m_repository->setDirPermissions(QStringLiteral("file")))));
}

TEST_F(SftpServer, BatchReadsEachFileAndGoesOnPastMissingOnes)
{
    makeFile(QStringLiteral("one"), "1");
    makeFile(QStringLiteral("two"), "2");
    std::vector<std::pair<QString, QByteArray>> seen;
    int missing = 0;
    auto onFile = [&](QString path, SftpResult<QByteArray> result) -> QCoro::Task<void> {
        if (isSuccess(result))
            seen.emplace_back(path, std::get<SftpSuccess<QByteArray>>(result).value);
        else if (failedWith<SftpNoSuchFileException>(result))
            ++missing;
        co_return;
    };
    const std::vector<QString> paths{local(QString()).mid(m_root.size()) + QStringLiteral("/one"),
                                     m_remote + QStringLiteral("/none"),
                                     m_remote + QStringLiteral("/two")};
    EXPECT_TRUE(
        valueOf(wait(m_repository->downloadFilesBatch(paths, onFile, [] { return true; }))));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second, QByteArray("2"));
    EXPECT_EQ(missing, 1);

    seen.clear();
    EXPECT_TRUE(
        valueOf(wait(m_repository->downloadFilesBatch(paths, onFile, [] { return false; }))));
    EXPECT_TRUE(valueOf(wait(m_repository->downloadFilesBatch({}, onFile, [] { return true; }))));
    EXPECT_TRUE(seen.empty());

    SftpRepository empty(settings(), SftpDefaultLogin{m_user, m_password});
    const auto unset = wait(empty.downloadFilesBatch(paths, onFile, [] { return true; }));
    EXPECT_EQ(generalMessage(unset), QStringLiteral("SFTP credentials not set"));
}

QStringList g_log;

TEST_F(SftpServer, NoLogLineOrErrorHoldsThePassword)
{
    g_log.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; });
    const QString secret = QStringLiteral("s3cret-typed-password");
    SftpRepository typed(settings(), SftpDefaultLogin{m_user, m_password});
    applySftpLoginAnswer(
        typed, m_host,
        SftpLoginAnswer::typed(QStringLiteral("  ") + m_user + QStringLiteral(" "), secret));
    EXPECT_EQ(typed.username(), m_user);
    const auto denied = wait(typed.browse(QStringLiteral("/"), false));
    const auto general = wait(typed.setDirPermissions(QStringLiteral("x")));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(failedWith<SftpAuthException>(denied));
    EXPECT_FALSE(generalMessage(general).contains(secret));
    for (const auto& line : g_log)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    EXPECT_FALSE(SftpLoginAnswer::typed(m_user, secret).toString().contains(secret));
}

TEST(SftpRepositorySettings, ConnectSignInAndReset)
{
    SftpRepositorySettings settings;
    settings.port = 22;
    SftpRepository repository(settings,
                              SftpDefaultLogin{QStringLiteral("dflt"), QStringLiteral("dflt")});
    EXPECT_EQ(repository.port(), -1);
    EXPECT_FALSE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(repository.connectTo(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(repository.connectTo(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(repository.connectTo(QStringLiteral("10.0.0.1"), true));
    EXPECT_TRUE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(repository.port(), 22);

    repository.signIn(QStringLiteral("10.0.0.1"), QStringLiteral("pw"), QStringLiteral("typed"));
    EXPECT_EQ(repository.username(), QStringLiteral("typed"));
    repository.reset();
    EXPECT_FALSE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(repository.port(), -1);
    repository.connectTo(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(repository.username(), QStringLiteral("typed"));
    repository.signOut();
    repository.connectTo(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(repository.username(), QStringLiteral("dflt"));

    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"),
                         SftpLoginAnswer::typed(QStringLiteral(" op "), QStringLiteral(" ")));
    EXPECT_EQ(repository.username(), QStringLiteral("op"));
    EXPECT_EQ(repository.host(), QStringLiteral("10.0.0.2"));
    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"), std::nullopt);
    EXPECT_EQ(repository.username(), QStringLiteral("op"));
    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"), SftpLoginAnswer::defaultUser());
    EXPECT_EQ(repository.username(), QStringLiteral("dflt"));
    EXPECT_FALSE(repository.credentials());
    EXPECT_TRUE(SftpLoginAnswer::defaultUser().password.isEmpty());
}

struct DotCase
{
    const char* name;
    const char* path;
    const char* expected;
};

class SftpDotSegments : public ::testing::TestWithParam<DotCase>
{};

TEST_P(SftpDotSegments, AreRemovedWithoutEncoding)
{
    EXPECT_EQ(SftpRepository::removeDotSegments(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SftpDotSegments,
    ::testing::Values(DotCase{"Parent", "/a/b/../", "/a/"}, DotCase{"AboveRoot", "/../", "/"},
                      DotCase{"Dot", "/a/./b/", "/a/b/"}, DotCase{"Root", "/", "/"},
                      DotCase{"Names", "/My Data/%41#\u00e9/", "/My Data/%41#\u00e9/"},
                      DotCase{"TrailingDots", "/a/b/..", "/a/"},
                      DotCase{"ManyUp", "/a/../../b/", "/b/"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace setups
