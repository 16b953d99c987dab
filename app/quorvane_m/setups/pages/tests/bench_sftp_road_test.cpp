// The setups page and the device file browser over the bench's own SFTP:
// QV-1001 serves its folder from this process, at the address of its
// connection string, with the build's default login, as ./run.sh has it.
// No system SSH server is used.

#include "bench.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/setups/setups_feature.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvane_m/setups/sftp_default_login.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/common/json.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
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

// The bench lives once per process: the suites that need it started their own way run in a
// process of their own (CTest runs them so) and skip where another one started it first.
bool benchStarted = false;

class BenchSftpRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_port = freePort();
        startBench();
    }
    // This process's bench, on s_port; it starts once per process.
    static void startBench()
    {
        // Before the bench starts: the devices serve on this port, and a fresh device folder
        // holds what the app's own bench starts with.
        ::setenv("QUORVANEM_BENCH_SFTP_PORT", QByteArray::number(s_port).constData(), 1);
        ::setenv("QUORVANEM_BENCH_SEED", "1", 1);
        ::unsetenv("QUORVANEM_BENCH_SFTP_USER");
        ::unsetenv("QUORVANEM_BENCH_SFTP_PASSWORD");
        benchStarted = true;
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
        // As the app has it: a device is asked where it announces its server.
        m_sftp->setPortOfHost(announcedSftpPorts(s_bench->devices, s_bench->discovery));
        m_qms = std::make_unique<QmsRepository>(*m_sftp);
        m_folder = std::make_unique<shell::SetupsFolderCubit>(
            s_bench->storage, [this] { return m_documents.path(); });
        m_window.resize(900, 700);
        m_window.show();
        QObject::connect(
            ui_kit::NoticeHost::of(&m_window), &ui_kit::NoticeHost::shown, &m_window,
            [this](const QString& text, ui_kit::NoticeColor) { m_notices.push_back(text); });
    }

    void TearDown() override
    {
        delete m_page;
        // The next test starts from a control connection again.
        const auto device = s_bench ? s_bench->devices.device() : std::nullopt;
        if (device && device->clientType != connection::ClientType::control)
            EXPECT_TRUE(runToEnd(s_bench->connectBloc.add(connection::DisconnectEvent{}),
                                 std::chrono::seconds(30)));
    }

    static QString served(const QString& relative)
    {
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") +
               QStringLiteral("/QV-1001/configurations/") + relative;
    }

    // Every file below a folder with its bytes.
    static std::map<QString, QByteArray> filesBelow(const QString& folder)
    {
        std::map<QString, QByteArray> files;
        QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            QFile file(walk.next());
            files[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unread>";
        }
        return files;
    }

    static void reconnect(connection::ClientType type)
    {
        ASSERT_TRUE(runToEnd(s_bench->connectBloc.add(connection::DisconnectEvent{}),
                             std::chrono::seconds(30)));
        connection::ConnectToDeviceEvent event;
        event.device = s_bench->discovery.findBySerialNumber("QV-1001");
        ASSERT_TRUE(event.device);
        event.connectionString = event.device->deviceConnectionString.value_or(QString());
        event.clientType = type;
        ASSERT_TRUE(runToEnd(s_bench->connectBloc.add(std::move(event)), std::chrono::seconds(30)));
        ASSERT_TRUE(s_bench->devices.device());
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

    // The device file browser on the connected device, once the root is listed.
    SftpPage* openFileBrowser(SftpBloc& bloc)
    {
        const auto device = *s_bench->devices.device();
        auto* page = new SftpPage(device, bloc, m_dialogs, &m_window);
        page->resize(m_window.size());
        page->show();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return listed(QStringLiteral("configurations")); }, 30000))
            << "the root of the device's folder was not listed";
        return page;
    }

    bool listed(const QString& name) const
    {
        for (const auto& item : m_sftp->items())
            if (sftpItemName(item) == name)
                return true;
        return false;
    }

    // The dialog's button of the row's entry, once the dialog has opened.
    void pressInDialogOf(SftpPage* page, const QString& entry, const char* dialog,
                         const QString& button)
    {
        QWidget* row = nullptr;
        for (auto* candidate : page->findChildren<QWidget*>(SftpPage::kRowName))
            if (candidate->property("entryName").toString() == entry && candidate->isVisible())
                row = candidate;
        ASSERT_NE(row, nullptr) << "no row for " << entry.toStdString();
        auto* more = row->findChild<QPushButton*>(QStringLiteral("sftpRowMore"));
        ASSERT_NE(more, nullptr);
        more->click();
        QWidget* shown = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (shown = m_window.findChild<QWidget*>(dialog)); }, 10000))
            << "no " << dialog;
        auto* pressed = shown->findChild<QPushButton*>(button);
        ASSERT_NE(pressed, nullptr) << button.toStdString();
        pressed->click();
    }

    bool noticed(const QString& text) const
    {
        return std::find(m_notices.begin(), m_notices.end(), text) != m_notices.end();
    }
    std::string notices() const
    {
        return QStringList(m_notices.begin(), m_notices.end()).join(" | ").toStdString();
    }

    // "Create a new setup" of that name, to its notice.
    void create(const QString& name)
    {
        press(QStringLiteral("Create a new setup"));
        QLineEdit* field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (field = m_window.findChild<QLineEdit*>(kSetupNameFieldName)); }, 20000));
        field->setText(name);
        press(QStringLiteral("CREATE"));
        // Answers the question about the current views, where one is asked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (auto* no = visibleButton(QStringLiteral("NO")))
                    no->click();
                return noticed(QStringLiteral("Setup \"%1\" created").arg(name));
            },
            30000))
            << "notices: " << notices();
        settle();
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
    create(QStringLiteral("Bench_run"));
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
        << "notices: " << notices();
    settle();
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Default"));
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
}

TEST_F(BenchSftpRoad, TheSearchFieldTakesEveryLetterTyped)
{
    auto& page = open();
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    auto* field = page.findChild<QLineEdit*>(DeviceSetupsPage::kSearchFieldName);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    // One letter at a time, as an operator types: each one rebuilds the page before the next.
    const QString typed = QStringLiteral("eFa");
    for (const QChar letter : typed) {
        QSignalSpy rebuilt(&page, &DeviceSetupsPage::rebuilt);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field) << "the field lost the focus before '" << letter.toLatin1()
                                  << "'";
        QTest::keyClicks(focused, QString(letter));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuilt.isEmpty(); }, 10000))
            << "'" << letter.toLatin1() << "' changed nothing";
    }
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(field->cursorPosition(), typed.size());
    EXPECT_EQ(page.state().searchQuery, typed);
    ASSERT_FALSE(page.entries().empty());
    for (const auto& entry : page.entries())
        EXPECT_TRUE(entry.name.contains(typed, Qt::CaseInsensitive)) << entry.name.toStdString();
    EXPECT_NE(page.tileOf("Default"), nullptr);
    // A letter typed in the middle goes where the cursor is, and the cursor stays after it.
    field->setCursorPosition(1);
    QSignalSpy rebuilt(&page, &DeviceSetupsPage::rebuilt);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuilt.isEmpty(); }, 10000));
    EXPECT_EQ(field->text(), QStringLiteral("exFa"));
    EXPECT_TRUE(page.entries().empty());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST_F(BenchSftpRoad, AViewOnlyConnectionNeitherOffersNorRunsAnUpload)
{
    reconnect(connection::ClientType::viewOnly);
    auto& page = open();
    ASSERT_TRUE(page.viewOnlyClient());
    ASSERT_TRUE(page.state().sftpConnected) << "the device's setups are listed";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return visibleButton(QStringLiteral("Refresh setups")); }, 20000))
        << "the tool row is not shown";
    EXPECT_EQ(visibleButton(QStringLiteral("Upload .qms file")), nullptr);

    // Started all the same (a control left over from before the session changed).
    const QString upload = m_documents.filePath(QStringLiteral("Viewer_upload.qms"));
    ASSERT_TRUE(QFile::copy(served("Default/Default.qms"), upload));
    m_dialogs.answer(upload);
    const auto before = filesBelow(served({}));
    const auto active = page.state().activeConfiguration;
    ASSERT_TRUE(runToEnd(page.uploadQms(true), std::chrono::seconds(30)));
    EXPECT_TRUE(noticed(QStringLiteral(
        "Connected as a view client — setups can only be loaded from a control connection")))
        << notices();
    EXPECT_TRUE(m_dialogs.requests().empty()) << "no file was asked for";
    settle();
    EXPECT_EQ(filesBelow(served({})), before) << "the device's files are as they were";
    EXPECT_EQ(page.state().activeConfiguration, active);
}

TEST_F(BenchSftpRoad, TheDeviceFileBrowserListsTheDeviceFolder)
{
    SftpBloc bloc(*m_sftp, [](const std::exception_ptr&) {});
    auto* page = openFileBrowser(bloc);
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

// A second app on this machine: another app's bench already serves the port, from that
// app's own folder, when this process's bench starts.
class SecondBenchSftpRoad : public BenchSftpRoad
{
protected:
    static void SetUpTestSuite()
    {
        if (benchStarted) {
            s_late = true;
            return;
        }
        s_port = freePort();
        ::unsetenv("QUORVANEM_BENCH_SFTP_USER");
        ::unsetenv("QUORVANEM_BENCH_SFTP_PASSWORD");
        s_otherHome = new QTemporaryDir;
        auto spec = daq::sim::parseBench(daq::sim::defaultBenchText());
        spec.folder = s_otherHome->filePath(QStringLiteral("bench")).toStdString();
        s_other = new daq::sim::Bench(spec);
        s_other->serveFiles(s_port, daq::sim::benchSftpLogin(), true);
        // A setup only the other app's device holds.
        const QString root = otherServed({});
        QDir(root).mkpath(QStringLiteral("Other_app_setup"));
        QFile::copy(root + QStringLiteral("Default/Default.qms"),
                    root + QStringLiteral("Other_app_setup/Other_app_setup.qms"));
        QFile::copy(root + QStringLiteral("Default.json"),
                    root + QStringLiteral("Other_app_setup.json"));
        startBench();
    }
    static void TearDownTestSuite()
    {
        BenchSftpRoad::TearDownTestSuite();
        delete s_other;
        s_other = nullptr;
        delete s_otherHome;
        s_otherHome = nullptr;
    }
    void SetUp() override
    {
        if (s_late)
            GTEST_SKIP() << "needs a process of its own: this one's bench started first";
        BenchSftpRoad::SetUp();
    }

    static QString otherServed(const QString& relative)
    {
        return s_otherHome->filePath(QStringLiteral("bench/QV-1001/configurations/")) + relative;
    }

    static inline bool s_late = false;
    static inline QTemporaryDir* s_otherHome = nullptr;
    static inline daq::sim::Bench* s_other = nullptr;
};

TEST_F(SecondBenchSftpRoad, ItsSetupsAreThoseOfItsOwnDevice)
{
    ASSERT_TRUE(QFile::exists(otherServed("Other_app_setup/Other_app_setup.qms")));
    auto& page = open();
    EXPECT_TRUE(page.state().sftpConnected);
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
    EXPECT_TRUE(page.state().deviceSetups.contains("Default"));
    EXPECT_FALSE(page.state().deviceSetups.contains("Other_app_setup"))
        << "listed from the other app's folder";
    const auto announced = s_bench->devices.device()->sftpPort();
    ASSERT_TRUE(announced) << "the device names where it serves";
    EXPECT_NE(*announced, s_port) << "the other app's bench holds that port";
    QFile pinned(m_keys.filePath(QStringLiteral("known_hosts")));
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pinned.readAll().startsWith("127.0.0.1 " + QByteArray::number(*announced) + " "))
        << "the key of this process's device is pinned";

    create(QStringLiteral("Own_run"));
    EXPECT_TRUE(QFile::exists(served("Own_run/Own_run.qms")));
    EXPECT_TRUE(QFile::exists(served("Own_run.json")));
    EXPECT_FALSE(QFile::exists(otherServed("Own_run/Own_run.qms")));
    EXPECT_FALSE(QFile::exists(otherServed("Own_run.json")));
}

// The app object started with a group setup file, as `quorvane_m GroupFile.qms` starts: the
// connect page's road and the setups tab of the running app's layers, over the real bridge,
// plug-in and bench, whose devices serve their own files.
class GroupFileRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (benchStarted)
            GTEST_SKIP() << "needs a process of its own: this one's bench started first";
        benchStarted = true;
        ::setenv("QUORVANEM_BENCH_FOLDER", m_home.filePath("bench").toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        ::setenv("QUORVANEM_BENCH_SEED", "1", 1);
        ::setenv("QUORVANEM_BENCH_SFTP_PORT", QByteArray::number(freePort()).constData(), 1);
        ::unsetenv("QUORVANEM_BENCH_SFTP_USER");
        ::unsetenv("QUORVANEM_BENCH_SFTP_PASSWORD");
    }
    void TearDown() override
    {
        if (m_connection && m_connection->connectBloc().isConnected())
            EXPECT_TRUE(runToEnd(m_connection->connectBloc().add(connection::DisconnectEvent{}),
                                 std::chrono::seconds(30)));
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_setups.reset();
        m_connection.reset();
        m_app.reset();
    }

    // A group archive of the two members, each with a configuration it can load.
    QString groupFile(const QString& name, const QString& group)
    {
        std::vector<QmsSetupMember> members;
        QmsArchive archive;
        archive.addFile(QStringLiteral("config.json"), {});
        archive.addFile(QStringLiteral("views.json"), "[]");
        for (const char* serial : {"QV-1001", "QV-1002"}) {
            QmsOrigin origin;
            origin.serialNumber = QString::fromLatin1(serial);
            const QByteArray config =
                QByteArray(R"({"serialNumber":")") + serial + R"(","values":{}})";
            members.push_back({origin, QString::fromUtf8(config)});
            archive.addFile(memberConfigEntry(QString::fromLatin1(serial)), config);
        }
        archive.addFile(QStringLiteral("meta.json"),
                        QByteArray::fromStdString(common::writeJson(
                            *qmsMetaJson(std::nullopt, QmsGroup{group, std::nullopt}, members))));
        const QString path = m_home.filePath(name + QStringLiteral(".qms"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeZip(archive));
        return path;
    }

    void start(const QString& path)
    {
        const QString documents = m_home.filePath(QStringLiteral("documents"));
        QDir().mkpath(documents);
        m_app = shell::buildQuorvaneMApp({QStringLiteral("quorvane_m"), path},
                                         {documents, m_home.filePath(QStringLiteral("support"))});
        m_app->sftpRepository().setDefaultLogin(shippedSftpDefaultLogin());
        m_app->appSettingsRepository().walkthrough.enabled = false;
        m_connection = connection::ConnectionFeature::install(*m_app);
        m_setups = SetupsFeature::install(*m_app, *m_connection);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        auto* root = m_app->createRootStack(m_window.get());
        root->resize(m_window->size());
        QObject::connect(ui_kit::NoticeHost::of(root), &ui_kit::NoticeHost::shown, root,
                         [this](const QString& text, ui_kit::NoticeColor) { m_notices << text; });
        m_window->show();
    }

    QString memberFile(const char* serial, const QString& name) const
    {
        return m_home.filePath(QStringLiteral("bench/%1/configurations/%2.json")
                                   .arg(QString::fromLatin1(serial), name));
    }

    QTemporaryDir m_home;
    std::unique_ptr<shell::QuorvaneMApp> m_app;
    std::unique_ptr<connection::ConnectionFeature> m_connection;
    std::unique_ptr<SetupsFeature> m_setups;
    std::unique_ptr<QWidget> m_window;
    QStringList m_notices;
};

TEST_F(GroupFileRoad, TheGroupIsConnectedAndItsSetupAppliedToEveryMember)
{
    const QString group = QStringLiteral("RigOfTwo");
    start(groupFile(QStringLiteral("GroupSetup1"), group));
    const QString applied = QStringLiteral("Applied \"GroupSetup1\" to 2 devices");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_notices.contains(applied); }, 60000))
        << "notices: " << m_notices.join(" | ").toStdString();
    const auto device = m_connection->devices().device();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isGroupedDevice);
    EXPECT_EQ(m_connection->devices().deviceGroupId(), group);
    EXPECT_TRUE(QmsRepository::localSetupExists(
        QStringLiteral("GroupSetup1"),
        m_home.filePath(QStringLiteral("documents/QuorvaneM/groups"))));
    for (const char* serial : {"QV-1001", "QV-1002"}) {
        QFile written(memberFile(serial, QStringLiteral("GroupSetup1")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << serial << ": its configuration file";
        EXPECT_TRUE(written.readAll().contains(serial));
    }
    // The SETUPS tab shows the group's page, which offers the setup's views last.
    DeviceSetupsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* shown : m_window->findChildren<DeviceSetupsPage*>())
                if (shown->isVisible())
                    page = shown;
            return page != nullptr;
        },
        20000));
    EXPECT_TRUE(page->groupMode());
    QPushButton* keep = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* button : m_window->findChildren<QPushButton*>("KEEP CURRENT"))
                if (button->isVisible())
                    keep = button;
            return keep != nullptr;
        },
        20000));
    keep->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page && !page->state().loading && !page->state().backgroundBusy; }, 20000));
    EXPECT_EQ(page->state().loadedGroupSetup, std::optional<QString>("GroupSetup1"));
}

TEST_F(BenchSftpRoad, TheDeviceFileBrowserDownloadsAFolderAsAZipAndSaysAFailureInRed)
{
    const auto root = qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") + QStringLiteral("/QV-1001/");
    {
        QFile doomed(root + QStringLiteral("gone.txt"));
        ASSERT_TRUE(doomed.open(QIODevice::WriteOnly));
        doomed.write("soon gone");
    }
    SftpBloc bloc(*m_sftp, [](const std::exception_ptr&) {});
    auto* page = openFileBrowser(bloc);
    ASSERT_TRUE(listed(QStringLiteral("gone.txt")));

    const QString saved = m_documents.filePath(QStringLiteral("configurations.zip"));
    m_dialogs.answer(saved);
    pressInDialogOf(page, QStringLiteral("configurations"), "sftpFolderDialog",
                    QStringLiteral("DOWNLOAD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticed("Downloaded to " + saved); }, 30000))
        << "notices: " << QStringList(m_notices.begin(), m_notices.end()).join(" | ").toStdString();
    EXPECT_EQ(m_dialogs.requests().back().proposedName, QStringLiteral("configurations.zip"));
    QFile archive(saved);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const auto opened = openQms(archive.readAll());
    std::map<QString, QByteArray> zipped;
    for (const auto& entry : opened.entries())
        zipped[entry.name] = entry.data;
    // Every file of the device's folder, at its place below it.
    std::map<QString, QByteArray> onDisk;
    const QString folder = root + QStringLiteral("configurations/");
    for (const auto& [path, bytes] : filesBelow(folder))
        onDisk[path.mid(folder.size())] = bytes;
    EXPECT_TRUE(zipped.count(QStringLiteral("Default/Default.qms")));
    EXPECT_TRUE(zipped.count(QStringLiteral("Default.json")));
    EXPECT_EQ(zipped, onDisk);

    // Listed, then gone from the device before the operator asks for it.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("gone.txt")));
    const auto asked = m_dialogs.requests().size();
    pressInDialogOf(page, QStringLiteral("gone.txt"), "sftpFileDialog", QStringLiteral("DOWNLOAD"));
    auto* notices = ui_kit::NoticeHost::of(&m_window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notices->text() == QStringLiteral("Failed to download \"gone.txt\""); },
        30000))
        << "notices: " << QStringList(m_notices.begin(), m_notices.end()).join(" | ").toStdString();
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(m_dialogs.requests().size(), asked) << "nothing is offered for saving";
    delete page;
}

} // namespace
} // namespace setups::testing
