// The setups page and the device file browser over the bench's own SFTP:
// QV-1001 serves its folder from this process, at the address of its
// connection string, with the build's default login, as ./run.sh has it.
// No system SSH server is used.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/setups/sftp_default_login.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

class NoViews : public SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_bench_sftp"); }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

// A port nothing listens on now, for the bench's devices to take.
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class BenchSftpRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_port = freePort();
        // Before the bench starts: the devices serve on this port, and a fresh device folder
        // holds what the app's own bench starts with.
        ::setenv("QUORVANEM_BENCH_SFTP_PORT", QByteArray::number(s_port).constData(), 1);
        ::setenv("QUORVANEM_BENCH_SEED", "1", 1);
        ::unsetenv("QUORVANEM_BENCH_SFTP_USER");
        ::unsetenv("QUORVANEM_BENCH_SFTP_PASSWORD");
        s_bench = new connection::testing::ConnectionBench(true);
    }
    static void TearDownTestSuite()
    {
        delete s_bench;
        s_bench = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_port, 0);
        ASSERT_TRUE(s_bench->started);
        if (!s_bench->devices.device()) {
            ASSERT_TRUE(runToEnd(s_bench->connectBloc.add([] {
                connection::ConnectToDeviceEvent event;
                event.device = s_bench->discovery.findBySerialNumber("QV-1001");
                event.connectionString = event.device->deviceConnectionString.value_or(QString());
                return event;
            }()),
                                 std::chrono::seconds(30)));
        }
        ASSERT_TRUE(s_bench->devices.device());
        s_bench->storage.setSetupsSource(shell::SetupsSource::device);
        SftpRepositorySettings settings;
        settings.knownHostsFile = m_keys.filePath(QStringLiteral("known_hosts"));
        settings.port = s_port;
        m_sftp = std::make_unique<SftpRepository>(settings, shippedSftpDefaultLogin());
        m_qms = std::make_unique<QmsRepository>(*m_sftp);
        m_folder = std::make_unique<shell::SetupsFolderCubit>(
            s_bench->storage, [this] { return m_documents.path(); });
        m_window.resize(900, 700);
        m_window.show();
        QObject::connect(
            ui_kit::NoticeHost::of(&m_window), &ui_kit::NoticeHost::shown, &m_window,
            [this](const QString& text, ui_kit::NoticeColor) { m_notices.push_back(text); });
    }

    void TearDown() override { delete m_page; }

    static QString served(const QString& relative)
    {
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") +
               QStringLiteral("/QV-1001/configurations/") + relative;
    }

    DeviceSetupsPage& open()
    {
        delete m_page;
        DeviceSetupsPageDeps deps{s_bench->repository,
                                  s_bench->devices,
                                  s_bench->locks,
                                  s_bench->discovery,
                                  s_bench->storage,
                                  *m_folder,
                                  m_users,
                                  *m_sftp,
                                  *m_qms,
                                  m_views,
                                  {},
                                  m_dialogs,
                                  {},
                                  {},
                                  {},
                                  {},
                                  &s_bench->clock};
        deps.viewRebuild = [](const common::Json& view) {
            return view;
        };
        deps.reloadDeviceStructure = [] {
        };
        // The device record as discovery gives it: the host is the connection string's.
        const auto device = *s_bench->devices.device();
        m_page = new DeviceSetupsPage(
            deps, {device, device.id.value_or(QString()), std::nullopt, std::nullopt}, &m_window);
        m_page->resize(m_window.size());
        m_page->show();
        settle();
        return *m_page;
    }

    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return m_page && !m_page->state().loading && !m_page->state().backgroundBusy &&
                       m_page->state().thumbnailsLoading.isEmpty();
            },
            30000))
            << "the page did not settle";
        QCoreApplication::processEvents();
    }

    QPushButton* visibleButton(const QString& name) const
    {
        QPushButton* newest = nullptr;
        for (auto* button : m_window.findChildren<QPushButton*>(name))
            if (button->isVisible() && button->isEnabled())
                newest = button;
        return newest;
    }

    void press(const QString& name)
    {
        QPushButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (button = visibleButton(name)); }, 20000))
            << "no button " << name.toStdString();
        button->click();
    }

    bool noticed(const QString& text) const
    {
        return std::find(m_notices.begin(), m_notices.end(), text) != m_notices.end();
    }

    static inline connection::testing::ConnectionBench* s_bench = nullptr;
    static inline int s_port = 0;
    QTemporaryDir m_keys;
    QTemporaryDir m_documents;
    std::unique_ptr<SftpRepository> m_sftp;
    std::unique_ptr<QmsRepository> m_qms;
    std::unique_ptr<shell::SetupsFolderCubit> m_folder;
    shell::UserRepository m_users;
    NoViews m_views;
    platform::ScriptedFileDialogs m_dialogs;
    std::vector<QString> m_notices;
    QWidget m_window;
    QPointer<DeviceSetupsPage> m_page;
};

TEST_F(BenchSftpRoad, TheDeviceListsItsSetupsWithoutABanner)
{
    auto& page = open();
    EXPECT_EQ(page.sftpHost(), std::optional<QString>("127.0.0.1"));
    EXPECT_TRUE(page.state().sftpConnected);
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
    EXPECT_TRUE(page.state().configurations.contains("Default"));
    EXPECT_TRUE(page.state().deviceSetups.contains("Default")) << "its archive is on the device";
    EXPECT_NE(page.tileOf("Default"), nullptr);
    // The device's key is pinned, for its address and the bench's port.
    QFile pinned(m_keys.filePath(QStringLiteral("known_hosts")));
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pinned.readAll().startsWith("127.0.0.1 " + QByteArray::number(s_port) + " "));
}

TEST_F(BenchSftpRoad, ANewSetupIsSavedOnTheDevice)
{
    auto& page = open();
    press(QStringLiteral("Create a new setup"));
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (field = m_window.findChild<QLineEdit*>(kSetupNameFieldName)); }, 20000));
    field->setText(QStringLiteral("Bench_run"));
    press(QStringLiteral("CREATE"));
    // Answers the question about the current views, where one is asked.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (auto* no = visibleButton(QStringLiteral("NO")))
                no->click();
            return noticed(QStringLiteral("Setup \"Bench_run\" created"));
        },
        30000))
        << "notices: " << QStringList(m_notices.begin(), m_notices.end()).join(" | ").toStdString();
    settle();
    EXPECT_TRUE(QFile::exists(served("Bench_run.json")));
    QFile archive(served("Bench_run/Bench_run.qms"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly)) << "the archive was uploaded beside it";
    EXPECT_TRUE(archive.readAll().startsWith("PK"));
    EXPECT_TRUE(page.state().deviceSetups.contains("Bench_run"));
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Bench_run"));
}

TEST_F(BenchSftpRoad, ATapLoadsASetupFromTheDevice)
{
    auto& page = open();
    auto* tile = page.tileOf("Default");
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    press(QStringLiteral("LOAD"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (auto* keep = visibleButton(QStringLiteral("KEEP CURRENT")))
                keep->click();
            return page.state().activeConfiguration == std::optional<QString>("Default") &&
                   !page.state().loading && !page.state().backgroundBusy;
        },
        30000))
        << "notices: " << QStringList(m_notices.begin(), m_notices.end()).join(" | ").toStdString();
    settle();
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Default"));
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
}

TEST_F(BenchSftpRoad, TheDeviceFileBrowserListsTheDeviceFolder)
{
    SftpBloc bloc(*m_sftp, [](const std::exception_ptr&) {});
    const auto device = *s_bench->devices.device();
    auto* page = new SftpPage(device, bloc, m_dialogs, &m_window);
    page->resize(m_window.size());
    page->show();
    const auto listed = [&](const QString& name) {
        for (const auto& item : m_sftp->items())
            if (sftpItemName(item) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(QStringLiteral("configurations")); }, 30000))
        << "the root of the device's folder was not listed";
    EXPECT_EQ(m_sftp->currentPath(), QStringLiteral("/"));
    bool shown = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* label : page->findChildren<QLabel*>())
                shown = shown || (label->isVisible() && label->text() == "configurations");
            return shown;
        },
        10000))
        << "no row for the folder";
    delete page;
}

} // namespace
} // namespace setups::testing
