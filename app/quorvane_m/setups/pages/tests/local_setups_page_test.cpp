// The local source of the device setups page on a temporary setups folder,
// with the device services never started (every device call fails at once):
// the selector and the folder choice with its banner, the listing, the name
// dialogs of each opener, and the local operations that need no device.

#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/pipe_file.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/device_setups_page.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/qms_image_utils.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "temp_home.h"
#include "zip_fixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <map>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

// The scripted dialogs, whose folder dialog can fail as an unsupported one does.
class LocalPageDialogs final : public platform::FileDialogs
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, platform::FileKind kind) override
    {
        return scripted.pickFile(parent, kind);
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override
    {
        if (folderFails)
            throw std::runtime_error("no folder dialog here");
        return scripted.pickFolder(parent, std::move(title));
    }
    QCoro::Task<platform::SaveFileResult> saveFile(QWidget* parent, QString title,
                                                   QString proposedName, QByteArray bytes) override
    {
        return scripted.saveFile(parent, std::move(title), std::move(proposedName),
                                 std::move(bytes));
    }
    platform::ScriptedFileDialogs scripted;
    bool folderFails = false;
};

class LocalPageViews final : public SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_local_page"); }
    void loadConfig(std::vector<common::Json> views) override { loaded.push_back(views); }
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
    std::vector<std::vector<common::Json>> loaded;
};

QByteArray localArchive(const QByteArray& views = "[]", const QByteArray& icon = {},
                        const QByteArray& picture = {})
{
    QmsArchive archive;
    archive.addFile(QStringLiteral("config.json"), "{}");
    archive.addFile(QStringLiteral("views.json"), views);
    if (!icon.isEmpty())
        archive.addFile(QStringLiteral("icon.png"), icon);
    if (!picture.isEmpty())
        archive.addFile(QStringLiteral("thumbnails/0.png"), picture);
    return encodeZip(archive);
}

QByteArray pngOf(QColor color)
{
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The files of a folder with their bytes.
std::map<QString, QByteArray> folderFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const auto& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        files[info.fileName()] = fileBytes(info.filePath());
    return files;
}

class LocalSetupsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_storage.setSetupsSource(shell::SetupsSource::local);
        m_window.resize(800, 600);
        m_window.show();
        QObject::connect(ui_kit::NoticeHost::of(&m_window), &ui_kit::NoticeHost::shown, &m_window,
                         [this](const QString& text, ui_kit::NoticeColor color) {
                             m_notices.push_back({text, color});
                         });
    }
    void TearDown() override { delete m_page; }

    QString setupsFolder() const { return m_home.documents() + QStringLiteral("/QuorvaneM"); }
    QString archivePath(const QString& name) const
    {
        return setupsFolder() + QLatin1Char('/') + name + QStringLiteral(".qms");
    }

    DeviceSetupsPage& open(bool group = false)
    {
        delete m_page;
        if (!m_folder)
            m_folder = std::make_unique<shell::SetupsFolderCubit>(
                m_storage, [this] { return setupsFolder(); });
        connection::OpenDAQDevice device;
        device.id = group ? QStringLiteral("/quorvanem") : QStringLiteral("/quorvanem/Dev/QV-1001");
        device.deviceName = group ? QStringLiteral("Gateway") : QStringLiteral("Quenby Q8");
        device.deviceSerialNumber = group ? QStringLiteral("QV-GW01") : QStringLiteral("QV-1001");
        device.isGroupedDevice = group;
        DeviceSetupsPageDeps deps{m_repository,
                                  m_devices,
                                  m_locks,
                                  m_discovery,
                                  m_storage,
                                  *m_folder,
                                  m_users,
                                  m_sftp,
                                  m_qms,
                                  m_views,
                                  [](const common::Json& view) { return view; },
                                  m_dialogs,
                                  {},
                                  {},
                                  {},
                                  noSubdeviceListing(),
                                  nullptr};
        DeviceSetupsInputs inputs{device, *device.id, std::nullopt, std::nullopt};
        if (group)
            inputs.groupMembers = std::vector<GroupSetupMember>{};
        m_page = new DeviceSetupsPage(std::move(deps), std::move(inputs), &m_window);
        m_page->resize(m_window.size());
        m_page->show();
        settle();
        return *m_page;
    }

    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                return m_page && !m_page->state().loading &&
                       m_page->state().thumbnailsLoading.isEmpty();
            },
            20000));
        // The rebuild, then the old content's deletion and the new one's showing.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Runs an operation, answering its questions with `steps`, to its end. Its
    // notices are those shown since the last one ended: an operation runs up
    // to its first wait before it is handed over.
    void runWith(QCoro::Task<> task, const std::function<void()>& steps = {})
    {
        auto running = [](QCoro::Task<> task) -> QCoro::Task<> {
            co_await std::move(task);
        }(std::move(task));
        if (steps)
            steps();
        EXPECT_TRUE(runToEnd(std::move(running), std::chrono::seconds(20)));
        settle();
        m_operationNotices.assign(m_notices.begin() + std::ptrdiff_t(m_seen), m_notices.end());
        m_seen = m_notices.size();
    }

    QString lastNotice() const
    {
        return m_operationNotices.empty() ? QString() : m_operationNotices.back().first;
    }
    ui_kit::NoticeColor lastColor() const
    {
        return m_operationNotices.empty() ? ui_kit::NoticeColor::green
                                          : m_operationNotices.back().second;
    }
    // The picture of a setup has arrived (it is decoded after the stream ends).
    bool pictureShown(const QString& name, bool icon) const
    {
        return QTest::qWaitFor(
            [&] {
                return m_page->state().thumbnails.contains(name) &&
                       m_page->state().withIcon.contains(name) == icon;
            },
            20000);
    }

    QPushButton* button(const QString& text) const
    {
        QPushButton* newest = nullptr;
        for (auto* candidate : m_window.findChildren<QPushButton*>(text))
            if (candidate->isVisible())
                newest = candidate;
        return newest;
    }
    void press(const QString& text)
    {
        QPushButton* found = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (found = button(text)) && found->isEnabled(); }, 20000))
            << "no button " << text.toStdString();
        if (found)
            found->click();
    }
    QLineEdit* nameField() const
    {
        QLineEdit* field = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto* candidate : m_window.findChildren<QLineEdit*>(kSetupNameFieldName))
                    if (candidate->isVisible())
                        field = candidate;
                return field != nullptr;
            },
            20000));
        return field;
    }
    QString nameError() const
    {
        for (auto* label : m_window.findChildren<QLabel*>(kSetupNameErrorName))
            if (label->isVisible())
                return label->text();
        return {};
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const auto& entry : m_page->entries())
            names << entry.name;
        return names;
    }

    QWidget* folderBanner() const
    {
        for (auto* banner : m_page->findChildren<QWidget*>(DeviceSetupsPage::kFolderBannerName))
            if (banner->isVisible())
                return banner;
        return nullptr;
    }
    // The drop-down shown (a rebuild leaves the old one until it is deleted).
    QComboBox* folderSelector() const
    {
        for (auto* combo : m_page->findChildren<QComboBox*>(DeviceSetupsPage::kFolderSelectorName))
            if (combo->isVisible())
                return combo;
        return nullptr;
    }
    QStringList folderItems() const
    {
        QStringList texts;
        if (auto* combo = folderSelector())
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        return texts;
    }
    void chooseFolderItem(int index)
    {
        auto* combo = folderSelector();
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        QTest::qWait(0);
        settle();
    }

    TempHome m_home;
    QTemporaryDir m_dir;
    platform::PreferencesStore m_preferences{m_dir.filePath(QStringLiteral("preferences.json"))};
    shell::LocalStorageRepository m_storage{m_preferences};
    common::ManualClock m_clock;
    signals_feature::SignalsRepository m_signalStore;
    connection::OpenDAQRepository m_repository{connection::OpenDAQRepository::makeFacade(),
                                               &m_signalStore};
    connection::OpenDAQDeviceRepository m_devices{m_repository, m_clock};
    connection::DeviceLockCubit m_locks{m_devices};
    connection::DiscoveryRepository m_discovery{m_storage};
    std::unique_ptr<shell::SetupsFolderCubit> m_folder;
    shell::UserRepository m_users;
    SftpRepository m_sftp{SftpRepositorySettings{}};
    QmsRepository m_qms{m_sftp};
    LocalPageViews m_views;
    LocalPageDialogs m_dialogs;
    std::vector<std::pair<QString, ui_kit::NoticeColor>> m_notices;
    std::size_t m_seen = 0;
    std::vector<std::pair<QString, ui_kit::NoticeColor>> m_operationNotices;
    QWidget m_window;
    QPointer<DeviceSetupsPage> m_page;
};

TEST_F(LocalSetupsPage, TheFolderDropDownAndTheBannerFollowTheFolderChoice)
{
    const QString gone = m_dir.filePath(QStringLiteral("gone/Night shift"));
    m_storage.setSetupsFolderCustomPath(gone);
    m_storage.setSetupsFolderChoice(shell::SetupsFolderChoice::custom);
    for (const QString name : {"beta", "Alpha", "alpha2"})
        writeBytes(archivePath(name), localArchive());
    auto& page = open();

    // A custom folder removed outside the app: the banner, and nothing listed.
    auto* banner = folderBanner();
    ASSERT_TRUE(banner);
    auto* bannerText = banner->findChild<QLabel*>(QStringLiteral("setupsFolderBannerText"));
    ASSERT_TRUE(bannerText);
    EXPECT_EQ(bannerText->text(), "Setups folder is not accessible: " + gone);
    EXPECT_TRUE(banner->findChild<QPushButton*>(QStringLiteral("CHANGE")));
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_EQ(folderItems(), QStringList({"App documents", "Night shift", "Change folder…"}));
    EXPECT_EQ(folderSelector()->currentIndex(), 1);
    EXPECT_EQ(folderSelector()->toolTip(), gone);
    EXPECT_TRUE(folderSelector()->itemData(2, Qt::FontRole).value<QFont>().italic());

    // The app documents: listed by their lower-case names; the custom folder stays offered.
    chooseFolderItem(0);
    EXPECT_EQ(shownNames(), QStringList({"Alpha", "alpha2", "beta"}));
    EXPECT_FALSE(folderBanner());
    EXPECT_EQ(folderItems(), QStringList({"App documents", "Night shift", "Change folder…"}));
    EXPECT_EQ(folderSelector()->currentIndex(), 0);
    EXPECT_EQ(m_storage.getSetupsFolderCustomPath(), std::optional<QString>(gone));

    // Back to the stored custom folder without a dialog.
    chooseFolderItem(1);
    EXPECT_TRUE(m_dialogs.scripted.requests().empty());
    EXPECT_TRUE(folderBanner());

    // A folder dialog that fails, then one that gives a folder.
    m_dialogs.folderFails = true;
    runWith(page.changeFolder());
    EXPECT_EQ(lastNotice(), "Choosing a folder is not supported on this platform");
    EXPECT_EQ(lastColor(), ui_kit::NoticeColor::red);
    m_dialogs.folderFails = false;
    const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
    writeBytes(chosen + QStringLiteral("/Plant.qms"), localArchive());
    m_dialogs.scripted.answer(chosen);
    chooseFolderItem(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNames() == QStringList({"Plant"}); }, 20000));
    EXPECT_FALSE(folderBanner());
    EXPECT_EQ(folderItems(), QStringList({"App documents", "chosen", "Change folder…"}));
    EXPECT_EQ(m_storage.getSetupsFolderChoice(), shell::SetupsFolderChoice::custom);
}

TEST_F(LocalSetupsPage, AFolderThatCannotBeListedShowsTheBannerToo)
{
    writeBytes(setupsFolder(), "a file where the folder should be");
    open();
    auto* banner = folderBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("setupsFolderBannerText"))->text(),
              "Setups folder is not accessible: " + setupsFolder());
}

TEST_F(LocalSetupsPage, SwitchingTheSourceStoresItAndClearsThePictures)
{
    writeBytes(archivePath(QStringLiteral("Iconic")), localArchive("[]", pngOf(Qt::red)));
    auto& page = open();
    EXPECT_TRUE(folderSelector());
    ASSERT_TRUE(pictureShown(QStringLiteral("Iconic"), true));
    EXPECT_EQ(page.menuItems(QStringLiteral("Iconic")).size(), 8u);

    const auto generation = page.state().loadGeneration;
    page.onSourceChanged(shell::SetupsSource::local);
    EXPECT_EQ(page.state().loadGeneration, generation);

    page.onSourceChanged(shell::SetupsSource::device);
    EXPECT_TRUE(page.state().thumbnails.isEmpty());
    EXPECT_TRUE(page.state().withIcon.isEmpty());
    EXPECT_EQ(m_storage.getSetupsSource(), shell::SetupsSource::device);
    settle();
    EXPECT_FALSE(folderSelector());

    // Back on the local source a new load reads the pictures again; on a busy
    // machine they may already be there when the switch returns.
    const auto deviceGeneration = page.state().loadGeneration;
    page.onSourceChanged(shell::SetupsSource::local);
    EXPECT_GT(page.state().loadGeneration, deviceGeneration);
    settle();
    EXPECT_TRUE(pictureShown(QStringLiteral("Iconic"), true));
    EXPECT_EQ(m_storage.getSetupsSource(), shell::SetupsSource::local);
}

TEST_F(LocalSetupsPage, ImportTakesTheFileNameAndRefusesWhatIsNoArchive)
{
    auto& page = open();
    const auto offer = [&](const QString& fileName, const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("picked/") + fileName);
        writeBytes(path, bytes);
        m_dialogs.scripted.answer(path);
    };
    const QByteArray archive = localArchive();
    const QByteArray viewsOnly = rawZip({{"views.json", "[]"}});
    struct Case
    {
        QString file;
        QByteArray bytes;
        QString notice;
        std::optional<QString> name;
    };
    const std::vector<Case> cases{
        {"Plant.ZIP", archive, "Setup \"Plant\" imported", "Plant"},
        {"Plant.qms.zip", archive, "Setup \"Plant.qms\" imported", "Plant.qms"},
        {"Views.qms", viewsOnly, "Setup \"Views\" imported", "Views"},
        {"notes.txt", "plain text", "Invalid file — not a valid .qms archive", {}},
        {"other.zip",
         rawZip({{"other.txt", "x"}}),
         "Invalid .qms file — missing config or views",
         {}},
        {"...qms", archive, "Invalid setup name", {}},
    };
    for (const auto& item : cases) {
        const auto before = folderFiles(setupsFolder());
        offer(item.file, item.bytes);
        runWith(page.importLocalQms());
        EXPECT_EQ(lastNotice(), item.notice) << item.file.toStdString();
        auto after = folderFiles(setupsFolder());
        if (item.name) {
            EXPECT_EQ(after[*item.name + ".qms"], item.bytes) << item.file.toStdString();
            EXPECT_TRUE(page.state().localSetups.contains(*item.name));
            after.erase(*item.name + ".qms");
        }
        EXPECT_EQ(after, before) << item.file.toStdString();
    }

    // A file larger than any archive may be is refused without being read.
    const QString huge = m_dir.filePath(QStringLiteral("picked/Huge.qms"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(QmsLimits{}.maxTotalBytes + 1));
    }
    const auto before = folderFiles(setupsFolder());
    m_dialogs.scripted.answer(huge);
    runWith(page.importLocalQms());
    EXPECT_EQ(lastNotice(), "Invalid file — not a valid .qms archive");
    EXPECT_EQ(folderFiles(setupsFolder()), before);

    // Over an existing name: asked first.
    const QByteArray other = localArchive(R"([{"name":"B","areas":[]}])");
    offer(QStringLiteral("Plant.qms"), other);
    runWith(page.importLocalQms(), [&] { press(QStringLiteral("CANCEL")); });
    EXPECT_EQ(fileBytes(archivePath(QStringLiteral("Plant"))), archive);
    offer(QStringLiteral("Plant.qms"), other);
    runWith(page.importLocalQms(), [&] { press(QStringLiteral("OVERWRITE")); });
    EXPECT_EQ(fileBytes(archivePath(QStringLiteral("Plant"))), other);
}

TEST_F(LocalSetupsPage, RenameOverAnotherSetupAsksFirstAndReplacesIt)
{
    const QByteArray first = localArchive(R"([{"name":"A","areas":[]}])");
    const QByteArray second = localArchive(R"([{"name":"B","areas":[]}])");
    writeBytes(archivePath(QStringLiteral("First")), first);
    writeBytes(archivePath(QStringLiteral("Second")), second);
    auto& page = open();
    const auto rename = [&](const QString& to, const QString& answer) {
        runWith(page.renameLocalSetup(QStringLiteral("First")), [&] {
            nameField()->setText(to);
            press(QStringLiteral("RENAME"));
            if (!answer.isEmpty())
                press(answer);
        });
    };
    rename(QStringLiteral("First"), {});
    EXPECT_TRUE(m_operationNotices.empty());
    rename(QStringLiteral("Second"), QStringLiteral("CANCEL"));
    EXPECT_EQ(fileBytes(archivePath(QStringLiteral("Second"))), second);
    EXPECT_EQ(fileBytes(archivePath(QStringLiteral("First"))), first);
    rename(QStringLiteral("Second"), QStringLiteral("OVERWRITE"));
    EXPECT_EQ(lastNotice(), "Renamed to \"Second\"");
    EXPECT_EQ(folderFiles(setupsFolder()),
              (std::map<QString, QByteArray>{{QStringLiteral("Second.qms"), first}}));
    EXPECT_EQ(shownNames(), QStringList({"Second"}));
}

TEST_F(LocalSetupsPage, EachOpenerChecksTheNameByItsRule)
{
    struct Opener
    {
        const char* what;
        bool group;
        bool create;
        bool deviceSource;
        bool deviceRule;
    };
    const std::vector<Opener> openers{
        {"create on the device", false, true, true, true},
        {"create a local setup", false, true, false, false},
        {"create a group setup", true, true, false, true},
        {"rename a local setup", false, false, false, false},
        {"rename a group setup", true, false, false, true},
    };
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.what);
        m_storage.setSetupsSource(opener.deviceSource ? shell::SetupsSource::device
                                                      : shell::SetupsSource::local);
        auto& page = open(opener.group);
        QCoro::Task<> asking = opener.create ? page.showCreateSetupDialog()
                                             : page.renameLocalSetup(QStringLiteral("Old"));
        runWith(std::move(asking), [&] {
            auto* field = nameField();
            ASSERT_TRUE(field);
            const QString confirm = opener.create ? "CREATE" : "RENAME";
            EXPECT_EQ(m_window.findChild<QCheckBox*>(kCleanConfigBoxName) != nullptr,
                      opener.deviceSource);
            field->setText(QString());
            EXPECT_FALSE(button(confirm)->isEnabled());
            EXPECT_EQ(nameError(), QString());
            field->setText(QStringLiteral("a b"));
            EXPECT_EQ(button(confirm)->isEnabled(), !opener.deviceRule);
            EXPECT_EQ(nameError(), opener.deviceRule ? "Spaces are not allowed" : QString());
            field->setText(QStringLiteral("  Plant "));
            EXPECT_TRUE(button(confirm)->isEnabled());
            EXPECT_EQ(nameError(), QString());
            press(QStringLiteral("CANCEL"));
        });
    }

    // A rename opened on a name its rule refuses shows why at once.
    m_storage.setSetupsSource(shell::SetupsSource::local);
    auto& page = open(true);
    runWith(page.renameLocalSetup(QStringLiteral("Night run")), [&] {
        ASSERT_TRUE(nameField());
        EXPECT_EQ(nameError(), "Spaces are not allowed");
        EXPECT_FALSE(button(QStringLiteral("RENAME"))->isEnabled());
        press(QStringLiteral("CANCEL"));
    });
}

TEST_F(LocalSetupsPage, TheNameComesBackTrimmed)
{
    open();
    std::optional<QString> answer;
    auto asking = [](QPointer<QWidget> screen, std::optional<QString>& answer) -> QCoro::Task<> {
        answer = co_await openRenameSetupDialog(screen, QStringLiteral("Old"), false);
    }(QPointer<QWidget>(m_page.data()), answer);
    auto* field = nameField();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("  Plant "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(runToEnd(std::move(asking), std::chrono::seconds(10)));
    EXPECT_EQ(answer, std::optional<QString>("Plant"));
}

TEST_F(LocalSetupsPage, ASaveWhoseRetrieveFailsWritesNothing)
{
    auto& page = open();
    runWith(page.createLocalSetup(QStringLiteral("Plant")));
    EXPECT_EQ(lastNotice(), "Failed to save setup \"Plant\"");
    EXPECT_EQ(lastColor(), ui_kit::NoticeColor::red);
    EXPECT_TRUE(folderFiles(setupsFolder()).empty());
    runWith(page.createLocalSetup(QStringLiteral("a/b")));
    EXPECT_EQ(lastNotice(), "Invalid setup name");
}

TEST_F(LocalSetupsPage, ExportWritesTheArchiveAndAVanishedOneOpensNoDialog)
{
    const QByteArray bytes = localArchive();
    writeBytes(archivePath(QStringLiteral("Kept")), bytes);
    writeBytes(archivePath(QStringLiteral("Gone")), bytes);
    auto& page = open();
    ASSERT_EQ(shownNames(), QStringList({"Gone", "Kept"}));
    QFile::remove(archivePath(QStringLiteral("Gone")));
    runWith(page.exportLocalQms(QStringLiteral("Gone")));
    EXPECT_EQ(lastNotice(), "Failed to export \"Gone\"");
    EXPECT_TRUE(m_dialogs.scripted.requests().empty());

    const QString target = m_dir.filePath(QStringLiteral("exported.qms"));
    m_dialogs.scripted.answer(target);
    runWith(page.exportLocalQms(QStringLiteral("Kept")));
    ASSERT_EQ(m_dialogs.scripted.requests().size(), 1u);
    EXPECT_EQ(m_dialogs.scripted.requests()[0].title, "Save Kept.qms");
    EXPECT_EQ(m_dialogs.scripted.requests()[0].proposedName, "Kept.qms");
    EXPECT_EQ(fileBytes(target), bytes);
    EXPECT_TRUE(m_operationNotices.empty());
}

TEST_F(LocalSetupsPage, TheLocalIconIsSetAndRemovedInTheArchive)
{
    const QByteArray picture = pngOf(Qt::blue);
    writeBytes(archivePath(QStringLiteral("Pic")), localArchive("[]", {}, picture));
    auto& page = open();
    const QString iconPath = m_dir.filePath(QStringLiteral("icon.png"));
    const QByteArray icon = pngOf(Qt::red);
    writeBytes(iconPath, icon);
    m_dialogs.scripted.answer(iconPath);
    runWith(page.setLocalIcon(QStringLiteral("Pic")));
    EXPECT_EQ(lastNotice(), "Icon set for \"Pic\"");
    EXPECT_TRUE(page.state().withIcon.contains(QStringLiteral("Pic")));
    const auto entries = listZip(fileBytes(archivePath(QStringLiteral("Pic"))));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry.name == "icon.png" && entry.data == icon;
    }));
    const auto items = page.menuItems(QStringLiteral("Pic"));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& item) { return item.value == "remove_icon"; }));

    runWith(page.removeLocalIcon(QStringLiteral("Pic")));
    EXPECT_EQ(lastNotice(), "Icon removed for \"Pic\"");
    const QByteArray withoutIcon = fileBytes(archivePath(QStringLiteral("Pic")));

    // A pipe, which no writer feeds, and a file past what a picture may take are not read.
    testing_support::PipeFile pipe(m_dir.filePath(QStringLiteral("pipe.png")));
    ASSERT_TRUE(pipe.made());
    QFile huge(m_dir.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxPictureBytes + 1));
    huge.close();
    for (const QString& path : {pipe.path(), huge.fileName()}) {
        m_dialogs.scripted.answer(path);
        runWith(page.setLocalIcon(QStringLiteral("Pic")));
        EXPECT_TRUE(lastNotice().startsWith("Failed to set icon: ")) << lastNotice().toStdString();
        EXPECT_EQ(fileBytes(archivePath(QStringLiteral("Pic"))), withoutIcon);
    }
    EXPECT_FALSE(pipe.readerWaited());
    // The view picture is the tile's picture again.
    EXPECT_TRUE(pictureShown(QStringLiteral("Pic"), false));
    EXPECT_EQ(page.state().thumbnails.value(QStringLiteral("Pic")), picture);
}

TEST_F(LocalSetupsPage, KeepCurrentLeavesTheViewPicturesAndReplaceWritesThem)
{
    const QByteArray picture = pngOf(Qt::green);
    const QByteArray archive = localArchive(R"([{"name":"Plant view","areas":[]}])", {}, picture);
    writeBytes(archivePath(QStringLiteral("Views")), archive);
    const QString key = m_views.viewsKey();
    const QByteArray old = pngOf(Qt::gray);
    ViewThumbnailUtils::saveThumbnailBytes(key, 0, old);
    const QString pictures = ViewThumbnailUtils::thumbnailsDirectory();
    const auto before = folderFiles(pictures);
    auto& page = open();

    runWith(page.loadLocalViews(QStringLiteral("Views")),
            [&] { press(QStringLiteral("KEEP CURRENT")); });
    EXPECT_EQ(folderFiles(pictures), before);
    EXPECT_TRUE(m_views.loaded.empty());

    runWith(page.loadLocalViews(QStringLiteral("Views")),
            [&] { press(QStringLiteral("REPLACE")); });
    ASSERT_EQ(m_views.loaded.size(), 1u);
    EXPECT_EQ(m_views.loaded[0].at(0).at("name"), "Plant view");
    EXPECT_EQ(ViewThumbnailUtils::getThumbnailBytes(key, 0), std::optional<QByteArray>(picture));
    // The local file is never rewritten.
    EXPECT_EQ(fileBytes(archivePath(QStringLiteral("Views"))), archive);
}

// Every thread of the global pool waits until this goes, so the pictures handed to it are
// still being read meanwhile.
class HeldThreadPool
{
public:
    HeldThreadPool() : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        QSemaphore started;
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([this, &started] {
                started.release();
                m_release.acquire();
            });
        started.acquire(m_count);
    }
    ~HeldThreadPool() { m_release.release(m_count); }

private:
    const int m_count;
    QSemaphore m_release;
};

TEST_F(LocalSetupsPage, ARefusedLoadReadsAgainThePicturesItStopped)
{
    writeBytes(archivePath(QStringLiteral("Broken")), localArchive("not views"));
    writeBytes(archivePath(QStringLiteral("Pictured")), localArchive("[]", {}, pngOf(Qt::red)));
    auto& page = open();
    ASSERT_TRUE(pictureShown(QStringLiteral("Pictured"), false));
    // The load starts while the listing's picture stream is still reading, and stops it.
    runWith([](DeviceSetupsPage& page) -> QCoro::Task<> {
        auto held = std::make_unique<HeldThreadPool>();
        co_await page.reload();
        EXPECT_FALSE(page.state().thumbnailsLoading.isEmpty()) << "the pictures are being read";
        co_await page.loadLocalSetup(QStringLiteral("Broken"), false);
        held.reset();
    }(page));
    EXPECT_EQ(lastNotice(), QStringLiteral("Setup file contains invalid views (views.json)"));
    EXPECT_EQ(lastColor(), ui_kit::NoticeColor::red);
    EXPECT_TRUE(page.state().thumbnailsLoading.isEmpty()) << "a spinner turns for good";
    EXPECT_TRUE(pictureShown(QStringLiteral("Pictured"), false));
}

} // namespace
} // namespace setups::testing
