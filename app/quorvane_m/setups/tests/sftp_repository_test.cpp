/*
 * Runs SftpRepository against an SFTP server whose files the tests also reach through local paths.
 * A test lays out files on disk, runs a repository coroutine to its end with wait, and then checks
 * both the returned result and what is left on disk. Some tests put a TcpRelay at another loopback
 * address on the server's port, so that the connection can be cut or stalled after a chosen number
 * of bytes. The cases on sign-in state and on dot segments near the end work without the server
 * fixture.
 */
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/sftp_login_answer.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "sftp_server_fixture.h"
#include "tcp_relay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <qcoro/qcorotask.h>
#include <sys/ioctl.h>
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
    // The pair "b" and "B" fixes the order as case-sensitive: capitals sort before small letters,
    // so "B" comes before "a.txt". Folders are not grouped first either, since the file "B" stands
    // between the folders "A" and "My Data".
    makeFile(QStringLiteral("b"), "b");
    makeFile(QStringLiteral("B"), "B");
    makeFile(QStringLiteral("a.txt"), "12345");
    makeFile(QStringLiteral("ro"), "r", 0444);
    makeDir(QStringLiteral("A"), 0755);
    makeDir(QStringLiteral("My Data %#\u00e9"), 0555);
    // The link points at a file that exists, so its absence from the listing cannot be put down to
    // a broken target.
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
    // The indexes follow the sorted names just checked: 0 is "..", 1 is "A", 3 is "My Data", 4 is
    // "a.txt" and 6 is "ro". std::get throws if an entry has the other type, so these lines also
    // check folder against file.
    const auto& items = m_repository->items();
    EXPECT_FALSE(std::get<SftpFolder>(items[1]).readOnly);
    EXPECT_TRUE(std::get<SftpFolder>(items[3]).readOnly);
    EXPECT_EQ(std::get<SftpFFile>(items[4]).size, 5);
    EXPECT_TRUE(std::get<SftpFFile>(items[4]).modified.has_value());
    EXPECT_FALSE(std::get<SftpFFile>(items[4]).readOnly);
    EXPECT_TRUE(std::get<SftpFFile>(items[6]).readOnly);

    // The space, the percent sign, the hash and the accented letter must reach the server as they
    // are. A path handled as a URL would change them or end at the hash.
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("My Data %#\u00e9"), false))));
    EXPECT_EQ(m_repository->currentPath(), m_remote + QStringLiteral("/My Data %#\u00e9/"));
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral(".."), false))));
    EXPECT_EQ(m_repository->currentPath(), m_remote + QLatin1Char('/'));
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
    // The root has no parent, so its listing must not offer "..", unlike the listing of the test
    // folder above.
    for (const auto& item : m_repository->items()) {
        EXPECT_NE(sftpItemName(item), QStringLiteral("."));
        EXPECT_NE(sftpItemName(item), QStringLiteral(".."));
    }
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral(".."), false))));
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
    EXPECT_TRUE(failedWith<SftpNoSuchFileException>(
        wait(m_repository->browse(QStringLiteral("nowhere"), false))));
    // A failed browse still moves the path and empties the items, so no entries of the previous
    // folder remain under the new path.
    EXPECT_TRUE(m_repository->items().empty());
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/nowhere/"));
}

TEST_F(SftpServer, ALateListingLeavesItemsAlone)
{
    makeFile(QStringLiteral("x"), "x");
    // mid(1) takes off the leading slash, so the folder is named relative to the path that
    // resetPath leaves.
    m_repository->resetPath();
    auto held = m_repository->browse(m_remote.mid(1), false);
    // The reset comes while the browse is still held and not yet waited for. Its caller gets a
    // success, but the late result must not write its items or path into the state that was reset
    // in between.
    m_repository->reset();
    const auto result = wait(std::move(held));
    EXPECT_TRUE(isSuccess(result));
    EXPECT_TRUE(m_repository->items().empty());
    EXPECT_EQ(m_repository->currentPath(), QStringLiteral("/"));
}

TEST_F(SftpServer, FailuresMapToTheirKinds)
{
    // These repositories are built separately from the fixture's own, so the bad logins and ports
    // stay out of m_repository.
    SftpRepository wrong(settings(),
                         SftpDefaultLogin{m_user, QStringLiteral("wrong-password-xyz")});
    wrong.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpAuthException>(wait(wrong.browse(QStringLiteral("/"), false))));
    // An empty user name is a login the device will not take, not a broken connection.
    SftpRepository nobody(settings(), SftpDefaultLogin{QString(), QString()});
    nobody.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpAuthException>(wait(nobody.browse(QStringLiteral("/"), false))));

    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the initialisation, so bind lets the system choose a free one. The
    // socket is bound but not yet listening, which keeps the port taken while connections to it
    // are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    // Reads back the port the system chose. It comes in network byte order, hence the ntohs below.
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
    // The system completes the TCP handshake for a listening socket even if nobody calls accept,
    // so the connect itself succeeds. Only the timeout can end the wait for a greeting, and 300 ms
    // keeps the test short.
    silentSettings.timeout = std::chrono::milliseconds(300);
    SftpRepository silent(silentSettings, SftpDefaultLogin{m_user, m_password});
    silent.connectTo(m_host);
    EXPECT_TRUE(failedWith<SftpSocketException>(wait(silent.download(QStringLiteral("x")))));
    ::close(probe);
}

TEST_F(SftpServer, AChangedHostKeyIsRefusedUntilForgotten)
{
    // The first connection meets an unknown host and pins its key in the known hosts file, which
    // the next lines read.
    ASSERT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
    const auto file = settings().knownHostsFile;
    QFile pinned(file);
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    const auto line = QString::fromUtf8(pinned.readAll()).trimmed();
    pinned.close();
    const auto parts = line.split(QLatin1Char(' '));
    // A pinned line has four fields parted by single spaces, starting with the host and the port.
    // The port belongs to the entry, so a key is looked at for one host and port together.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], m_host);
    EXPECT_EQ(parts[1], QString::number(m_port));

    // A fatal assertion inside a helper returns from that helper alone, so the macro is needed to
    // stop the test here as well.
    ASSERT_NO_FATAL_FAILURE(pinForeignHostKey());
    const auto refused = wait(m_repository->browse(QStringLiteral("/"), false));
    // A refusal of its own kind, so that the operator can be asked to trust the new key.
    ASSERT_TRUE(failedWith<SftpHostKeyChangedException>(refused));
    const auto& changed =
        std::get<SftpHostKeyChangedException>(std::get<SftpFailure>(refused).exception);
    EXPECT_EQ(changed.host, m_host);
    EXPECT_TRUE(changed.fingerprint.startsWith(QLatin1String("SHA256:")))
        << changed.fingerprint.toStdString();
    // Every operation refuses the same way, the batch too.
    EXPECT_TRUE(
        failedWith<SftpHostKeyChangedException>(wait(m_repository->download(QStringLiteral("x")))));
    // The batch has no paths, so the refusal can only come from opening the connection and not
    // from reading a file.
    EXPECT_TRUE(failedWith<SftpHostKeyChangedException>(
        wait(m_repository->downloadFilesBatch({}, {}, [] { return true; }))));

    // Once the pin is forgotten, the server's key is accepted again as on a first connection.
    EXPECT_TRUE(m_repository->forgetHostKey(m_host));
    EXPECT_TRUE(isSuccess(wait(m_repository->browse(QStringLiteral("/"), false))));
}

TEST_F(SftpServer, UploadReplacesTheWholeFile)
{
    // The old file is longer than the new one on purpose. Writing over it without truncating would
    // leave "new" followed by 997 old bytes.
    makeFile(QStringLiteral("setup.qms"), QByteArray(1000, 'o'));
    enter();
    ASSERT_TRUE(valueOf(wait(m_repository->upload(QStringLiteral("setup.qms"), "new"))));
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), QByteArray("new"));
    EXPECT_EQ(modeOf(QStringLiteral("setup.qms")), 0666u);
    // Hidden files are listed too, because the staged copy of an upload has a hidden name and
    // would otherwise be overlooked.
    EXPECT_EQ(QDir(local(QString())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("setup.qms")});
    ASSERT_TRUE(valueOf(wait(m_repository->upload(QStringLiteral("fresh.json"), "{}"))));
    EXPECT_EQ(readLocal(QStringLiteral("fresh.json")), QByteArray("{}"));
}

TEST_F(SftpServer, AnUploadCutMidwayLeavesTheOldFile)
{
    // The old content is kept in a variable because the check after the cut compares every byte,
    // not just the size.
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
    // 4 MiB against a cut after 1 MiB of client bytes puts the cut well inside the file's data,
    // past the handshake and the login.
    QByteArray large(4 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    const auto result = wait(m_repository->upload(QStringLiteral("setup.qms"), large));
    // Without this check the test could pass on some other failure that has nothing to do with the
    // cut.
    EXPECT_TRUE(relay.cut());
    EXPECT_FALSE(isSuccess(result));
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), old);
    // The cut leaves the new bytes half written beside the target; they are
    // this app's own, of an upload that is over, so the next listing clears them.
    const auto entries = [&] {
        return QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    // One staged file, not two or none: the bytes went to a hidden name beside the target, which
    // is why the target is still whole.
    EXPECT_EQ(entries().filter(QStringLiteral(".part")).size(), 1)
        << entries().join(' ').toStdString();
    enter();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("setup.qms")});
}

// A hidden name beside `target` as an upload of another client gives it.
QString hiddenBeside(const QString& remoteTarget, const QString& tag, const char* suffix)
{
    // A staged name ends in an eight-character tag and ".part", so taking off 8 + 5 = 13
    // characters leaves the part that belongs to the target. With the tag "0badc0de" and the
    // suffix ".old" the result ends in "0badc0de.old". If the format of stagingPathFor changes,
    // these two lengths must change with it.
    const auto staged = SftpRepository::stagingPathFor(remoteTarget);
    const auto name = staged.mid(staged.lastIndexOf(QLatin1Char('/')) + 1);
    return name.left(name.size() - 8 - 5) + tag + QLatin1String(suffix);
}

TEST_F(SftpServer, AListingClearsLeftoversButNoUploadInProgress)
{
    const auto target = m_remote + QStringLiteral("/setup.qms");
    const auto missing = m_remote + QStringLiteral("/gone.json");
    makeFile(QStringLiteral("setup.qms"), "whole");
    struct Row
    {
        // Serves twice: it describes the row and is also written as the file's content.
        const char* what;
        QString name;
        // Age of the file's modification time, counted back from now.
        qint64 secondsAgo;
        bool stays;
    };
    // The two suffixes follow different rules. A ".part" file is judged by age: 3600 s is left
    // over, 0 s and 60 s may still be in progress. An ".old" file is judged by its target: it goes
    // at any age shown here if the target exists, and stays even after an hour if the target is
    // missing, since it is then the last copy.
    const Row rows[] = {
        {"another client's upload, cut an hour ago", hiddenBeside(target, "0badc0de", ".part"),
         3600, false},
        {"another client's upload in progress", hiddenBeside(target, "0000beef", ".part"), 0, true},
        {"an upload in progress that paused for a minute",
         hiddenBeside(target, "0000cafe", ".part"), 60, true},
        {"the old file of a replace that is over", hiddenBeside(target, "11112222", ".old"), 0,
         false},
        {"the only copy of a target a cut left aside", hiddenBeside(missing, "33334444", ".old"),
         3600, true},
        {"a file that only looks alike", QStringLiteral(".setup.qms.part"), 3600, true},
    };
    for (const auto& row : rows) {
        makeFile(row.name, row.what);
        const auto when = QDateTime::currentDateTime().addSecs(-row.secondsAgo);
        // setFileTime needs an open file, and ReadWrite opens it without truncating. The time is
        // set after the content is written, because writing would move it to now again.
        QFile file(local(row.name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    enter();
    QStringList expected{QStringLiteral("setup.qms")};
    for (const auto& row : rows)
        if (row.stays)
            expected << row.name;
    // Both sides are sorted the same way, so the order QDir returns does not matter.
    expected.sort();
    auto entries = QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    entries.sort();
    EXPECT_EQ(entries, expected);
    // The listing shows what is there after the clearing, and no clock probe stays behind.
    QStringList listed;
    // Takes files alone, which leaves out the ".." entry. The hidden names that stay are expected
    // here as well, so the listing does not hide them.
    for (const auto& item : m_repository->items())
        if (std::holds_alternative<SftpFFile>(item))
            listed << sftpItemName(item);
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), QByteArray("whole"));

    // An upload of the same target leaves the other client's uploads alone too.
    ASSERT_TRUE(valueOf(wait(m_repository->upload(QStringLiteral("setup.qms"), "mine"))));
    EXPECT_EQ(readLocal(QStringLiteral("setup.qms")), QByteArray("mine"));
    entries = QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    entries.sort();
    EXPECT_EQ(entries, expected);
}

TEST_F(SftpServer, AFolderWithoutWriteRightsTakesOnlyRewrites)
{
    makeDir(QStringLiteral("locked"), 0755);
    makeFile(QStringLiteral("locked/old.json"), "old", 0666);
    // The right to write is taken away after the file inside has been made. The folder then allows
    // no new names and no renames, while the file itself stays writable with 0666.
    own(local(QStringLiteral("locked")), 0555);
    enter();
    // No staged copy can be created beside this target, so the upload can succeed only by writing
    // into the existing file.
    ASSERT_TRUE(
        valueOf(wait(m_repository->upload(QStringLiteral("locked/old.json"), "rewritten"))));
    EXPECT_EQ(readLocal(QStringLiteral("locked/old.json")), QByteArray("rewritten"));
    const auto refused = wait(m_repository->upload(QStringLiteral("locked/new.json"), "x"));
    ASSERT_TRUE(failedWith<SftpPermissionException>(refused));
    // The error names the path the caller asked for, not the hidden staged name, so it can be
    // shown as it is.
    EXPECT_EQ(std::get<SftpPermissionException>(std::get<SftpFailure>(refused).exception).path,
              m_remote + QStringLiteral("/locked/new.json"));
    const auto folder = wait(m_repository->createFolder(QStringLiteral("locked/sub")));
    ASSERT_TRUE(failedWith<SftpPermissionException>(folder));
    // Gives the right to write back, without which an ordinary user could not remove the folder's
    // content.
    own(local(QStringLiteral("locked")), 0755);
}

TEST_F(SftpServer, DownloadsFilesAndFoldersAsZip)
{
    makeFile(QStringLiteral("a.txt"), "alpha");
    makeDir(QStringLiteral("tree/sub"));
    makeDir(QStringLiteral("tree/empty"));
    makeFile(QStringLiteral("tree/a.txt"), "a");
    makeFile(QStringLiteral("tree/sub/b.txt"), "b");
    // The link leads out of the tree. If the download followed it, a file from elsewhere on the
    // server would end up in the archive.
    ASSERT_EQ(::symlink("/etc/passwd", local(QStringLiteral("tree/link")).toUtf8().constData()), 0);
    makeDir(QStringLiteral("void"));
    enter();

    EXPECT_EQ(valueOf(wait(m_repository->download(QStringLiteral("a.txt")))), QByteArray("alpha"));
    // Entry names are relative to the downloaded folder, so "tree/sub/b.txt" becomes "sub/b.txt".
    // The link and the empty folder leave no entry at all.
    const auto zip = openQms(valueOf(wait(m_repository->download(QStringLiteral("tree")))));
    std::vector<QString> names;
    for (const auto& entry : zip.entries())
        names.push_back(entry.name);
    // The order of the entries in the archive is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}));
    EXPECT_EQ(zip.find(QStringLiteral("sub/b.txt"))->data, QByteArray("b"));
    // A folder with nothing in it still downloads as an archive that opens, with no entries.
    EXPECT_TRUE(openQms(valueOf(wait(m_repository->download(QStringLiteral("void"))))).empty());
    EXPECT_TRUE(
        failedWith<SftpNoSuchFileException>(wait(m_repository->download(QStringLiteral("none")))));

    auto capped = settings();
    // The tree holds two files of one byte each, so a limit of 1 is already passed.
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
    // Each of these names means the current folder or its parent rather than an entry in it:
    // "gone/.." leads back to where it started. A recursive delete that resolved them would take
    // far more than the caller named.
    for (const auto& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("gone/..")}) {
        EXPECT_FALSE(isSuccess(wait(m_repository->deleteFolder(name)))) << name.toStdString();
        EXPECT_FALSE(isSuccess(wait(m_repository->deleteFile(name)))) << name.toStdString();
        EXPECT_FALSE(isSuccess(wait(m_repository->setDirPermissions(name)))) << name.toStdString();
    }
    // A C string ends at the null character, so "file", null, "x" would reach a C library as
    // "file" and delete the wrong entry. The next check shows that the file is still there.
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
    // The file has been deleted by now, and setDirPermissions reports this as a general failure,
    // not as the no-such-file kind that deleteFile gives.
    EXPECT_TRUE(failedWith<SftpGeneralException>(
        wait(m_repository->setDirPermissions(QStringLiteral("file")))));
}

TEST_F(SftpServer, BatchReadsEachFileAndGoesOnPastMissingOnes)
{
    makeFile(QStringLiteral("one"), "1");
    makeFile(QStringLiteral("two"), "2");
    std::vector<std::pair<QString, QByteArray>> seen;
    int missing = 0;
    // The callback gets each file's result on its own, so one missing file can be counted without
    // ending the batch. Path and result are taken by value, which keeps them alive in the
    // coroutine's frame.
    auto onFile = [&](QString path, SftpResult<QByteArray> result) -> QCoro::Task<void> {
        if (isSuccess(result))
            seen.emplace_back(path, std::get<SftpSuccess<QByteArray>>(result).value);
        else if (failedWith<SftpNoSuchFileException>(result))
            ++missing;
        // Nothing is awaited here, but co_return is what makes the lambda a coroutine; without it
        // the body would have to return a Task itself.
        co_return;
    };
    // Cutting m_root off a local path leaves the path as the server sees it. The missing file
    // stands in the middle, so "two" arrives only if the batch goes on past it.
    const std::vector<QString> paths{local(QString()).mid(m_root.size()) + QStringLiteral("/one"),
                                     m_remote + QStringLiteral("/none"),
                                     m_remote + QStringLiteral("/two")};
    EXPECT_TRUE(
        valueOf(wait(m_repository->downloadFilesBatch(paths, onFile, [] { return true; }))));
    ASSERT_EQ(seen.size(), 2u);
    // Index 1 is "two": the results come in the order of the paths, and the missing file took no
    // place in the list.
    EXPECT_EQ(seen[1].second, QByteArray("2"));
    EXPECT_EQ(missing, 1);

    seen.clear();
    // The last argument is asked whether to go on. Answering false stops the batch before it hands
    // over a file, and this still counts as success, as does an empty list of paths.
    EXPECT_TRUE(
        valueOf(wait(m_repository->downloadFilesBatch(paths, onFile, [] { return false; }))));
    EXPECT_TRUE(valueOf(wait(m_repository->downloadFilesBatch({}, onFile, [] { return true; }))));
    EXPECT_TRUE(seen.empty());

    // Without a call to connectTo the repository has no credentials to use, even though a default
    // login was given to it.
    SftpRepository empty(settings(), SftpDefaultLogin{m_user, m_password});
    const auto unset = wait(empty.downloadFilesBatch(paths, onFile, [] { return true; }));
    EXPECT_EQ(generalMessage(unset), QStringLiteral("SFTP credentials not set"));
}

// Bytes that tell versions apart at every position.
QByteArray patterned(qsizetype size, int seed)
{
    // Worked for the first byte: seed 1 gives 104729 >> 3 = 13091, which is 35 modulo 256, and
    // seed 2 gives 26182, which is 70. Neighbouring seeds differ by 13091 or 13092 at every
    // position, that is by 35 or 36 modulo 256, so no byte of one version equals the byte of the
    // next at the same place.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919 + seed * 104729) >> 3);
    return bytes;
}

TEST_F(SftpServer, AFullDeviceLeavesTheOldFileWhole)
{
    // The server's own small file system (256 KiB), made by scripts/services.sh.
    const auto small = qEnvironmentVariable("QUORVANEM_SFTP_SMALL");
    ASSERT_FALSE(small.isEmpty()) << "scripts/services.sh exports QUORVANEM_SFTP_SMALL";
    // The folder carries the test's own name, and m_root in front of the server's path gives the
    // same folder as seen from here.
    const auto folder = small + QLatin1Char('/') + m_name;
    const auto localFolder = m_root + folder;
    ASSERT_TRUE(QDir().mkpath(localFolder));
    own(localFolder, 0755);
    // The destructor also runs when an assertion leaves the test early. Files left behind would
    // take up the little space that later runs need.
    struct Cleanup
    {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{localFolder};
    const auto old = patterned(100 << 10, 1);
    {
        QFile file(localFolder + QStringLiteral("/a.qms"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    own(localFolder + QStringLiteral("/a.qms"), 0644);

    const auto target = folder + QStringLiteral("/a.qms");
    // 400 KiB cannot fit on 256 KiB even if the old file were removed first, so the upload must
    // fail, and the old 100 KiB must outlive the attempt.
    const auto result =
        wait(m_repository->uploadAt(m_repository->snapshot(), target, patterned(400 << 10, 2)));
    EXPECT_TRUE(failedWith<SftpGeneralException>(result));
    QFile kept(localFolder + QStringLiteral("/a.qms"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(localFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("a.qms")});
    // The space of the failed attempt is free again.
    const auto fits = patterned(100 << 10, 3);
    EXPECT_TRUE(valueOf(wait(m_repository->uploadAt(m_repository->snapshot(), target, fits))));
    // The open handle is at the end of the old file, and after a replace by rename it would still
    // refer to that old file. Opening again by name reads what is there now.
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), fits);
}

// Replaces the file through a relay that cuts the connection after each of the
// client's last packets in turn; after every cut the target is the old or the
// new file, whole, or it is missing with the old file under the aside name,
// which the next connection puts back.
class CutSweep : public SftpServer
{
protected:
    using Operation = std::function<QCoro::Task<SftpResult<bool>>(SftpRepository&)>;

    // Works in two passes. The first runs the operation through a relay that does not cut and
    // records the byte counts at which the client's packets ended; the second repeats it once for
    // each chosen count and cuts there. The operation must therefore send much the same bytes each
    // time, and prepare must rebuild the full starting state, since it runs before every round.
    void sweep(const char* relayAddress, const std::function<void()>& prepare,
               const Operation& operation)
    {
        const auto address = QString::fromLatin1(relayAddress);
        // Only this repository goes through the relay. The checks below use m_repository, so a cut
        // does not reach them.
        SftpRepository relayed(settings(), SftpDefaultLogin{m_user, m_password});
        relayed.connectTo(address);
        std::vector<std::int64_t> marks;
        {
            // The -1 means no cut. The relay lives in its own block so that its address and port
            // are free again before the next relay listens on them.
            testing::TcpRelay relay(relayAddress, m_port, m_port, -1);
            ASSERT_TRUE(relay.ok()) << "cannot listen on " << relayAddress;
            prepare();
            ASSERT_TRUE(valueOf(wait(operation(relayed))));
            // The marks are published when the client has closed the connection.
            for (int tries = 0; tries < 2000 && marks.empty(); ++tries) {
                // Waits 10 ms at a time, at most 2000 times, so about 20 s before the size check
                // below fails.
                QThread::msleep(10);
                marks = relay.clientMarks();
            }
        }
        // A loaded machine reads the client's packets in fewer, larger pieces.
        ASSERT_GT(marks.size(), 2u);
        // Every packet of the last 2 kB of the client's bytes, and up to a dozen before.
        std::vector<std::int64_t> points;
        // The last mark is left out because a cut after the final byte would interrupt nothing.
        // With 30 marks this takes the indexes 18 to 28, which is 11 points. At least two are
        // found, as there are more than two marks, so points.front() below is valid.
        for (std::size_t i = marks.size() > 12 ? marks.size() - 12 : 0; i + 1 < marks.size(); ++i)
            points.push_back(marks[i]);
        // Adds the earlier marks that still lie within the last 2000 bytes. If the last mark is
        // 9000 and the first point so far is 7600, it takes those from 7000 up to but not
        // including 7600. New points go to the end of the list, so front() does not change while
        // the loop runs.
        for (std::size_t i = 0; i + 1 < marks.size(); ++i)
            if (marks[i] >= marks.back() - 2000 && marks[i] < points.front())
                points.push_back(marks[i]);
        bool sawMissing = false;
        for (const auto point : points) {
            SCOPED_TRACE(point);
            // A hidden file left by the round before could be put back or counted in this one, so
            // each round starts from an empty folder.
            clearFolder();
            prepare();
            bool succeeded = false;
            {
                testing::TcpRelay relay(relayAddress, m_port, m_port, point);
                ASSERT_TRUE(relay.ok());
                // The result is noted but not required: a late cut may come after the operation
                // has finished, and then it rightly reports success. Leaving the block closes the
                // relay before the disk is checked.
                succeeded = isSuccess(wait(operation(relayed)));
            }
            const auto files = [&] {
                return QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
            };
            // There are two allowed outcomes. Here the target exists and must be one whole
            // version; below it is missing and the aside copy must hold the old one.
            if (QFileInfo::exists(local(kTarget))) {
                EXPECT_TRUE(isOldOrNew(readLocal(kTarget)));
                // Once the new file is in place its old one goes, also when the
                // cut came between the two.
                if (succeeded)
                    EXPECT_TRUE(files().filter(QStringLiteral(".old")).isEmpty())
                        << files().join(' ').toStdString();
                // And whatever else the cut left goes with the next listing.
                ASSERT_TRUE(
                    isSuccess(wait(m_repository->listAt(m_repository->snapshot(), m_remote))));
                EXPECT_EQ(files(), QStringList{kTarget});
                continue;
            }
            // Remembers that a cut fell into the short gap in which the target has no name of its
            // own. Without such a round the recovery below would go untested, so the end of the
            // sweep insists on one.
            sawMissing = true;
            // The aside name is hidden, so the filter finds nothing unless hidden files are asked
            // for.
            const auto asides =
                QDir(local(QString()))
                    .entryList({QStringLiteral("*.old")}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(asides.size(), 1) << "the target and its aside copy are both gone";
            EXPECT_EQ(readLocal(asides.front()), m_old);
            // The next connection puts it back.
            const auto downloaded = wait(m_repository->download(kTarget));
            EXPECT_TRUE(isOldOrNew(valueOf(downloaded)));
            EXPECT_TRUE(isOldOrNew(readLocal(kTarget)));
        }
        EXPECT_TRUE(sawMissing) << "no cut fell between the renames";
        // An upload after a cut clears what the cut left.
        ASSERT_TRUE(valueOf(wait(m_repository->upload(kTarget, m_new))));
        EXPECT_EQ(QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{kTarget});
    }

    // Takes hidden and system entries as well, since the staged and aside copies are what must not
    // carry over between rounds.
    void clearFolder() const
    {
        for (const auto& name :
             QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(local(name));
    }

    // Compares whole contents, so an empty, shortened or mixed file matches neither version.
    bool isOldOrNew(const QByteArray& bytes) const { return bytes == m_old || bytes == m_new; }

    const QString kTarget = QStringLiteral("setup.qms");
    // Both versions are 3000 bytes long, so the size cannot give away a mixture. Their seeds
    // differ, which makes them differ at every position.
    const QByteArray m_old = patterned(3000, 4);
    const QByteArray m_new = patterned(3000, 5);
};

TEST_F(CutSweep, AnUploadCutAnywhereNearItsEndKeepsAWholeVersion)
{
    enter();
    sweep(
        "127.0.0.5", [&] { makeFile(kTarget, m_old); },
        [&](SftpRepository& relayed) {
            return relayed.uploadAt(relayed.snapshot(), m_remote + QLatin1Char('/') + kTarget,
                                    m_new);
        });
}

TEST_F(CutSweep, AReplaceCutAnywhereKeepsAWholeVersion)
{
    enter();
    const auto target = m_remote + QLatin1Char('/') + kTarget;
    // The staging path is fixed once, so that prepare and the operation speak of the same file in
    // every round.
    const auto staged = SftpRepository::stagingPathFor(target);
    sweep(
        "127.0.0.6",
        [&] {
            makeFile(kTarget, m_old);
            // A finished replace uses up the staged file, so it has to be made again each time.
            // Cutting the folder and one slash off the path leaves the bare name that makeFile
            // takes.
            makeFile(staged.mid(m_remote.size() + 1), m_new);
        },
        [&](SftpRepository& relayed) {
            return relayed.replaceWithAt(relayed.snapshot(), staged, target);
        });
}

TEST_F(SftpServer, AStalledTransferFailsWithinTheTimeout)
{
    // At 4 MiB the file is four times as long as the 1 MiB after which the relay stalls, so both
    // directions stop in the middle of the data.
    makeFile(QStringLiteral("big.qms"), patterned(4 << 20, 6));
    const auto old = readLocal(QStringLiteral("big.qms"));
    struct Row
    {
        const char* name;
        // Bytes let through in each direction before the relay goes quiet; -1 sets no limit for
        // that direction. Each row limits one direction only.
        std::int64_t afterClient;
        std::int64_t afterServer;
        bool upload;
    };
    for (const auto& row :
         {Row{"MidUpload", 1 << 20, -1, true}, Row{"MidDownload", -1, 1 << 20, false}}) {
        SCOPED_TRACE(row.name);
        // A stall keeps the connection open and moves nothing, so the client gets no error from
        // the socket and has to notice the silence by its own timeout.
        testing::TcpRelay relay("127.0.0.7", m_port, m_port, row.afterClient,
                                testing::RelayFault::stall, row.afterServer);
        ASSERT_TRUE(relay.ok()) << "cannot listen on 127.0.0.7";
        SftpRepository relayed(settings(), SftpDefaultLogin{m_user, m_password});
        relayed.connectTo(QStringLiteral("127.0.0.7"));
        const auto path = m_remote + QStringLiteral("/big.qms");
        QElapsedTimer timer;
        timer.start();
        const auto message =
            row.upload ? generalMessage(wait(
                             relayed.uploadAt(relayed.snapshot(), path, patterned(4 << 20, 7))))
                       : generalMessage(wait(relayed.downloadAt(relayed.snapshot(), path)));
        const auto elapsed = timer.elapsed();
        EXPECT_TRUE(relay.stalled());
        EXPECT_EQ(message, QStringLiteral("the SFTP server stopped responding: nothing moved for "
                                          "2 s, so the session was closed"));
        // The 2 s of the settings, and what the handshake and the first bytes took.
        EXPECT_GE(elapsed, 2000);
        // The timeout measures silence, not the length of the transfer. The upper bound leaves
        // room for a slow machine, but four waits of 2 s in a row would already fail.
        EXPECT_LT(elapsed, 8000);
        // Neither direction may touch the file: the stalled upload has not replaced it, although 1
        // MiB had gone through.
        EXPECT_EQ(readLocal(QStringLiteral("big.qms")), old);
    }
}

TEST_F(SftpServer, DownloadsOfOneFileAreCapped)
{
    // The two sizes sit on either side of the limit: 1000 bytes are still allowed with a limit of
    // 1000, and 1001 are one too many.
    makeFile(QStringLiteral("fits"), QByteArray(1000, 'f'));
    makeFile(QStringLiteral("over"), QByteArray(1001, 'o'));
    auto capped = settings();
    capped.maxFileBytes = 1000;
    SftpRepository small(capped, SftpDefaultLogin{m_user, m_password});
    small.connectTo(m_host);
    const auto at = [&](const char* name) {
        return m_remote + QLatin1Char('/') + name;
    };
    EXPECT_EQ(valueOf(wait(small.downloadAt(small.snapshot(), at("fits")))).size(), 1000);
    EXPECT_EQ(generalMessage(wait(small.downloadAt(small.snapshot(), at("over")))),
              at("over") + QStringLiteral(" holds more than 1000 bytes, the most one download "
                                          "takes"));
    // In a batch the file fails on its own and the others still come.
    std::vector<QString> failed, read;
    auto onFile = [&](QString path, SftpResult<QByteArray> result) -> QCoro::Task<void> {
        (isSuccess(result) ? read : failed).push_back(path);
        co_return;
    };
    // The file that is too large comes first, so the other one arrives only if the batch goes on.
    // The batch as a whole still reports success.
    EXPECT_TRUE(valueOf(
        wait(small.downloadFilesBatch({at("over"), at("fits")}, onFile, [] { return true; }))));
    EXPECT_EQ(failed, std::vector<QString>{at("over")});
    EXPECT_EQ(read, std::vector<QString>{at("fits")});
}

TEST_F(SftpServer, LongNamesAreWrittenWithTheirWholeName)
{
    // The accented letter takes two bytes in UTF-8, so 127 of them and one "a" make 2 * 127 + 1 =
    // 255 bytes in only 128 characters. Linux file systems commonly limit a name to 255 bytes, not
    // characters.
    const QString multiByte = QString(127, QChar(0x00e9)) + QLatin1Char('a');
    ASSERT_EQ(multiByte.toUtf8().size(), 255);
    // A staged name needs at least 13 more characters for its tag and ".part", so it cannot hold a
    // target name of 255 bytes in full. Shortening must count bytes and not split a two-byte
    // letter, and the target itself must still get its whole name.
    for (const auto& name :
         {QString(232, QLatin1Char('n')), QString(255, QLatin1Char('m')), multiByte}) {
        // The trace shows characters: 232, 255 and 128 for the three names.
        SCOPED_TRACE(name.size());
        makeFile(name, "old");
        enter();
        ASSERT_TRUE(valueOf(wait(m_repository->upload(name, "new"))));
        EXPECT_EQ(readLocal(name), QByteArray("new"));
        EXPECT_EQ(QDir(local(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{name});
        // The next round expects its own file alone in the folder.
        QFile::remove(local(name));
    }
}

// The file system's immutable flag: not even root may then replace the file.
bool setImmutable(const QString& path, bool immutable)
{
    // Read access is enough for these calls, and a file that is already immutable could not be
    // opened for writing when the flag has to be cleared.
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // Reads the flags first and changes a single bit, so the file's other flags stay as they are.
    // If the read fails, the && below skips the write, and the descriptor is closed either way.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST_F(SftpServer, AHostKeyThatCannotBePinnedRefusesTheConnection)
{
    QTemporaryDir dir;
    // A folder in the file's place, and a file that cannot be replaced.
    const auto folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const auto fixed = dir.filePath(QStringLiteral("fixed"));
    {
        QFile file(fixed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The entry is for a different host, so the server counts as unknown and not as changed.
        // The refusal then comes from the failed pinning.
        file.write("10.9.9.9 22 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOtherKey\n");
    }
    ASSERT_TRUE(setImmutable(fixed, true))
        << "the temporary folder's file system has no immutable flag";
    // Declared after the temporary folder and so destroyed before it: the flag is cleared first,
    // and only then can the folder and the file in it be removed.
    struct Cleanup
    {
        QString file;
        ~Cleanup() { setImmutable(file, false); }
    } cleanup{fixed};
    for (const auto& file : {folder, fixed}) {
        SCOPED_TRACE(file.toStdString());
        auto unpinnable = settings();
        unpinnable.knownHostsFile = file;
        SftpRepository repository(unpinnable, SftpDefaultLogin{m_user, m_password});
        repository.connectTo(m_host);
        // Also the second time: nothing was pinned, so nothing is trusted.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto refused = wait(repository.browse(QStringLiteral("/"), false));
            ASSERT_TRUE(failedWith<SftpGeneralException>(refused));
            // The message must name the file that stands in the way, as the failure has no kind of
            // its own to tell it apart.
            EXPECT_TRUE(generalMessage(refused).startsWith(QLatin1String("cannot ")))
                << generalMessage(refused).toStdString();
            EXPECT_TRUE(generalMessage(refused).contains(file))
                << generalMessage(refused).toStdString();
        }
    }
}

// Global because qInstallMessageHandler takes a plain function pointer, and a lambda converts to
// one only if it captures nothing.
QStringList g_log;

TEST_F(SftpServer, NoLogLineOrErrorHoldsThePassword)
{
    g_log.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; });
    const QString secret = QStringLiteral("s3cret-typed-password");
    SftpRepository typed(settings(), SftpDefaultLogin{m_user, m_password});
    // The blanks around the user name are trimmed, as the next check shows. The password is wrong,
    // so the login is refused and the error paths run with the secret in memory.
    applySftpLoginAnswer(
        typed, m_host,
        SftpLoginAnswer::typed(QStringLiteral("  ") + m_user + QStringLiteral(" "), secret));
    EXPECT_EQ(typed.username(), m_user);
    const auto denied = wait(typed.browse(QStringLiteral("/"), false));
    const auto general = wait(typed.setDirPermissions(QStringLiteral("x")));
    // The former handler goes back before the checks, so that their own output does not land in
    // the log under test.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(failedWith<SftpAuthException>(denied));
    EXPECT_FALSE(generalMessage(general).contains(secret));
    for (const auto& line : g_log)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    // The answer object holds the password, so its text form must leave it out in case it is ever
    // logged.
    EXPECT_FALSE(SftpLoginAnswer::typed(m_user, secret).toString().contains(secret));
}

TEST(SftpRepositorySettings, ConnectSignInAndReset)
{
    SftpRepositorySettings settings;
    settings.port = 22;
    SftpRepository repository(settings,
                              SftpDefaultLogin{QStringLiteral("dflt"), QStringLiteral("dflt")});
    // Until connectTo is called the port reads -1, although the settings already hold 22.
    EXPECT_EQ(repository.port(), -1);
    EXPECT_FALSE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    // The result tells whether connectTo changed anything: true for a new host, false for the same
    // host again, and true once more when the second argument forces it.
    EXPECT_TRUE(repository.connectTo(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(repository.connectTo(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(repository.connectTo(QStringLiteral("10.0.0.1"), true));
    EXPECT_TRUE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(repository.port(), 22);

    // The password comes before the user name here. All three arguments are strings, so the
    // compiler would not notice a swap.
    repository.signIn(QStringLiteral("10.0.0.1"), QStringLiteral("pw"), QStringLiteral("typed"));
    EXPECT_EQ(repository.username(), QStringLiteral("typed"));
    // A reset drops the host and the port but keeps the typed login, which is back in use after
    // the next connectTo. Only signOut, further down, returns to the default login.
    repository.reset();
    EXPECT_FALSE(repository.isConnectedTo(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(repository.port(), -1);
    repository.connectTo(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(repository.username(), QStringLiteral("typed"));
    repository.signOut();
    repository.connectTo(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(repository.username(), QStringLiteral("dflt"));

    // One answer both trims and sets the user name and moves the repository to the host it is
    // given for.
    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"),
                         SftpLoginAnswer::typed(QStringLiteral(" op "), QStringLiteral(" ")));
    EXPECT_EQ(repository.username(), QStringLiteral("op"));
    EXPECT_EQ(repository.host(), QStringLiteral("10.0.0.2"));
    // No answer, as when a prompt is dismissed, leaves the login in use as it was.
    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"), std::nullopt);
    EXPECT_EQ(repository.username(), QStringLiteral("op"));
    applySftpLoginAnswer(repository, QStringLiteral("10.0.0.2"), SftpLoginAnswer::defaultUser());
    EXPECT_EQ(repository.username(), QStringLiteral("dflt"));
    // With the default user in use there are no typed credentials to report.
    EXPECT_FALSE(repository.credentials());
    EXPECT_TRUE(SftpLoginAnswer::defaultUser().password.isEmpty());
}

struct DotCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* path;
    const char* expected;
};

// Runs the dot-segment check once per DotCase, each under the case's own name.
class SftpDotSegments : public ::testing::TestWithParam<DotCase>
{};

TEST_P(SftpDotSegments, AreRemovedWithoutEncoding)
{
    // "%41" has to stay as it is and not become "A", because a percent sign is an ordinary
    // character in a file name.
    EXPECT_EQ(SftpRepository::removeDotSegments(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().expected));
}

// Going up at the root stays at the root: in "/a/../../b/" the first ".." removes "a", the second
// has nothing left to remove, and "/b/" remains. A path that ends in ".." still gets a closing
// slash, so "/a/b/.." gives "/a/".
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
