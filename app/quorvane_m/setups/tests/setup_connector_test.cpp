// The connect screen's road for an opened setup file, over the real bridge,
// plug-in and simulated bench: the file into the setups folder, the target
// resolved and connected, the apply left pending. One bridge per executable.

#include "quorvane/testing/pipe_file.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/opened_setup_files.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_connector.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "setup_archive_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace setups;
using connection::ConnectBloc;
using connection::DisconnectEvent;
using setups::testing::archiveOf;
using setups::testing::origin;
using testing_support::runToEnd;

// The connection layer, started with a first discovery, and the setups beside it.
struct RoadBench : connection::testing::ConnectionBench
{
    SftpRepository sftp{SftpRepositorySettings{}};
    QmsRepository qms{sftp};
    shell::SetupsFolderCubit setupsFolder{storage, [this] {
                                              return setupsRoot();
                                          }};
    OpenedSetupFiles opened{{}, nullptr};

    RoadBench() : ConnectionBench(true) {}

    QString setupsRoot() const { return folder.filePath("documents/QuorvaneM"); }

    SetupConnectorDependencies deps()
    {
        return {qms,     setupsFolder, opened,      discovery,
                storage, repository,   connectBloc, discoveryBloc};
    }
};

class OpenedSetupRoad : public ::testing::Test
{
protected:
    // One started bridge for the suite; it goes before the application.
    static void SetUpTestSuite() { s_bench = new RoadBench(); }
    static void TearDownTestSuite()
    {
        delete s_bench;
        s_bench = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(b().started);
        QDir(b().setupsRoot()).removeRecursively();
        b().qms.pendingApply.reset();
        m_window.resize(900, 700);
        m_window.setStyleSheet(QStringLiteral("background: #121212"));
        m_page = new connection::ConnectPage(b().pageDependencies(), &m_window);
        m_page->resize(900, 700);
        m_window.show();
    }
    void TearDown() override
    {
        if (b().devices.device()) {
            ASSERT_TRUE(runToEnd(b().connectBloc.add(DisconnectEvent{}), std::chrono::seconds(30)));
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return !b().discoveryBloc.isRunning(); }, 20000));
    }

    static RoadBench& b() { return *s_bench; }
    static inline RoadBench* s_bench = nullptr;

    QString fileWith(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    OpenedSetupOutcome open(const QString& path)
    {
        std::optional<OpenedSetupOutcome> outcome;
        EXPECT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                auto road = openSetupFile(m_page, path, b().deps());
                outcome = co_await std::move(road);
            }(),
            std::chrono::seconds(30)));
        return outcome.value_or(OpenedSetupOutcome::screenGone);
    }

    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(m_page); }

    QTemporaryDir m_files;
    QWidget m_window;
    connection::ConnectPage* m_page = nullptr;
};

TEST_F(OpenedSetupRoad, ALaunchFileIsStoredItsDeviceConnectedAndItsApplyLeftPending)
{
    const QByteArray bytes = archiveOf(origin("QV-1001", "daq.nd://127.0.0.9:1"));
    const QString path = fileWith("Bench Run.QMS", bytes);
    OpenedSetupFiles launched({"--verbose", path}, nullptr);
    auto deps = b().deps();
    SetupConnectorDependencies launchDeps{deps.qms,         deps.folder,       launched,
                                          deps.discovery,   deps.storage,      deps.repository,
                                          deps.connectBloc, deps.discoveryBloc};
    attachOpenedSetupRoad(*m_page, launchDeps);
    EXPECT_FALSE(launched.takeLaunchPath()) << "the page took it";

    ASSERT_TRUE(QTest::qWaitFor([] { return b().connectBloc.isConnected(); }, 20000))
        << notices().text().toStdString();
    EXPECT_EQ(b().devices.device()->deviceSerialNumber, "QV-1001")
        << "the listed device, not the origin's dead connection string";
    EXPECT_EQ(QmsRepository::readLocalQms("Bench Run", b().setupsRoot()), bytes);
    ASSERT_TRUE(b().qms.pendingApply);
    EXPECT_FALSE(b().qms.pendingApply->group);
    EXPECT_EQ(b().qms.pendingApply->name, "Bench Run");
    EXPECT_EQ(b().qms.pendingApply->root, b().setupsRoot());
}

TEST_F(OpenedSetupRoad, AGroupFileRebuildsTheGroupFromItsListedMembers)
{
    const QString group = QStringLiteral("RoadSetupGroup");
    const QByteArray bytes =
        archiveOf(std::nullopt, QmsGroup{group, std::nullopt}, {"QV-1001", "QV-1002"});
    EXPECT_EQ(open(fileWith("rig.qms", bytes)), OpenedSetupOutcome::connected)
        << notices().text().toStdString();
    const auto device = b().devices.device();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isGroupedDevice);
    EXPECT_EQ(b().devices.deviceGroupId(), group);
    EXPECT_EQ(device->groupSerialNumbers, (QStringList{"QV-1001", "QV-1002"}));
    const QString groups = b().setupsRoot() + "/groups";
    EXPECT_EQ(QmsRepository::readLocalQms("rig", groups), bytes);
    EXPECT_FALSE(QmsRepository::localSetupExists("rig", b().setupsRoot()));
    ASSERT_TRUE(b().qms.pendingApply);
    EXPECT_TRUE(b().qms.pendingApply->group);
    EXPECT_EQ(b().qms.pendingApply->root, groups);
    EXPECT_FALSE(b().qms.takePendingApply(false)) << "a single-device page leaves it";
    EXPECT_TRUE(b().qms.takePendingApply(true));

    ASSERT_TRUE(runToEnd(b().connectBloc.add(DisconnectEvent{}), std::chrono::seconds(30)));
    bool deleted = false;
    ASSERT_TRUE(runToEnd(
        [&]() -> QCoro::Task<> {
            deleted = co_await b().repository.deleteMultidevice(group);
        }(),
        std::chrono::seconds(30)));
    EXPECT_TRUE(deleted);
}

struct RefusedCase
{
    const char* name;
    QByteArray bytes;
    OpenedSetupOutcome outcome;
    ui_kit::NoticeColor color;
    const char* notice; // empty: the connect page's own refusal text
    bool stored;
};

TEST_F(OpenedSetupRoad, FilesThatCannotReachADeviceLeaveNothingPending)
{
    const RefusedCase cases[] = {
        {"not an archive", "PK\x03\x04 broken", OpenedSetupOutcome::unreadable,
         ui_kit::NoticeColor::red, "This setup file could not be read", false},
        {"no origin", archiveOf(std::nullopt), OpenedSetupOutcome::unreadable,
         ui_kit::NoticeColor::red, "This setup file could not be read", false},
        {"unknown serial", archiveOf(origin("ZZ-404")), OpenedSetupOutcome::deviceNotFound,
         ui_kit::NoticeColor::orange, "The device of this setup (ZZ-404) was not found", true},
        {"group without members listed",
         archiveOf(std::nullopt, QmsGroup{"Far", std::nullopt}, {"QV-1001", "ZZ-9"}),
         OpenedSetupOutcome::groupNotReachable, ui_kit::NoticeColor::orange,
         "The devices of group \"Far\" were not found: ZZ-9", true},
        {"refused connect", archiveOf(origin("ZZ-405", "daq.nd://127.0.0.9:1")),
         OpenedSetupOutcome::connectFailed, ui_kit::NoticeColor::red, "", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QDir(b().setupsRoot()).removeRecursively();
        notices().hide();
        EXPECT_EQ(open(fileWith("case.qms", row.bytes)), row.outcome);
        EXPECT_FALSE(b().connectBloc.isConnected());
        EXPECT_FALSE(b().qms.pendingApply);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices().isShowing(); }, 20000));
        EXPECT_EQ(notices().color(), row.color);
        if (*row.notice) {
            EXPECT_EQ(notices().text(), row.notice);
        } else {
            EXPECT_TRUE(notices().text().startsWith("Failed to connect to the device."))
                << notices().text().toStdString();
        }
        const QString stored =
            b().setupsRoot() +
            (row.outcome == OpenedSetupOutcome::groupNotReachable ? "/groups" : "");
        EXPECT_EQ(QmsRepository::localSetupExists("case", stored), row.stored);
    }
}

// Handed over by mistake: a pipe, which no writer feeds, and files past
// what an archive may hold are refused unread.
TEST_F(OpenedSetupRoad, PipesAndFilesPastTheArchiveLimitAreNotRead)
{
    testing_support::PipeFile pipe(m_files.filePath("pipe.qms"));
    ASSERT_TRUE(pipe.made());
    QFile huge(m_files.filePath("huge.qms"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(QmsLimits{}.maxTotalBytes + 1));
    huge.close();
    ASSERT_TRUE(QDir(m_files.path()).mkdir("folder.qms"));
    for (const QString& path : {pipe.path(), huge.fileName(), m_files.filePath("folder.qms")}) {
        SCOPED_TRACE(path.toStdString());
        notices().hide();
        EXPECT_EQ(open(path), OpenedSetupOutcome::unreadable);
        EXPECT_EQ(notices().text(), "This setup file could not be read");
        EXPECT_FALSE(b().qms.pendingApply);
        EXPECT_TRUE(QDir(b().setupsRoot()).isEmpty());
    }
    EXPECT_FALSE(pipe.readerWaited());
}

TEST_F(OpenedSetupRoad, AsksBeforeALocalSetupOfThatNameIsOverwritten)
{
    const QByteArray older = archiveOf(origin("QV-1001"), {}, {});
    ASSERT_TRUE(QDir().mkpath(b().setupsRoot()));
    ASSERT_TRUE(QmsRepository::writeLocalQms("Same", QByteArray("kept bytes"), b().setupsRoot()));
    const QString path = fileWith("Same.qms", older);

    std::optional<OpenedSetupOutcome> outcome;
    auto road = [&]() -> QCoro::Task<> {
        auto inner = openSetupFile(m_page, path, b().deps());
        outcome = co_await std::move(inner);
    };
    auto first = road();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window.findChild<QPushButton*>("OVERWRITE") != nullptr; }, 20000));
    testing_support::grabWidgetToPng(m_window, QStringLiteral("setups_overwrite_opened_setup"));
    m_window.findChild<QPushButton*>("CANCEL")->click();
    ASSERT_TRUE(runToEnd(std::move(first)));
    EXPECT_EQ(outcome, OpenedSetupOutcome::declined);
    EXPECT_EQ(QmsRepository::readLocalQms("Same", b().setupsRoot()), QByteArray("kept bytes"));
    EXPECT_FALSE(b().connectBloc.isConnected());
    EXPECT_FALSE(b().qms.pendingApply);

    testing_support::drainEvents();
    auto second = road();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window.findChild<QPushButton*>("OVERWRITE") != nullptr; }, 20000));
    m_window.findChild<QPushButton*>("OVERWRITE")->click();
    ASSERT_TRUE(runToEnd(std::move(second), std::chrono::seconds(30)));
    EXPECT_EQ(outcome, OpenedSetupOutcome::connected);
    EXPECT_EQ(QmsRepository::readLocalQms("Same", b().setupsRoot()), older);

    // The very same file again is stored without a question.
    ASSERT_TRUE(runToEnd(b().connectBloc.add(DisconnectEvent{}), std::chrono::seconds(30)));
    EXPECT_EQ(open(path), OpenedSetupOutcome::connected);
}

TEST_F(OpenedSetupRoad, FilesOpenedLaterGoTheSameRoadOnlyWhileNothingIsConnected)
{
    attachOpenedSetupRoad(*m_page, b().deps());
    const QString first = fileWith("later.qms", archiveOf(origin("QV-1002")));
    QMetaObject::invokeMethod(&b().opened, "opened", Q_ARG(QString, first));
    ASSERT_TRUE(QTest::qWaitFor([] { return b().connectBloc.isConnected(); }, 20000));
    EXPECT_EQ(b().devices.device()->deviceSerialNumber, "QV-1002");

    const QString second = fileWith("while connected.qms", archiveOf(origin("QV-1001")));
    QMetaObject::invokeMethod(&b().opened, "opened", Q_ARG(QString, second));
    QTest::qWait(300);
    EXPECT_EQ(b().devices.device()->deviceSerialNumber, "QV-1002")
        << "the main page's hook has files opened while a device is connected";
    EXPECT_FALSE(QmsRepository::localSetupExists("while connected", b().setupsRoot()));
}

// A main page whose CONNECT tab is a connect page of the bench, shown on its
// LIVE tab.
std::unique_ptr<shell::BottomNavigationPage> mainPageOf(RoadBench& bench)
{
    shell::NavigationTab connect;
    connect.page = shell::QvmNavigationPage::setup;
    connect.label = QStringLiteral("CONNECT");
    connect.icon = QStringLiteral("link");
    connect.makePage = [&bench](QWidget* parent, const shell::NavigationTab::Shared&) -> QWidget* {
        return new connection::ConnectPage(bench.pageDependencies(), parent);
    };
    shell::NavigationTab live;
    live.page = shell::QvmNavigationPage::live;
    live.label = QStringLiteral("LIVE");
    live.icon = QStringLiteral("dashboard");
    auto page = std::make_unique<shell::BottomNavigationPage>(
        std::vector<shell::NavigationTab>{connect, live}, shell::QvmNavigationPage::live);
    page->resize(900, 700);
    page->QWidget::show();
    return page;
}

TEST_F(OpenedSetupRoad, AFileOpenedWhileConnectedIsOfferedAndOpenedAfterTheDisconnect)
{
    ASSERT_TRUE(runToEnd(b().connectBloc.add([] {
        connection::ConnectToDeviceEvent event;
        event.device = b().discovery.findBySerialNumber("QV-1002");
        event.connectionString = event.device->deviceConnectionString.value_or(QString());
        return event;
    }()),
                         std::chrono::seconds(30)));
    ASSERT_TRUE(b().connectBloc.isConnected());
    const QString connectedName = b().devices.device()->deviceName.value_or(QString());
    const auto main = mainPageOf(b());
    attachOpenedSetupOffer(*main, b().deps());
    const QByteArray bytes = archiveOf(origin("QV-1001"));
    const QString path = fileWith("Rig Check.qms", bytes);
    const auto questions = [&] {
        return main->findChildren<QPushButton*>("DISCONNECT").size();
    };

    main->notifySetupFileOpened(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions() == 1; }, 20000));
    auto* card = main->findChild<QWidget*>("setupQuestionCard");
    ASSERT_NE(card, nullptr);
    QStringList texts;
    for (const auto* label : card->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Open Setup", "\"Rig Check\" was opened while " + connectedName +
                                                    " is connected. Disconnect and open it?"}));
    main->notifySetupFileOpened(path);
    testing_support::drainEvents();
    EXPECT_EQ(questions(), 1) << "one question at a time";
    testing_support::grabWidgetToPng(*main, QStringLiteral("setups_open_setup_while_connected"));

    main->findChild<QPushButton*>("CANCEL")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions() == 0; }, 20000));
    testing_support::drainEvents();
    EXPECT_EQ(b().devices.device()->deviceSerialNumber, "QV-1002");
    EXPECT_FALSE(QmsRepository::localSetupExists("Rig Check", b().setupsRoot()));
    EXPECT_FALSE(b().qms.pendingApply);
    EXPECT_EQ(main->currentPage(), shell::QvmNavigationPage::live);

    main->notifySetupFileOpened(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions() == 1; }, 20000));
    main->findChild<QPushButton*>("DISCONNECT")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return b().connectBloc.isConnected() &&
                   b().devices.device()->deviceSerialNumber == QStringLiteral("QV-1001");
        },
        20000));
    EXPECT_EQ(main->currentPage(), shell::QvmNavigationPage::setup);
    EXPECT_EQ(QmsRepository::readLocalQms("Rig Check", b().setupsRoot()), bytes);
    ASSERT_TRUE(b().qms.pendingApply);
    EXPECT_EQ(b().qms.pendingApply->name, "Rig Check");

    // With nothing connected the connect page's road has the file, not the offer.
    ASSERT_TRUE(runToEnd(b().connectBloc.add(DisconnectEvent{}), std::chrono::seconds(30)));
    main->notifySetupFileOpened(path);
    QTest::qWait(200);
    EXPECT_EQ(questions(), 0);
}

TEST_F(OpenedSetupRoad, TheRetargetPromptsReadTheConnectedDevicesModules)
{
    ASSERT_TRUE(runToEnd(b().connectBloc.add([] {
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.5:7422");
        return event;
    }()),
                         std::chrono::seconds(30)));
    ASSERT_TRUE(b().connectBloc.isConnected());
    const connection::OpenDAQDevice gateway = *b().devices.device();
    ASSERT_EQ(gateway.deviceSerialNumber, "QV-GW01");

    const auto listed = [](QString id) {
        std::optional<std::vector<QmsSubdevice>> result;
        EXPECT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                auto reading = readDeviceSubdevices(b().repository, id);
                result = co_await std::move(reading);
            }(),
            std::chrono::seconds(30)));
        return result;
    };
    EXPECT_FALSE(listed(QStringLiteral(" "))) << "a blank id";
    EXPECT_FALSE(listed(*gateway.id + QStringLiteral("/Dev/Nope"))) << "not in the tree";
    const auto modules = listed(*gateway.id);
    ASSERT_TRUE(modules);
    ASSERT_EQ(modules->size(), 2U);
    const QStringList serials{"QV-2001", "QV-2002"};
    const QStringList names{"Granvelt G1", "Granvelt G2"};
    for (std::size_t i = 0; i < 2; ++i) {
        const QmsSubdevice& module = (*modules)[i];
        SCOPED_TRACE(module.slot.toStdString());
        EXPECT_FALSE(module.slot.isEmpty());
        EXPECT_FALSE(module.slot.contains('/'));
        EXPECT_EQ(module.model, "Granvelt");
        EXPECT_EQ(module.deviceName, names[int(i)]);
        EXPECT_EQ(module.manufacturer, "Quorvane");
        EXPECT_EQ(module.serialNumber, serials[int(i)]);
    }

    // A configuration made on another gateway: with both modules it is
    // repointed without a question; with one the modules wording lists them.
    const auto configWith = [&](std::size_t count) {
        QString items;
        for (std::size_t i = 0; i < count; ++i)
            items += QStringLiteral("%1\"%2\":{\"name\":\"Granvelt\",\"serialNumber\":\"%3\"}")
                         .arg(i ? "," : "", (*modules)[i].slot, serials[int(i)]);
        return QStringLiteral(R"({"serialNumber":"GW0099","name":"GatewayDevice",)"
                              R"("Dev":{"items":{%1}},"sig":"/Dev/GW0099/ch"})")
            .arg(items);
    };
    std::optional<std::optional<ConfigForDevice>> result;
    QString json;
    const auto resolve = [&]() -> QCoro::Task<> {
        auto resolving =
            resolveConfigForDevice(&m_window, json, gateway, subdeviceListing(b().repository));
        result = co_await std::move(resolving);
    };

    json = configWith(2);
    ASSERT_TRUE(runToEnd(resolve(), std::chrono::seconds(30)));
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE((*result)->changed);
    EXPECT_TRUE((*result)->json.contains("/Dev/QV-GW01/ch")) << (*result)->json.toStdString();

    json = configWith(1);
    result.reset();
    auto running = resolve();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window.findChild<QPushButton*>("LOAD ANYWAY") != nullptr; }, 20000));
    QStringList texts;
    for (const auto* label :
         m_window.findChild<QWidget*>("setupQuestionCard")->findChildren<QLabel*>())
        texts << label->text();
    const QString moduleSlots[] = {(*modules)[0].slot, (*modules)[1].slot};
    EXPECT_TRUE(texts.contains(
        "This setup was created on a GatewayDevice with different modules.\n\nSetup: " +
        moduleSlots[0] + " Granvelt (QV-2001)\nThis device: " + moduleSlots[0] +
        " Granvelt (QV-2001), " + moduleSlots[1] +
        " Granvelt (QV-2002)\n\nSignal references will be repointed, but inputs on modules "
        "this device does not have stay disconnected. Load it anyway?"))
        << texts.join(" | ").toStdString();
    m_window.findChild<QPushButton*>("CANCEL")->click();
    ASSERT_TRUE(runToEnd(std::move(running), std::chrono::seconds(30)));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << "declined";
}

TEST(QuorvaneMAppSetups, TheAppOwnsTheSetupStoreTheFolderAndTheOpenedFiles)
{
    QTemporaryDir dir;
    shell::QuorvaneMApp app({"-x", "/tmp/a.qms"}, {dir.filePath("docs"), dir.filePath("support")});
    EXPECT_EQ(app.openedSetupFiles().takeLaunchPath(), "/tmp/a.qms");
    EXPECT_EQ(app.sftpRepository().host(), QString());
    EXPECT_EQ(app.sftpRepository().currentPath(), "/");
    EXPECT_FALSE(app.qmsRepository().pendingApply);
    ASSERT_TRUE(runToEnd(app.setupsFolderCubit().ready()));
    EXPECT_EQ(app.setupsFolderCubit().state().effectiveRoot(),
              QDir(dir.filePath("docs")).filePath("QuorvaneM"));

    // The main page hears of files opened later.
    QStringList heard;
    std::unique_ptr<shell::BottomNavigationPage> page(app.createMainPage(nullptr));
    page->setSetupFileOpenedHandler([&](const QString& path) { heard << path; });
    QMetaObject::invokeMethod(&app.openedSetupFiles(), "opened", Q_ARG(QString, "/b.qms"));
    EXPECT_EQ(heard, QStringList{"/b.qms"});
}

} // namespace
