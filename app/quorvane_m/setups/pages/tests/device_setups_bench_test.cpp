// The device setups page over the real bridge, plug-in and bench (QV-1001 on
// the manual clock) with the SFTP test server: QV-1001 stores and loads its
// configurations in the served setup root, so both stores of a setup are
// the ones the page reads.

#include "bench_sftp_server.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/pipe_file.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/setup_tile.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "tcp_relay.h"
#include "zip_fixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <iostream>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

class PageViews : public SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_pages_test"); }
    void loadConfig(std::vector<common::Json> views) override { loaded.push_back(views); }
    std::vector<common::Json> currentViews() const override
    {
        return {common::Json::parse(R"({"name":"Live","areas":[]})")};
    }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
    std::vector<std::vector<common::Json>> loaded;
};

QByteArray configOf(const QString& serial, int value = 1)
{
    return QStringLiteral(R"({"serialNumber":"%1","values":{"Dev/%1/SampleRate":%2}})")
        .arg(serial)
        .arg(value)
        .toUtf8();
}

std::map<QString, QByteArray> entriesOf(const QByteArray& archive)
{
    std::map<QString, QByteArray> files;
    for (const auto& entry : listZip(archive))
        files[entry.name] = entry.data;
    return files;
}

class DeviceSetupsBench : public BenchSftpServer
{
protected:
    void SetUp() override
    {
        BenchSftpServer::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(connectBenchTo(QStringLiteral("QV-1001")));
        ASSERT_TRUE(s_bench->devices.device());
        // Every page opens on the device source unless a test chooses the local one.
        s_bench->storage.setSetupsSource(shell::SetupsSource::device);
        m_qms = std::make_unique<QmsRepository>(*m_repository, m_remote);
        makeDir(QStringLiteral("configurations"));
        // QV-1001 keeps its configurations in the served setup root.
        const QString own = deviceFolder();
        QDir().mkpath(QFileInfo(own).path());
        QFile::remove(own);
        QDir(own).removeRecursively();
        ASSERT_TRUE(QFile::link(local(QStringLiteral("configurations")), own));
        m_folder = std::make_unique<shell::SetupsFolderCubit>(
            s_bench->storage, [this] { return m_documents.path(); });
        m_window.resize(900, 700);
        m_window.show();
        QObject::connect(notices(), &ui_kit::NoticeHost::shown, &m_window,
                         [this](const QString& text, ui_kit::NoticeColor color) {
                             m_lastText = text;
                             m_lastColor = color;
                             m_shown.push_back({text, color});
                         });
    }

    void TearDown() override
    {
        delete m_page;
        SftpServer::TearDown();
    }

    static QString deviceFolder()
    {
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") +
               QStringLiteral("/QV-1001/configurations");
    }

    connection::OpenDAQDevice device() const
    {
        auto device = *s_bench->devices.device();
        device.deviceIpv4 = m_host;
        device.deviceIpv6.reset();
        return device;
    }

    DeviceSetupsPageDeps deps()
    {
        DeviceSetupsPageDeps deps{s_bench->repository,
                                  s_bench->devices,
                                  s_bench->locks,
                                  s_bench->discovery,
                                  s_bench->storage,
                                  *m_folder,
                                  m_users,
                                  *m_repository,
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
        deps.reloadDeviceStructure = [this] {
            ++m_structureReloads;
        };
        return deps;
    }

    // A page for QV-1001 (or a group of it), as it starts.
    DeviceSetupsPage& start(std::optional<connection::OpenDAQDevice> shown = {},
                            std::optional<std::vector<GroupSetupMember>> members = {})
    {
        delete m_page;
        const auto record = shown ? *shown : device();
        m_page = new DeviceSetupsPage(
            deps(), {record, record.id.value_or(QString()), std::move(members), std::nullopt},
            &m_window);
        m_page->resize(m_window.size());
        m_page->show();
        return *m_page;
    }

    // A page for QV-1001, once its first load and background stage are over.
    DeviceSetupsPage& open(std::optional<connection::OpenDAQDevice> shown = {},
                           std::optional<std::vector<GroupSetupMember>> members = {})
    {
        start(std::move(shown), std::move(members));
        settle();
        return *m_page;
    }

    // A setup archive in the local setups folder (`folder` below it).
    QByteArray writeLocalSetup(const QString& name, const QByteArray& config,
                               const QByteArray& views = "[]", const QByteArray& icon = {},
                               const QString& folder = {})
    {
        QmsArchive archive;
        archive.addFile("config.json", config);
        archive.addFile("views.json", views);
        if (!icon.isEmpty())
            archive.addFile("icon.png", icon);
        const QByteArray bytes = encodeZip(archive);
        const QString dir = folder.isEmpty() ? m_documents.path() : m_documents.filePath(folder);
        QDir().mkpath(dir);
        QFile file(dir + "/" + name + ".qms");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return bytes;
    }
    QByteArray readDocument(const QString& relative) const
    {
        QFile file(m_documents.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Whether the notices shown since the list was last cleared hold these, in this order.
    bool shownInOrder(const std::vector<std::pair<QString, ui_kit::NoticeColor>>& expected) const
    {
        auto at = m_shown.begin();
        for (const auto& notice : expected) {
            at = std::find(at, m_shown.end(), notice);
            if (at == m_shown.end())
                return false;
            ++at;
        }
        return true;
    }
    QString shownTexts() const
    {
        QStringList texts;
        for (const auto& [text, color] : m_shown)
            texts << text;
        return texts.join(" | ");
    }

    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return m_page && !m_page->state().loading && !m_page->state().backgroundBusy &&
                       m_page->state().thumbnailsLoading.isEmpty();
            },
            30000));
        QCoreApplication::processEvents();
    }

    // The last notice shown since the last operation ended, also one that
    // went before the operation did.
    void noteNotice()
    {
        m_noticeText = m_lastText;
        m_noticeColor = m_lastColor;
        m_lastText.clear();
    }

    template <typename T>
    void run(QCoro::Task<T> task)
    {
        EXPECT_TRUE(runToEnd(std::move(task), std::chrono::seconds(60)));
        settle();
        noteNotice();
    }

    // Starts an operation that asks, answers as `steps` says, and waits for its end.
    template <typename T>
    void runWith(QCoro::Task<T> task, const std::function<void()>& steps)
    {
        auto running = [](QCoro::Task<T> task) -> QCoro::Task<> {
            co_await std::move(task);
        }(std::move(task));
        steps();
        EXPECT_TRUE(runToEnd(std::move(running), std::chrono::seconds(60)));
        settle();
        noteNotice();
    }
    template <typename T>
    void runAnswering(QCoro::Task<T> task, const std::vector<QString>& buttons)
    {
        runWith(std::move(task), [&] {
            for (const auto& button : buttons)
                press(button);
        });
    }

    void typeName(const QString& name)
    {
        QLineEdit* field = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (field = m_window.findChild<QLineEdit*>(kSetupNameFieldName)); }, 20000));
        if (field)
            field->setText(name);
    }

    // Presses the newest visible button of that text, once `beside` (a button
    // of the same question) shows too.
    void press(const QString& text, const QString& beside = {})
    {
        QPushButton* found = nullptr;
        const auto shown = [&](const QString& name) {
            QPushButton* newest = nullptr;
            for (auto* button : m_window.findChildren<QPushButton*>(name))
                if (button->isVisible() && button->isEnabled())
                    newest = button;
            return newest;
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                found = shown(text);
                return found && (beside.isEmpty() || shown(beside));
            },
            20000))
            << "no button " << text.toStdString();
        if (found)
            found->click();
    }

    ui_kit::NoticeHost* notices() { return ui_kit::NoticeHost::of(&m_window); }
    QString served(const QString& relative) const
    {
        return QStringLiteral("configurations/") + relative;
    }

    // Locks or unlocks QV-1001, and lets the lock poll (on the manual clock) see it.
    static bool setLocked(bool locked)
    {
        const bool done = setBenchLock(locked);
        const QString id = s_bench->devices.device()->id.value_or(QString());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                s_bench->clock.advance(std::chrono::milliseconds(1000));
                return s_bench->devices.isDeviceLocked(id) == locked;
            },
            20000));
        return done;
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const auto& entry : m_page->entries())
            names << entry.name;
        return names;
    }

    std::unique_ptr<QmsRepository> m_qms;
    QTemporaryDir m_documents;
    std::unique_ptr<shell::SetupsFolderCubit> m_folder;
    shell::UserRepository m_users;
    PageViews m_views;
    platform::ScriptedFileDialogs m_dialogs;
    int m_structureReloads = 0;
    QString m_noticeText;
    ui_kit::NoticeColor m_noticeColor = ui_kit::NoticeColor::green;
    QString m_lastText;
    ui_kit::NoticeColor m_lastColor = ui_kit::NoticeColor::green;
    // Every notice, in the order shown.
    std::vector<std::pair<QString, ui_kit::NoticeColor>> m_shown;
    QWidget m_window;
    QPointer<DeviceSetupsPage> m_page;
};

// The applying half of the page's roads, in a process of its own beside the rest.
class DeviceSetupsApply : public DeviceSetupsBench
{};

TEST_F(DeviceSetupsBench, AFirstOpenListsTheConfigurationsAndGivesEachAnArchive)
{
    makeFile(served("Lab_1.json"), configOf("QV-1001", 1));
    makeFile(served("Lab_2.json"), configOf("QV-1001", 2));
    auto& page = open();
    EXPECT_TRUE(page.state().sftpConnected);
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
    EXPECT_EQ(page.state().configurations, QStringList({"Lab_1", "Lab_2"}));
    EXPECT_EQ(page.state().deviceSetups, QStringList({"Lab_1", "Lab_2"}));
    for (const QString name : {"Lab_1", "Lab_2"}) {
        const auto files = entriesOf(readLocal(served(name + "/" + name + ".qms")));
        EXPECT_EQ(files.at("config.json"), readLocal(served(name + ".json")));
        EXPECT_EQ(files.at("views.json"), QByteArray("[]"));
        EXPECT_FALSE(std::any_of(files.begin(), files.end(),
                                 [](auto& file) { return file.first.startsWith("thumbnails/"); }));
    }
    // Without pictures each entry shows the settings symbol, not a spinner.
    ASSERT_TRUE(page.tileOf("Lab_1"));
    EXPECT_FALSE(page.tileOf("Lab_1")->showsSpinner());
}

TEST_F(DeviceSetupsBench, AStalledDeviceShowsTheBannerAfterOneTimeout)
{
    makeFile(served("Lab_1.json"), configOf("QV-1001", 1));
    // Takes the connection and then answers nothing.
    TcpRelay relay("127.0.0.11", m_port, m_port, 0, RelayFault::stall);
    ASSERT_TRUE(relay.ok()) << "cannot listen on 127.0.0.11";
    auto stalled = device();
    stalled.deviceIpv4 = QStringLiteral("127.0.0.11");
    const auto timeout = settings().timeout.count();
    QElapsedTimer timer;
    timer.start();
    auto& page = start(stalled);
    // From the moment the page turns to the device's files.
    qint64 listing = -1;
    QObject::connect(&page, &DeviceSetupsPage::rebuilt, &page, [&] {
        if (listing < 0 &&
            page.state().loadingText == shell::AppLocalizations::loadingSetupFilesFromDevice)
            listing = timer.elapsed();
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName) != nullptr; },
        20000))
        << "no SFTP banner";
    const auto elapsed = timer.elapsed();
    std::cout << "[ measured ] the banner showed " << elapsed - listing
              << " ms after the listing began (" << elapsed
              << " ms after the page opened) with a timeout of " << timeout << " ms" << std::endl;
    ASSERT_GE(listing, 0) << "the page never turned to the device's files";
    EXPECT_LT(elapsed - listing, timeout + 1000);
    EXPECT_TRUE(relay.stalled());
    EXPECT_EQ(relay.connections(), 1);
    EXPECT_FALSE(page.state().sftpConnected);
    settle();
    EXPECT_EQ(shownNames(), QStringList({"Lab_1"}));
}

TEST_F(DeviceSetupsBench, WithoutASetupRootTheConfigurationsShowAndNothingIsWritten)
{
    QFile::remove(deviceFolder());
    QDir().mkpath(deviceFolder());
    QFile own(deviceFolder() + "/Plant.json");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(configOf("QV-1001"));
    own.close();
    QDir(local(QStringLiteral("configurations"))).removeRecursively();
    const auto before = treeOf(local({}));
    auto& page = open();
    EXPECT_TRUE(page.state().sftpConnected);
    EXPECT_EQ(page.findChild<QWidget*>(DeviceSetupsPage::kSftpBannerName), nullptr);
    EXPECT_EQ(shownNames(), QStringList({"Plant"}));
    EXPECT_TRUE(page.state().deviceSetups.isEmpty());
    EXPECT_EQ(treeOf(local({})), before);
}

TEST_F(DeviceSetupsBench, CreateSaveAndDownload)
{
    auto& page = open();
    // Not clean: the current values are stored under the name, with the views on YES.
    runAnswering(page.createSetup("Keep", false, true), {"YES"});
    EXPECT_EQ(m_noticeText, "Setup \"Keep\" created");
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Keep"));
    auto files = entriesOf(readLocal(served("Keep/Keep.qms")));
    EXPECT_EQ(files.at("config.json"), readLocal(served("Keep.json")));
    EXPECT_NE(files.at("views.json"), QByteArray("[]"));
    EXPECT_EQ(m_structureReloads, 1);

    // Clean: a new configuration first; views empty, so no clear-views question.
    runAnswering(page.createSetup("Fresh", true, true), {"NO"});
    EXPECT_EQ(m_noticeText, "Setup \"Fresh\" created");
    files = entriesOf(readLocal(served("Fresh/Fresh.qms")));
    EXPECT_EQ(files.at("views.json"), QByteArray("[]"));
    EXPECT_EQ(shownNames().first(), "Fresh");

    runAnswering(page.saveSetup("Fresh", true), {"NO"});
    EXPECT_EQ(m_noticeText, "Setup \"Fresh\" saved");

    const QString target = m_documents.filePath("Fresh.qms");
    m_dialogs.answer(target);
    run(page.downloadQms("Fresh"));
    ASSERT_FALSE(m_dialogs.requests().empty());
    EXPECT_EQ(m_dialogs.requests().back().title, "Save Fresh.qms");
    EXPECT_EQ(m_dialogs.requests().back().proposedName, "Fresh.qms");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), readLocal(served("Fresh/Fresh.qms")));
}

TEST_F(DeviceSetupsBench, ARefusedSaveInCreateWritesNoArchive)
{
    auto& page = open();
    ASSERT_TRUE(setLocked(true));
    run(page.createSetup("Locked", false, true));
    EXPECT_TRUE(setLocked(false));
    EXPECT_TRUE(m_noticeText.startsWith("Failed to create setup: ")) << m_noticeText.toStdString();
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::red);
    EXPECT_FALSE(QFile::exists(local(served("Locked"))));
    EXPECT_FALSE(QFile::exists(local(served("Locked.json"))));
}

TEST_F(DeviceSetupsBench, RenameMovesTheArchiveAsItIs)
{
    makeFile(served("Old.json"), configOf("QV-1001"));
    makeDir(served("Old"));
    QmsArchive archive;
    archive.addFile("config.json", configOf("QV-1001"));
    archive.addFile("views.json", "[]");
    archive.addFile("icon.png", "icon bytes");
    archive.addFile("meta.json", R"({"version":1,"origin":{"serialNumber":"QV-1001"}})");
    const QByteArray bytes = encodeZip(archive);
    makeFile(served("Old/Old.qms"), bytes);
    auto& page = open();
    runWith(page.renameSetup("Old", true, true), [&] {
        typeName("New");
        press("RENAME");
    });
    EXPECT_EQ(m_noticeText, "Renamed to \"New\"");
    EXPECT_EQ(readLocal(served("New/New.qms")), bytes);
    EXPECT_FALSE(QFile::exists(local(served("Old"))));
    EXPECT_FALSE(QFile::exists(local(served("Old.json"))));
    EXPECT_TRUE(QFile::exists(local(served("New.json"))));
    EXPECT_EQ(shownNames(), QStringList({"New"}));
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("New"));
}

TEST_F(DeviceSetupsBench, ARenameOntoAnotherSetupAsksFirstAndCancelChangesNothing)
{
    makeFile(served("Lab_1.json"), configOf("QV-1001", 1));
    makeFile(served("Lab_2.json"), configOf("QV-1001", 2));
    auto& page = open();
    ASSERT_TRUE(QFile::exists(local(served("Lab_1/Lab_1.qms"))));
    const QByteArray config = readLocal(served("Lab_1.json"));
    const QByteArray archive = readLocal(served("Lab_1/Lab_1.qms"));
    const auto before = treeOf(local({}));
    const int reloads = m_structureReloads;
    m_shown.clear();
    runWith(page.renameSetup("Lab_2", true, true), [&] {
        typeName("Lab_1");
        press("RENAME");
        press("CANCEL", "OVERWRITE");
    });
    EXPECT_EQ(readLocal(served("Lab_1.json")), config);
    EXPECT_EQ(readLocal(served("Lab_1/Lab_1.qms")), archive);
    EXPECT_EQ(treeOf(local({})), before);
    EXPECT_EQ(shownNames(), QStringList({"Lab_1", "Lab_2"}));
    EXPECT_EQ(m_structureReloads, reloads);
    EXPECT_TRUE(m_shown.empty()) << shownTexts().toStdString();

    // OVERWRITE goes on: the name now holds what Lab_2 held.
    runWith(page.renameSetup("Lab_2", true, true), [&] {
        typeName("Lab_1");
        press("RENAME");
        press("OVERWRITE", "CANCEL");
    });
    EXPECT_EQ(m_noticeText, "Renamed to \"Lab_1\"");
    EXPECT_EQ(shownNames(), QStringList({"Lab_1"}));
    EXPECT_FALSE(QFile::exists(local(served("Lab_2.json"))));
    EXPECT_TRUE(entriesOf(readLocal(served("Lab_1/Lab_1.qms"))).at("config.json").contains(":2"));
}

TEST_F(DeviceSetupsApply, ALocalSetupUnderANameTheDeviceCannotLoadIsRefusedBeforeAnythingIsWritten)
{
    const struct
    {
        QString name;
        QString reason;
    } rows[] = {
        {"Plant A", "Spaces are not allowed"},
        {"Plant+A", "Use only letters, digits, _ - and ."},
        {QString(65, 'p'), "Use at most 64 characters"},
    };
    for (const auto& row : rows)
        writeLocalSetup(row.name, configOf("QV-1001"));
    s_bench->storage.setSetupsSource(shell::SetupsSource::local);
    auto& page = open();
    const auto before = treeOf(local({}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        m_shown.clear();
        // Through the menu and as a file opened at start: no question, no upload.
        run(page.chooseMenuItem(row.name, "apply"));
        EXPECT_EQ(m_noticeText, "Cannot apply \"" + row.name + "\" to this device: " + row.reason);
        EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::red);
        run(page.loadLocalSetup(row.name, false));
        EXPECT_EQ(m_noticeText, "Cannot apply \"" + row.name + "\" to this device: " + row.reason);
        EXPECT_EQ(treeOf(local({})), before);
    }
}

TEST_F(DeviceSetupsBench, ARenameWhoseLoadIsRefusedKeepsTheOldName)
{
    makeFile(served("Broken.json"), "{ not json");
    makeDir(served("Broken"));
    makeFile(served("Broken/Broken.qms"), encodeZip([] {
                 QmsArchive archive;
                 archive.addFile("config.json", "{}");
                 archive.addFile("views.json", "[]");
                 return archive;
             }()));
    const auto before = treeOf(local({}));
    auto& page = open();
    ASSERT_EQ(page.state().deviceSetups, QStringList({"Broken"}));
    const auto listed = treeOf(local({}));
    runWith(page.renameSetup("Broken", true, true), [&] {
        typeName("Mended");
        press("RENAME");
    });
    EXPECT_TRUE(m_noticeText.startsWith("Failed to rename setup: ")) << m_noticeText.toStdString();
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::red);
    EXPECT_EQ(treeOf(local({})), listed);
    EXPECT_EQ(listed, before);
    EXPECT_EQ(shownNames(), QStringList({"Broken"}));
}

TEST_F(DeviceSetupsBench, ConfigOnlyKeepsTheArchiveAndTheSyncDoesNotBringTheNameBack)
{
    makeFile(served("Both.json"), configOf("QV-1001"));
    auto& page = open();
    ASSERT_EQ(page.state().deviceSetups, QStringList({"Both"}));
    const QByteArray archive = readLocal(served("Both/Both.qms"));
    runAnswering(page.deleteSetup("Both", true, true), {"CONFIG ONLY"});
    EXPECT_EQ(m_noticeText, "Setup \"Both\" deleted");
    EXPECT_FALSE(QFile::exists(local(served("Both.json"))));
    EXPECT_EQ(readLocal(served("Both/Both.qms")), archive);
    // A later full load lists the archive again but leaves its configuration deleted.
    run(page.reload());
    EXPECT_FALSE(QFile::exists(local(served("Both.json"))));
    EXPECT_EQ(page.state().configurations, QStringList());
    EXPECT_EQ(shownNames(), QStringList({"Both"}));

    runAnswering(page.deleteSetup("Both", true, true), {"DELETE ALL"});
    EXPECT_EQ(m_noticeText, "Setup \"Both\" deleted");
    EXPECT_FALSE(QFile::exists(local(served("Both"))));
    EXPECT_TRUE(shownNames().isEmpty());
}

TEST_F(DeviceSetupsBench, ARefusedDeleteDeletesNothing)
{
    makeFile(served("Kept.json"), configOf("QV-1001"));
    auto& page = open();
    const auto before = treeOf(local({}));
    ASSERT_TRUE(setLocked(true));
    runAnswering(page.deleteSetup("Kept", true, true), {"DELETE ALL"});
    EXPECT_TRUE(setLocked(false));
    EXPECT_TRUE(m_noticeText.startsWith("Failed to delete setup: ")) << m_noticeText.toStdString();
    EXPECT_EQ(treeOf(local({})), before);
}

TEST_F(DeviceSetupsBench, IconsReplaceOnlyIconPngAndABrokenArchiveStays)
{
    makeFile(served("Pic.json"), configOf("QV-1001"));
    makeDir(served("Pic"));
    QmsArchive archive;
    archive.addFile("config.json", configOf("QV-1001"));
    archive.addFile("views.json", R"([{"name":"A","areas":[]}])");
    archive.addFile("thumbnails/0.png", "view picture");
    archive.addFile("meta.json", R"({"version":1})");
    makeFile(served("Pic/Pic.qms"), encodeZip(archive));
    const auto before = entriesOf(readLocal(served("Pic/Pic.qms")));
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QString iconPath = m_documents.filePath("icon.png");
    ASSERT_TRUE(icon.save(iconPath));
    QFile iconFile(iconPath);
    ASSERT_TRUE(iconFile.open(QIODevice::ReadOnly));
    const QByteArray iconBytes = iconFile.readAll();

    auto& page = open();
    m_dialogs.answer(iconPath);
    run(page.setIcon("Pic"));
    EXPECT_EQ(m_noticeText, "Icon set for \"Pic\"");
    auto after = entriesOf(readLocal(served("Pic/Pic.qms")));
    EXPECT_EQ(after.at("icon.png"), iconBytes);
    after.erase("icon.png");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(page.state().withIcon.contains("Pic"));

    run(page.removeIcon("Pic"));
    EXPECT_EQ(m_noticeText, "Icon removed for \"Pic\"");
    EXPECT_EQ(entriesOf(readLocal(served("Pic/Pic.qms"))), before);

    makeFile(served("Pic/Pic.qms"), "not an archive");
    m_dialogs.answer(iconPath);
    run(page.setIcon("Pic"));
    EXPECT_TRUE(m_noticeText.startsWith("Failed to set icon: ")) << m_noticeText.toStdString();
    EXPECT_EQ(readLocal(served("Pic/Pic.qms")), QByteArray("not an archive"));
}

// A pipe, which no writer feeds, and a file past what a picture may take are
// not read: nothing reaches the device.
TEST_F(DeviceSetupsBench, IconsThatAreNoRegularPictureFileAreNotRead)
{
    makeFile(served("Pic.json"), configOf("QV-1001"));
    makeDir(served("Pic"));
    QmsArchive archive;
    archive.addFile("config.json", configOf("QV-1001"));
    archive.addFile("views.json", "[]");
    makeFile(served("Pic/Pic.qms"), encodeZip(archive));
    const auto before = readLocal(served("Pic/Pic.qms"));
    testing_support::PipeFile pipe(m_documents.filePath("pipe.png"));
    ASSERT_TRUE(pipe.made());
    QFile huge(m_documents.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxPictureBytes + 1));
    huge.close();

    auto& page = open();
    for (const QString& path : {pipe.path(), huge.fileName()}) {
        m_dialogs.answer(path);
        run(page.setIcon("Pic"));
        EXPECT_TRUE(m_noticeText.startsWith("Failed to set icon: ")) << m_noticeText.toStdString();
        EXPECT_EQ(readLocal(served("Pic/Pic.qms")), before);
        EXPECT_FALSE(page.state().withIcon.contains("Pic"));
    }
    EXPECT_FALSE(pipe.readerWaited());
}

TEST_F(DeviceSetupsBench, UploadTakesTheNameFromTheFileAndRefusesOtherFiles)
{
    QmsArchive archive;
    archive.addFile("config.json", configOf("QV-1001", 7));
    archive.addFile("views.json", "[]");
    const QByteArray bytes = encodeZip(archive);
    const auto write = [&](const QString& name, const QByteArray& content) {
        const QString path = m_documents.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    };
    auto& page = open();
    for (const auto& [file, name] :
         std::vector<std::pair<QString, QString>>{{"Bench.QMS", "Bench"}, {"x.zip", "x"}}) {
        m_dialogs.answer(write(file, bytes));
        runAnswering(page.uploadQms(true), {"KEEP CURRENT"});
        EXPECT_EQ(readLocal(served(name + "/" + name + ".qms")), bytes) << name.toStdString();
        EXPECT_EQ(readLocal(served(name + ".json")), configOf("QV-1001", 7));
        EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>(name));
    }
    const auto before = treeOf(local({}));
    m_dialogs.answer(write("notes.txt", "plain text"));
    run(page.uploadQms(true));
    EXPECT_EQ(m_noticeText, "Invalid file — not a valid .qms archive");
    m_dialogs.answer(write("...qms", bytes));
    run(page.uploadQms(true));
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::red);
    EXPECT_TRUE(m_noticeText.contains("A name cannot be")) << m_noticeText.toStdString();
    EXPECT_EQ(treeOf(local({})), before);
}

TEST_F(DeviceSetupsBench, AViewClientAndALockedDeviceWriteNothing)
{
    makeFile(served("Only.json"), configOf("QV-1001"));
    makeDir(served("Archived"));
    makeFile(served("Archived/Archived.qms"), encodeZip([] {
                 QmsArchive archive;
                 archive.addFile("config.json", R"({"serialNumber":"QV-1001","values":{}})");
                 archive.addFile("views.json", "[]");
                 return archive;
             }()));
    const auto before = treeOf(local({}));
    auto viewer = device();
    viewer.clientType = connection::ClientType::viewOnly;
    auto& page = open(viewer);
    EXPECT_EQ(treeOf(local({})), before);
    EXPECT_EQ(page.menuItems("Only").size(), 2u) << "view clients only copy and set an icon";
    ASSERT_TRUE(setLocked(true));
    run(page.reload());
    run(page.openSetup("Only"));
    EXPECT_EQ(m_noticeText, "The device is locked — unlock it to load a setup");
    EXPECT_TRUE(page.menuItems("Only").empty());
    EXPECT_TRUE(setLocked(false));
    EXPECT_EQ(treeOf(local({})), before);
}

TEST_F(DeviceSetupsBench, ThreeSavedNamesWithinTheDelayGiveOneRefresh)
{
    makeFile(served("A.json"), configOf("QV-1001"));
    makeFile(served("B.json"), configOf("QV-1001"));
    auto& page = open();
    QSignalSpy refreshed(&page, &DeviceSetupsPage::savedSetupsRefreshed);
    for (const QString name : {"A", "B", "A"})
        m_qms->notifySetupSaved(name);
    s_bench->clock.advance(std::chrono::milliseconds(499));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshed.count(), 0);
    s_bench->clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.count() == 1; }, 20000));
    settle();
    s_bench->clock.advance(std::chrono::milliseconds(1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(DeviceSetupsApply, ALoadFromAnotherDeviceIsRepointedFirstAndAnotherModelAsksFirst)
{
    makeFile(served("Sibling.json"),
             R"({"serialNumber":"QV-1009","name":"Quenby","manufacturer":"Quorvane",)"
             R"("values":{"Dev/QV-1009/SampleRate":5}})");
    const QByteArray foreign =
        R"({"serialNumber":"QV-1002","name":"Vantor",)"
        R"("manufacturer":"Quorvane","values":{"Dev/QV-1002/SampleRate":9}})";
    makeFile(served("Other.json"), foreign);
    auto& page = open();
    // The sync gave both an archive, so the views are offered after the Load.
    runAnswering(page.openSetup("Sibling"), {"LOAD", "KEEP CURRENT"});
    const QByteArray repointed = readLocal(served("Sibling.json"));
    EXPECT_TRUE(repointed.contains("QV-1001")) << repointed.toStdString();
    EXPECT_FALSE(repointed.contains("QV-1009")) << repointed.toStdString();
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Sibling"));

    // Another model: "Different Device" first; CANCEL loads nothing.
    runWith(page.openSetup("Other"), [&] {
        press("LOAD");
        press("CANCEL", "LOAD ANYWAY");
    });
    EXPECT_EQ(readLocal(served("Other.json")), foreign);
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Sibling"));
    runWith(page.openSetup("Other"), [&] {
        press("LOAD");
        press("LOAD ANYWAY");
        press("KEEP CURRENT");
    });
    EXPECT_EQ(page.state().activeConfiguration, std::optional<QString>("Other"));
}

// The local source over the device: a local setup goes onto the device as
// its archive, its configuration file and a Load.

const QByteArray kSiblingConfig = R"({"serialNumber":"QV-1009","name":"Quenby","manufacturer":)"
                                  R"("Quorvane","values":{"Dev/QV-1009/SampleRate":5}})";
const QByteArray kForeignConfig = R"({"serialNumber":"QV-1002","name":"Vantor","manufacturer":)"
                                  R"("Quorvane","values":{"Dev/QV-1002/SampleRate":9}})";

TEST_F(DeviceSetupsApply, ALocalSetupOfASiblingIsRepointedStoredAndLoaded)
{
    const QByteArray made = writeLocalSetup("Sibling", kSiblingConfig);
    writeLocalSetup("Other", kForeignConfig);
    s_bench->storage.setSetupsSource(shell::SetupsSource::local);
    auto& page = open();
    ASSERT_EQ(shownNames(), QStringList({"Other", "Sibling"}));
    const int reloads = m_structureReloads;
    m_shown.clear();
    runAnswering(page.openSetup("Sibling"), {"LOAD", "KEEP CURRENT"});
    const auto stored = entriesOf(readLocal(served("Sibling/Sibling.qms")));
    ASSERT_TRUE(stored.count("config.json"));
    EXPECT_TRUE(stored.at("config.json").contains("Dev/QV-1001/SampleRate"));
    EXPECT_FALSE(stored.at("config.json").contains("QV-1009"));
    EXPECT_EQ(readLocal(served("Sibling.json")), stored.at("config.json"));
    EXPECT_EQ(m_structureReloads, reloads + 1);
    EXPECT_TRUE(
        shownInOrder({{"Applied \"Sibling\" to this device", ui_kit::NoticeColor::green},
                      {"Adapted from device QV-1009 — signal references now point at this device",
                       ui_kit::NoticeColor::green}}))
        << shownTexts().toStdString();
    EXPECT_EQ(page.state().source, shell::SetupsSource::local);
    // The local file stays as it was made.
    EXPECT_EQ(readDocument("Sibling.qms"), made);

    // Another model, through the menu's "Apply to device", asks "Different Device" first;
    // declining uploads nothing.
    const auto before = treeOf(local({}));
    runWith(page.chooseMenuItem("Other", "apply"), [&] {
        press("LOAD");
        press("CANCEL", "LOAD ANYWAY");
    });
    EXPECT_EQ(treeOf(local({})), before);
    EXPECT_EQ(m_structureReloads, reloads + 1);
}

TEST_F(DeviceSetupsApply, ALocalSetupThatCannotBeAppliedWholeSaysWhyAndKeepsWhatWasStored)
{
    writeLocalSetup("Empty", "");
    writeLocalSetup("Rejected", R"({"serialNumber":"QV-1001"})");
    writeLocalSetup("Blocked", configOf("QV-1001"));
    s_bench->storage.setSetupsSource(shell::SetupsSource::local);
    auto& page = open();
    const int reloads = m_structureReloads;

    // No configuration: the archive is stored, nothing is loaded, the views are offered.
    runAnswering(page.openSetup("Empty"), {"LOAD", "KEEP CURRENT"});
    EXPECT_EQ(m_noticeText, "This setup contains no configuration data");
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::orange);
    EXPECT_TRUE(QFile::exists(local(served("Empty/Empty.qms"))));
    EXPECT_FALSE(QFile::exists(local(served("Empty.json"))));
    EXPECT_EQ(m_structureReloads, reloads);

    // A configuration the device refuses: the archive and its file stay.
    runAnswering(page.openSetup("Rejected"), {"LOAD", "KEEP CURRENT"});
    EXPECT_EQ(m_noticeText, "Device rejected the setup configuration");
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::red);
    EXPECT_TRUE(QFile::exists(local(served("Rejected/Rejected.qms"))));
    EXPECT_EQ(readLocal(served("Rejected.json")), QByteArray(R"({"serialNumber":"QV-1001"})"));
    EXPECT_EQ(m_structureReloads, reloads);

    // A setup root the login may not write into: nothing else is written.
    const QString root = local(QStringLiteral("configurations"));
    ASSERT_EQ(::chown(root.toUtf8().constData(), 0, 0), 0);
    const auto before = treeOf(local({}));
    runAnswering(page.openSetup("Blocked"), {"LOAD", "KEEP CURRENT"});
    own(root, 0755);
    EXPECT_TRUE(std::any_of(m_shown.begin(), m_shown.end(), [](const auto& notice) {
        return notice.first.startsWith("No permission to create the setup folder at ") &&
               notice.second == ui_kit::NoticeColor::red;
    })) << shownTexts().toStdString();
    EXPECT_EQ(treeOf(local({})), before);

    // Without an address: only the notice, no views question.
    auto bare = device();
    bare.deviceIpv4.reset();
    bare.deviceIpv6.reset();
    auto& unaddressed = open(bare);
    runAnswering(unaddressed.openSetup("Blocked"), {"LOAD"});
    EXPECT_EQ(m_noticeText, "Device has no IP address!");
    EXPECT_EQ(treeOf(local({})), before);
}

TEST_F(DeviceSetupsApply, ASetupOpenedAtStartIsAppliedWithoutTheLoadQuestion)
{
    writeLocalSetup("Launch", configOf("QV-1001", 3));
    m_qms->pendingApply = PendingApply{false, "Launch", m_documents.path()};
    m_shown.clear();
    auto& page = start();
    // The views question is the only one.
    press("KEEP CURRENT");
    settle();
    EXPECT_FALSE(m_qms->pendingApply.has_value());
    EXPECT_EQ(page.state().source, shell::SetupsSource::local);
    EXPECT_TRUE(QFile::exists(local(served("Launch/Launch.qms"))));
    EXPECT_EQ(readLocal(served("Launch.json")), configOf("QV-1001", 3));
    EXPECT_TRUE(shownInOrder({{"Applied \"Launch\" to this device", ui_kit::NoticeColor::green}}))
        << shownTexts().toStdString();
}

TEST_F(DeviceSetupsApply, TheViewsOfADeviceSetupAreWrittenBackOnlyWhereTheArchiveMayBe)
{
    const QByteArray views = R"([{"name":"Live","areas":[{"flex":1,"data":)"
                             R"({"signal":"/Dev/Quorvane_QV-1009/IO/AI/ch0"}}]}])";
    QmsArchive archive;
    archive.addFile("config.json", kSiblingConfig);
    archive.addFile("views.json", views);
    const QByteArray bytes = encodeZip(archive);
    for (const QString name : {"Writable", "Frozen", "Viewed"}) {
        makeFile(served(name + ".json"), kSiblingConfig);
        makeDir(served(name), name == "Frozen" ? 0555 : 0755);
        makeFile(served(name + "/" + name + ".qms"), bytes);
    }
    auto& page = open();
    ASSERT_TRUE(page.state().readOnlySetups.contains("Frozen"));

    runAnswering(page.loadViewsFromQms("Frozen"), {"REPLACE"});
    ASSERT_FALSE(m_views.loaded.empty());
    EXPECT_NE(common::writeJson(common::Json(m_views.loaded.back())).find("Quorvane_QV-1001"),
              std::string::npos);
    EXPECT_EQ(readLocal(served("Frozen/Frozen.qms")), bytes);

    runAnswering(page.loadViewsFromQms("Writable"), {"REPLACE"});
    EXPECT_TRUE(entriesOf(readLocal(served("Writable/Writable.qms")))
                    .at("views.json")
                    .contains("Quorvane_QV-1001"));

    auto viewer = device();
    viewer.clientType = connection::ClientType::viewOnly;
    auto& viewing = open(viewer);
    const auto loaded = m_views.loaded.size();
    runAnswering(viewing.loadViewsFromQms("Viewed"), {"REPLACE"});
    EXPECT_EQ(m_views.loaded.size(), loaded + 1);
    EXPECT_EQ(readLocal(served("Viewed/Viewed.qms")), bytes);
}

TEST_F(DeviceSetupsApply, LocalSavesKeepTheirIconAndAGroupSaveUnderABadNameWarns)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray icon;
    QBuffer buffer(&icon);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    writeLocalSetup("Iconic", configOf("QV-1001"), "[]", icon);
    s_bench->storage.setSetupsSource(shell::SetupsSource::local);
    auto& page = open();
    // The picture is decoded after the stream ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.state().withIcon.contains("Iconic"); }, 20000));

    // Saved before its picture arrived on the page, the setup keeps its icon.
    auto state = page.state();
    state.thumbnails.clear();
    state.withIcon.clear();
    page.present(state);
    runAnswering(page.saveLocalSetup("Iconic"), {"SAVE", "NO"});
    EXPECT_EQ(m_noticeText, "Setup \"Iconic\" saved");
    auto files = entriesOf(readDocument("Iconic.qms"));
    EXPECT_EQ(files["icon.png"], icon);
    EXPECT_TRUE(files["config.json"].contains("\"serialNumber\": \"QV-1001\""))
        << files["config.json"].toStdString();
    EXPECT_TRUE(files["meta.json"].contains(R"("serialNumber":"QV-1001")"));
    EXPECT_EQ(files["views.json"], QByteArray("[]"));

    // Created over an existing name: asked first, and written without an icon.
    runWith(page.createLocalSetup("Iconic"), [&] {
        press("OVERWRITE");
        press("NO");
    });
    files = entriesOf(readDocument("Iconic.qms"));
    EXPECT_FALSE(files.count("icon.png"));
    EXPECT_TRUE(files.count("config.json"));

    // A group archive whose name the devices cannot store: the archive alone keeps it.
    writeLocalSetup("a b", {}, "[]", {}, "groups");
    auto group = device();
    group.deviceName = "Bench group";
    const std::vector<GroupSetupMember> members{{"QV-1001", device(), device().id}};
    auto& grouped = open(group, members);
    ASSERT_EQ(shownNames(), QStringList({"a b"}));
    const auto deviceFiles = QDir(deviceFolder()).entryList(QDir::Files);
    runAnswering(grouped.saveLocalSetup("a b"), {"SAVE", "NO"});
    EXPECT_EQ(m_noticeText, "Saved \"a b\" on this device only — the devices cannot store a "
                            "name with anything but letters, digits, _ - .");
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::orange);
    files = entriesOf(readDocument("groups/a b.qms"));
    EXPECT_EQ(files["config.json"], QByteArray());
    EXPECT_TRUE(files["configs/QV-1001.json"].contains("QV-1001"));
    EXPECT_TRUE(files["meta.json"].contains(R"("group":{"name":"Bench group")"))
        << files["meta.json"].toStdString();
    EXPECT_EQ(QDir(deviceFolder()).entryList(QDir::Files), deviceFiles);

    // Two members of one serial: the second configuration would replace the first, so it
    // stays out and the new setup says so.
    auto twin = device();
    twin.deviceName = "Twin";
    auto& paired = open(group, std::vector<GroupSetupMember>{{"QV-1001", device(), device().id},
                                                             {"QV-1001", twin, device().id}});
    runAnswering(paired.createLocalSetup("Pair"), {"NO"});
    EXPECT_EQ(m_noticeText, "Saved \"Pair\" — Twin have no serial number of their own, so their "
                            "configurations were not stored");
    EXPECT_EQ(m_noticeColor, ui_kit::NoticeColor::orange);
    files = entriesOf(readDocument("groups/Pair.qms"));
    EXPECT_TRUE(files["configs/QV-1001.json"].contains("QV-1001"));
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](auto& file) { return file.first.startsWith("configs/"); }),
              1);
}

TEST_F(DeviceSetupsApply, CopyToLocalTakesTheArchiveOrBuildsOneFromTheConfiguration)
{
    makeFile(served("Cfg.json"), configOf("QV-1001", 4));
    auto& page = open();
    const auto items = page.menuItems("Cfg");
    ASSERT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& item) { return item.value == "copy_local"; }));

    // A configuration alone: an archive of it with the device's origin, without views.
    run(page.copyDeviceSetupToLocal("Cfg", false));
    EXPECT_EQ(m_noticeText, "Setup \"Cfg\" copied to local setups");
    auto files = entriesOf(readDocument("Cfg.qms"));
    EXPECT_EQ(files["config.json"], configOf("QV-1001", 4));
    EXPECT_EQ(files["views.json"], QByteArray("[]"));
    EXPECT_TRUE(files["meta.json"].contains(R"("origin":{)"));
    EXPECT_TRUE(files["meta.json"].contains(R"("serialNumber":"QV-1001")"));
    EXPECT_FALSE(std::any_of(files.begin(), files.end(),
                             [](auto& file) { return file.first.startsWith("thumbnails/"); }));

    // With its archive: the archive as it is, once the overwrite is confirmed.
    runAnswering(page.copyDeviceSetupToLocal("Cfg", true), {"OVERWRITE"});
    EXPECT_EQ(readDocument("Cfg.qms"), readLocal(served("Cfg/Cfg.qms")));
    EXPECT_EQ(page.state().source, shell::SetupsSource::device);
}

} // namespace
} // namespace setups::testing
