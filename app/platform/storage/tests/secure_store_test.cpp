#include "quorvane/platform/secure_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using platform::SecureStore;
using platform::SecureStoreResult;

// Runs the store's task to its end on a local event loop.
SecureStoreResult await(QCoro::Task<SecureStoreResult> task)
{
    QEventLoop loop;
    std::optional<SecureStoreResult> result;
    auto runner = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto started = runner();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!result)
        loop.exec();
    if (!result)
        return {false, std::nullopt, "timed out"};
    return *result;
}

QString secretToolLookup(const QString& service, const QString& key)
{
    QProcess tool;
    tool.start("secret-tool", {"lookup", "server", service, "user", key});
    if (!tool.waitForFinished(10000))
        return "<secret-tool did not finish>";
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The files under the test's home and XDG folders that hold `needle`.
QStringList filesHolding(const QByteArray& needle, const QStringList& roots)
{
    QStringList holding;
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                holding.append(file.fileName());
        }
    }
    return holding;
}

QStringList testHomeFolders()
{
    QStringList roots;
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        roots.append(qEnvironmentVariable(name));
    return roots;
}

class SecureStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The real keyring is part of the test run: without it these tests
        // would prove nothing.
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
            !QDBusConnection::sessionBus().isConnected())
            FAIL() << "No D-Bus session bus: run the tests through ./test.sh, which starts "
                      "one with a keyring daemon.";
        const auto* bus = QDBusConnection::sessionBus().interface();
        if (!bus || !bus->isServiceRegistered("org.freedesktop.secrets"))
            FAIL() << "No keyring (org.freedesktop.secrets) on the session bus: run the tests "
                      "through ./test.sh, which starts gnome-keyring-daemon.";
    }

    // A key of this test's own, so reruns never meet an older secret.
    const QString m_key = "test/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecureStore m_store;
};

TEST_F(SecureStoreTest, WriteReadAndDeleteGoThroughTheKeyring)
{
    const QString secret = "s3cret-" + QUuid::createUuid().toString(QUuid::WithoutBraces);

    const auto missing = await(m_store.read(m_key));
    ASSERT_TRUE(missing.ok) << missing.error.toStdString();
    EXPECT_FALSE(missing.value.has_value());

    const auto written = await(m_store.write(m_key, secret));
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    const auto read = await(m_store.read(m_key));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.value, secret);

    // The system's own keyring tool finds it, under the app's identifier.
    EXPECT_EQ(secretToolLookup(platform::kAppIdentifier, m_key), secret);
    EXPECT_EQ(filesHolding(secret.toUtf8(), testHomeFolders()), QStringList());

    const auto removed = await(m_store.remove(m_key));
    ASSERT_TRUE(removed.ok) << removed.error.toStdString();
    const auto gone = await(m_store.read(m_key));
    ASSERT_TRUE(gone.ok);
    EXPECT_FALSE(gone.value.has_value());
    EXPECT_EQ(secretToolLookup(platform::kAppIdentifier, m_key), QString());

    // Deleting what is not there is no failure.
    EXPECT_TRUE(await(m_store.remove(m_key)).ok);
}

TEST(SecureStoreWithoutBus, FailsAndWritesNothingToAFile)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(name, home.filePath(name));
    env.remove("DISPLAY");

    const QString secret = "no-bus-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationDirPath() + "/secure_store_probe", {"probe", secret});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString said = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith("failed: ")) << said.toStdString();
    EXPECT_FALSE(said.contains(secret));
    EXPECT_EQ(filesHolding(secret.toUtf8(), {home.path()}), QStringList());
}

} // namespace
