#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/sftp_failure_kinds.h"
#include "sftp_server_fixture.h"
#include "tcp_relay.h"
#include "temp_home.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>
#include <iostream>

namespace setups {
namespace {

using testing::failedWith;
using testing::valueOf;
using testing::wait;

// The setup root below this test's own folder of the server.
class QmsDevice : public testing::SftpServer
{
protected:
    void SetUp() override
    {
        SftpServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_store = std::make_unique<QmsRepository>(*m_repository, m_remote);
    }

    QString rootFolder() const { return m_remote + QStringLiteral("/configurations"); }

    QuorvaneMSetup setup(const QString& name, const char* config = R"({"a":1})") const
    {
        QuorvaneMSetup setup;
        setup.name = name;
        setup.configJson = QString::fromUtf8(config);
        setup.views = {common::parseJson(R"({"name":"V"})")};
        return setup;
    }

    // Every path below this test's folder with its mode and bytes.
    QStringList tree() const
    {
        QStringList lines;
        QDirIterator it(local(QString()), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const auto path = it.next();
            const auto relative = path.mid(local(QString()).size());
            QFile file(path);
            const auto bytes = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
                                   ? file.readAll().toHex()
                                   : QByteArray("dir");
            lines << relative + QLatin1Char(' ') + QString::number(modeOf(relative.mid(1)), 8) +
                         QLatin1Char(' ') + QString::fromLatin1(bytes);
        }
        lines.sort();
        return lines;
    }

    testing::TempHome m_home;
    std::unique_ptr<QmsRepository> m_store;
};

TEST_F(QmsDevice, FirstSaveCreatesTheRootAndCachesIt)
{
    const auto saved =
        wait(m_store->saveToDevice(setup(QStringLiteral("one")), QStringLiteral("k")));
    EXPECT_TRUE(valueOf(saved));
    EXPECT_EQ(m_store->cachedRoot(m_host), rootFolder());
    const auto archive = openQms(readLocal(QStringLiteral("configurations/one/one.qms")));
    EXPECT_EQ(findQmsConfig(archive), QStringLiteral(R"({"a":1})"));

    // Saving again over an existing folder opens it to everyone and rewrites the archive.
    own(local(QStringLiteral("configurations/one")), 0700);
    EXPECT_TRUE(valueOf(wait(
        m_store->saveToDevice(setup(QStringLiteral("one"), R"({"b":2})"), QStringLiteral("k")))));
    EXPECT_EQ(modeOf(QStringLiteral("configurations/one")), 0777u);
    EXPECT_EQ(findQmsConfig(openQms(readLocal(QStringLiteral("configurations/one/one.qms")))),
              QStringLiteral(R"({"b":2})"));

    const auto listing = valueOf(wait(m_store->listDeviceSetups()));
    EXPECT_EQ(listing.names, QStringList{QStringLiteral("one")});
}

TEST_F(QmsDevice, TheInnerFolderIsTheRootWhereItLists)
{
    makeDir(QStringLiteral("configurations/configurations/b"));
    makeDir(QStringLiteral("configurations/configurations/a"), 0555);
    makeFile(QStringLiteral("configurations/configurations/a.json"), "{}");
    const auto listing = valueOf(wait(m_store->listDeviceSetups()));
    EXPECT_EQ(listing.names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(listing.readOnly, QSet<QString>{QStringLiteral("a")});
    EXPECT_EQ(m_store->cachedRoot(m_host), rootFolder() + QStringLiteral("/configurations"));
}

TEST_F(QmsDevice, ACachedRootDeletedBehindTheAppIsLookedUpAgain)
{
    ASSERT_TRUE(
        valueOf(wait(m_store->saveToDevice(setup(QStringLiteral("one")), QStringLiteral("k")))));
    ASSERT_TRUE(QDir(local(QStringLiteral("configurations"))).removeRecursively());
    EXPECT_TRUE(failedWith<SftpNoSuchFileException>(wait(m_store->listDeviceSetups())));
    EXPECT_EQ(m_store->cachedRoot(m_host), std::nullopt);
    EXPECT_TRUE(valueOf(wait(m_store->uploadQmsFile(QStringLiteral("two"), "bytes"))));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/two/two.qms")), QByteArray("bytes"));
    EXPECT_EQ(m_store->cachedRoot(m_host), rootFolder());
}

TEST_F(QmsDevice, AnInconclusiveFirstCandidateLeavesTheRootUncached)
{
    makeDir(QStringLiteral("configurations/configurations"), 0300);
    const auto listing = valueOf(wait(m_store->listDeviceSetups()));
    EXPECT_EQ(listing.names, QStringList{QStringLiteral("configurations")});
    EXPECT_EQ(m_store->cachedRoot(m_host), std::nullopt);
    // The next operation tries the first candidate again.
    own(local(QStringLiteral("configurations/configurations")), 0755);
    EXPECT_TRUE(valueOf(wait(m_store->listDeviceSetups())).names.isEmpty());
    EXPECT_EQ(m_store->cachedRoot(m_host), rootFolder() + QStringLiteral("/configurations"));
}

// A device that stops answering, or drops every connection: the root lookup
// ends with that failure after one connection, whether a root was cached or
// not, and keeps the cached root; nor does an upload go on to create a root.
TEST_F(QmsDevice, ADeviceThatDoesNotAnswerEndsTheLookupAtOnce)
{
    makeDir(QStringLiteral("configurations/configurations/a"));
    const auto inner = rootFolder() + QStringLiteral("/configurations");
    const auto timeout = settings().timeout.count();
    for (const auto fault : {testing::RelayFault::stall, testing::RelayFault::cut}) {
        for (const bool cached : {false, true}) {
            SCOPED_TRACE(testing::describe(fault) + (cached ? " cached" : " uncached"));
            m_store = std::make_unique<QmsRepository>(*m_repository, m_remote);
            m_repository->connectTo(QStringLiteral("127.0.0.8"));
            if (cached) {
                testing::TcpRelay open("127.0.0.8", m_port, m_port, -1);
                ASSERT_TRUE(open.ok()) << "cannot listen on 127.0.0.8";
                ASSERT_TRUE(isSuccess(wait(m_store->listDeviceSetups())));
                ASSERT_EQ(m_store->cachedRoot(QStringLiteral("127.0.0.8")), inner);
            }
            testing::TcpRelay relay("127.0.0.8", m_port, m_port, 0, fault);
            ASSERT_TRUE(relay.ok()) << "cannot listen on 127.0.0.8";
            QElapsedTimer timer;
            timer.start();
            const auto listing = wait(m_store->listDeviceSetups());
            const auto elapsed = timer.elapsed();
            ASSERT_FALSE(isSuccess(listing));
            EXPECT_FALSE(isAnswerAboutPath(std::get<SftpFailure>(listing)));
            EXPECT_EQ(relay.connections(), 1);
            std::cout << "[ measured ] " << testing::describe(fault)
                      << (cached ? " cached" : " uncached") << ": failed after " << elapsed
                      << " ms with a timeout of " << timeout << " ms" << std::endl;
            // One timeout, not one per candidate.
            EXPECT_LT(elapsed, timeout + 1000);
            EXPECT_EQ(m_store->cachedRoot(QStringLiteral("127.0.0.8")),
                      cached ? std::optional<QString>(inner) : std::nullopt);

            const auto before = relay.connections();
            EXPECT_FALSE(isSuccess(wait(m_store->uploadQmsFile(QStringLiteral("n"), "x"))));
            EXPECT_EQ(relay.connections(), before + 1);
        }
    }
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("configurations/n"))));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("configurations/configurations/n"))));
}

template <typename T>
QCoro::Task<void> recordEnd(QCoro::Task<T> task, QString tag, QStringList& order)
{
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
        tag += QStringLiteral(" threw");
    }
    order << tag;
}

TEST_F(QmsDevice, OperationsRunInCallOrderPastOneThatThrows)
{
    makeDir(QStringLiteral("configurations"));
    makeFile(QStringLiteral("configurations/bad.json"), "\xff\xfe");
    QStringList order;
    auto first = recordEnd(m_store->downloadConfigJson(QStringLiteral("bad")),
                           QStringLiteral("download"), order);
    auto second = recordEnd(m_store->uploadQmsFile(QStringLiteral("s"), "x"),
                            QStringLiteral("upload"), order);
    auto third = recordEnd(m_store->listDeviceSetups(), QStringLiteral("list"), order);
    wait(std::move(third));
    wait(std::move(second));
    wait(std::move(first));
    EXPECT_EQ(order, (QStringList{QStringLiteral("download threw"), QStringLiteral("upload"),
                                  QStringLiteral("list")}));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/s/s.qms")), QByteArray("x"));
}

TEST_F(QmsDevice, ConfigurationFilesAreReplacedAndReadBack)
{
    makeDir(QStringLiteral("configurations"));
    makeFile(QStringLiteral("configurations/cfg.json"), "old", 0444);
    EXPECT_TRUE(valueOf(
        wait(m_store->uploadConfigJson(QStringLiteral("cfg"), QStringLiteral("neu\u00e9")))));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/cfg.json")),
              QStringLiteral("neu\u00e9").toUtf8());
    EXPECT_EQ(valueOf(wait(m_store->downloadConfigJson(QStringLiteral("cfg")))),
              QStringLiteral("neu\u00e9"));
    EXPECT_TRUE(failedWith<SftpNoSuchFileException>(
        wait(m_store->downloadConfigJson(QStringLiteral("none")))));

    // A file of someone else's in someone else's sticky folder stays as it was.
    makeFile(QStringLiteral("configurations/locked.json"), "kept", 0644);
    for (const auto* path : {"configurations/locked.json", "configurations"})
        ASSERT_EQ(::chown(local(QString::fromLatin1(path)).toUtf8().constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(local(QStringLiteral("configurations")).toUtf8().constData(), 01777), 0);
    EXPECT_TRUE(failedWith<SftpPermissionException>(
        wait(m_store->uploadConfigJson(QStringLiteral("locked"), QStringLiteral("new")))));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/locked.json")), QByteArray("kept"));
    EXPECT_EQ(QDir(local(QStringLiteral("configurations")))
                  .entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("cfg.json"), QStringLiteral("locked.json")}));
}

TEST_F(QmsDevice, ACutConnectionLeavesTheOldFilesWhole)
{
    makeDir(QStringLiteral("configurations/big"));
    makeFile(QStringLiteral("configurations/big/big.qms"), "old archive");
    makeFile(QStringLiteral("configurations/big.json"), "old config");
    testing::TcpRelay relay("127.0.0.4", m_port, m_port, 1 << 20);
    ASSERT_TRUE(relay.ok()) << "cannot listen on 127.0.0.4";
    m_repository->connectTo(QStringLiteral("127.0.0.4"));
    QByteArray large(4 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + (i * 7919) % 26);
    EXPECT_FALSE(isSuccess(wait(m_store->uploadQmsFile(QStringLiteral("big"), large))));
    EXPECT_TRUE(relay.cut());
    EXPECT_FALSE(isSuccess(
        wait(m_store->uploadConfigJson(QStringLiteral("big"), QString::fromLatin1(large)))));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/big/big.qms")), QByteArray("old archive"));
    EXPECT_EQ(readLocal(QStringLiteral("configurations/big.json")), QByteArray("old config"));
}

TEST_F(QmsDevice, QueuedWorkKeepsItsFolderAndHost)
{
    makeDir(QStringLiteral("configurations"));
    makeDir(QStringLiteral("elsewhere/inner"));
    // The listing holds the chain while the save waits behind it.
    auto listing = m_store->listDeviceSetups();
    auto save = m_store->saveToDevice(setup(QStringLiteral("held")), QStringLiteral("k"));
    auto browse = m_repository->browse(m_remote.mid(1) + QStringLiteral("/elsewhere"), false);
    const auto browsed = wait(std::move(browse));
    // Another device now; the queued save stays with the first.
    m_repository->connectTo(QStringLiteral("127.0.0.9"), true);
    EXPECT_TRUE(isSuccess(wait(std::move(listing))));
    EXPECT_TRUE(valueOf(wait(std::move(save))));
    EXPECT_TRUE(isSuccess(browsed));
    EXPECT_TRUE(QFile::exists(local(QStringLiteral("configurations/held/held.qms"))));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("elsewhere/held"))));
    EXPECT_EQ(m_repository->currentPath(), m_remote + QStringLiteral("/elsewhere/"));
    EXPECT_EQ(m_store->cachedRoot(QStringLiteral("127.0.0.9")), std::nullopt);
}

TEST_F(QmsDevice, NamesThatAreNoPlainSegmentChangeNothing)
{
    makeDir(QStringLiteral("configurations/keep"));
    makeFile(QStringLiteral("configurations/keep/keep.qms"), "k");
    makeFile(QStringLiteral("configurations/keep.json"), "{}");
    const auto before = tree();
    for (const auto& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"),
                             QString(), QStringLiteral("a\\b"), QStringLiteral("x\ny")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(isSuccess(wait(m_store->saveToDevice(setup(name), QStringLiteral("k")))));
        EXPECT_FALSE(isSuccess(wait(m_store->uploadQmsFile(name, "x"))));
        EXPECT_FALSE(isSuccess(wait(m_store->uploadConfigJson(name, QStringLiteral("{}")))));
        EXPECT_FALSE(isSuccess(wait(m_store->deleteFromDevice(name))));
        EXPECT_FALSE(isSuccess(wait(m_store->downloadQmsFile(name))));
    }
    EXPECT_EQ(tree(), before);
}

TEST_F(QmsDevice, LoadsConfigurationsSetupsAndPictures)
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), R"({"c":1})");
    archive.addFile(QStringLiteral("views.json"), R"([{"name":"A"},{"name":"B"}])");
    archive.addFile(QStringLiteral("icon.png"), "icon");
    ASSERT_TRUE(valueOf(wait(m_store->uploadQmsFile(QStringLiteral("s"), encodeZip(archive)))));
    EXPECT_EQ(valueOf(wait(m_store->getConfigFromDevice(QStringLiteral("s")))),
              QStringLiteral(R"({"c":1})"));
    const auto loaded = wait(m_store->loadFromDevice(
        QStringLiteral("s"), [](const common::Json& view) { return view; }));
    EXPECT_EQ(valueOf(loaded).setup.views.size(), 2u);

    const auto bad =
        wait(m_store->loadFromDevice(QStringLiteral("s"), [](const common::Json&) -> common::Json {
            throw std::runtime_error("bad view");
        }));
    ASSERT_TRUE(std::holds_alternative<SftpFailure>(bad));
    const auto& general = std::get<SftpGeneralException>(std::get<SftpFailure>(bad).exception);
    try {
        std::rethrow_exception(general.cause);
    } catch (const QmsParseException& error) {
        EXPECT_EQ(error.code(), QmsParseErrorCode::invalidViews);
    } catch (...) {
        ADD_FAILURE() << "the cause is no QmsParseException";
    }

    QStringList pictures;
    wait(m_store->getFirstThumbnailsStreaming(
        {QStringLiteral("s"), QStringLiteral("missing"), QStringLiteral("..")},
        [&](const QString& name, std::optional<QByteArray> image, bool hasIcon) {
            pictures << name + QLatin1Char(' ') + QString::fromLatin1(image.value_or("none")) +
                            (hasIcon ? QStringLiteral(" icon") : QString());
        },
        [] { return true; }));
    EXPECT_EQ(pictures, (QStringList{QStringLiteral(".. none"), QStringLiteral("s icon icon"),
                                     QStringLiteral("missing none")}));
    EXPECT_EQ(wait(m_store->downloadSetupIcon(QStringLiteral("s"))), QByteArray("icon"));
    EXPECT_TRUE(valueOf(wait(m_store->deleteFromDevice(QStringLiteral("s")))));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("configurations/s"))));
}

} // namespace
} // namespace setups
