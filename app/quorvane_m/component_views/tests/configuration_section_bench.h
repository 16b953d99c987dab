#pragma once

// The configuration section over the real bridge, plug-in and simulated bench
// on its manual clock, with the SFTP test server of scripts/services.sh
// serving QV-1001's own configuration folder: each test gets a folder of its
// own below the server's "data" folder, whose "configurations" folder the
// device stores its "<name>.json" files in.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/component_views/configuration_controls.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace component_views::testing {

// The live views as the section sees them: what was loaded, and how often
// they were cleared.
class RecordingViews : public setups::SetupViewsSource
{
public:
    std::vector<std::vector<common::Json>> loaded;
    std::vector<common::Json> current;
    int cleared = 0;

    QString viewsKey() const override { return QStringLiteral("control_layouts_section_test"); }
    void loadConfig(std::vector<common::Json> views) override { loaded.push_back(views); }
    std::vector<common::Json> currentViews() const override { return current; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

struct SectionBench : connection::testing::ConnectionBench
{
    component::DeviceComponentsBloc components{repository, clock};
    shell::UserRepository users;
    RecordingViews views;
    platform::ScriptedFileDialogs files;

    SectionBench() : connection::testing::ConnectionBench(true) {}

    bool run(QCoro::Task<> task, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        return testing_support::runToEnd(std::move(task), limit);
    }

    void connectQuenby()
    {
        connection::ConnectToDeviceEvent event;
        event.device = discovery.findBySerialNumber("QV-1001");
        ASSERT_TRUE(event.device);
        event.connectionString = event.device->deviceConnectionString.value_or(QString());
        ASSERT_TRUE(run(connectBloc.add(event)));
        ASSERT_TRUE(devices.device());
    }

    QString deviceId() const { return devices.device()->id.value_or(QString()); }
    // QV-1001's own folder of configurations.
    static QString deviceFolder()
    {
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") + QStringLiteral("/QV-1001/configurations");
    }

    // A call of the device's Configuration object, outside the section.
    connection::PropertyWriteResult call(const QString& name, const QString& argument = {},
                                         bool procedure = true)
    {
        connection::PropertyWriteResult result = connection::PropertyWriteFailed{};
        const QString path = setups::componentPath(deviceId());
        EXPECT_TRUE(
            run([](SectionBench& bench, QString path, QString name, QString argument,
                   bool procedure, connection::PropertyWriteResult& result) -> QCoro::Task<> {
                result = procedure ? co_await bench.repository.runProcedure(path, name, argument)
                                   : co_await bench.repository.runFunction(path, name, argument);
            }(*this, path, QStringLiteral("Configuration.") + name, argument, procedure, result)));
        return result;
    }

    bool setLocked(bool locked)
    {
        bool done = false;
        EXPECT_TRUE(run([](SectionBench& bench, bool locked, bool& done) -> QCoro::Task<> {
            done = co_await bench.repository.setDeviceLock(bench.deviceId(), locked);
        }(*this, locked, done)));
        return done;
    }
};

// The process's one bench, ended before the application object.
inline SectionBench*& sectionBenchSlot()
{
    static SectionBench* bench = nullptr;
    return bench;
}

struct SectionBenchEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete sectionBenchSlot();
        sectionBenchSlot() = nullptr;
    }
};

inline SectionBench& sectionBench()
{
    if (!sectionBenchSlot())
        sectionBenchSlot() = new SectionBench();
    return *sectionBenchSlot();
}

// Every file below `root` with its bytes, and every folder with none.
inline std::map<QString, QByteArray> filesBelow(const QString& root)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString key = path.mid(root.size());
        QFile file(path);
        if (it.fileInfo().isDir())
            tree[key + QLatin1Char('/')] = {};
        else if (file.open(QIODevice::ReadOnly))
            tree[key] = file.readAll();
    }
    return tree;
}

// The served folder of one test, on the SFTP test server.
class ServedFolder
{
public:
    // False (with the reason) when the server of scripts/services.sh is missing.
    ::testing::AssertionResult open()
    {
        m_root = qEnvironmentVariable("QUORVANEM_SFTP_ROOT");
        m_user = qEnvironmentVariable("QUORVANEM_SFTP_USER");
        m_password = qEnvironmentVariable("QUORVANEM_SFTP_PASSWORD");
        m_port = qEnvironmentVariableIntValue("QUORVANEM_SFTP_PORT");
        if (m_root.isEmpty() || m_user.isEmpty() || m_port <= 0)
            return ::testing::AssertionFailure()
                   << "the SFTP test server is not set up: scripts/services.sh start_sftp_server "
                      "exports QUORVANEM_SFTP_ROOT/PORT/USER/PASSWORD";
        const auto* account = getpwnam(m_user.toUtf8().constData());
        if (!account)
            return ::testing::AssertionFailure() << "no such user " << m_user.toStdString();
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
        m_remote = QStringLiteral("/data/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        makeDir({});
        makeDir(QStringLiteral("configurations"));
        return ::testing::AssertionSuccess();
    }

    ~ServedFolder()
    {
        if (!m_remote.isEmpty()) {
            ::chmod(local(QStringLiteral("configurations")).toUtf8().constData(), 0755);
            QDir(local({})).removeRecursively();
        }
    }

    // The repository's setup root base on the server.
    const QString& remote() const { return m_remote; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }

    setups::SftpRepositorySettings settings() const
    {
        setups::SftpRepositorySettings settings;
        settings.knownHostsFile = m_keys.filePath(QStringLiteral("known_hosts"));
        settings.port = m_port;
        settings.timeout = std::chrono::milliseconds(3000);
        return settings;
    }

    QString local(const QString& relative) const
    {
        return m_root + m_remote + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    void makeDir(const QString& relative, mode_t mode = 0755) const
    {
        QDir().mkpath(local(relative));
        QString part;
        for (const auto& segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            part += (part.isEmpty() ? QString() : QStringLiteral("/")) + segment;
            own(local(part), 0755);
        }
        own(local(relative), mode);
    }

    void makeFile(const QString& relative, const QByteArray& bytes, mode_t mode = 0644) const
    {
        QFile file(local(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        own(local(relative), mode);
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(local(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void setMode(const QString& relative, mode_t mode) const
    {
        ASSERT_EQ(::chmod(local(relative).toUtf8().constData(), mode), 0);
    }

    // The device stores its configurations in the served "configurations" folder.
    void serveDeviceFolder(const QString& deviceFolder) const
    {
        QDir().mkpath(QFileInfo(deviceFolder).path());
        QFile::remove(deviceFolder);
        QDir(deviceFolder).removeRecursively();
        ASSERT_TRUE(QFile::link(local(QStringLiteral("configurations")), deviceFolder));
    }

private:
    void own(const QString& path, mode_t mode) const
    {
        ASSERT_EQ(::lchown(path.toUtf8().constData(), m_uid, m_gid), 0);
        ASSERT_EQ(::chmod(path.toUtf8().constData(), mode), 0);
    }

    QTemporaryDir m_keys;
    QString m_root, m_user, m_password, m_remote;
    int m_port = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Waits for the widget named `name` in `window`; null when none came.
template <typename T = QWidget>
T* waitForChild(QWidget& window, const QString& name, int ms = 15000)
{
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = window.findChild<T*>(name);
            return found && found->isVisible();
        },
        ms);
    return found && found->isVisible() ? found : nullptr;
}

// Presses the button `button` on the card named `card` once it shows.
inline bool answerCard(QWidget& window, const QString& card, const QString& button)
{
    auto* shown = waitForChild(window, card);
    if (!shown)
        return false;
    auto* pressed = shown->findChild<QPushButton*>(button);
    if (!pressed)
        return false;
    pressed->click();
    // The card is gone before the next one of the same name comes.
    return QTest::qWaitFor([&window, card] { return !window.findChild<QWidget*>(card); }, 20000);
}

} // namespace component_views::testing
