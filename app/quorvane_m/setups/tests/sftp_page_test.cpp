#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/setups/sftp_page.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "sftp_server_fixture.h"
#include "zip_fixture.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace setups::testing {
namespace {

// The file browser over the SFTP test server, driven through its widgets: one
// page per test, walked through a sequence as an operator would.
class SftpPageTest : public SftpServer
{
protected:
    void SetUp() override
    {
        SftpServer::SetUp();
        if (HasFatalFailure())
            return;
        m_bloc = std::make_unique<SftpBloc>(*m_repository);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_stack = new ui_kit::NavigationStack(new QWidget, m_window.get());
        m_stack->resize(900, 700);
        m_window->show();
    }

    void TearDown() override
    {
        m_window.reset();
        // The pushes' answers resume from the loop.
        QCoreApplication::processEvents();
        m_pushed.clear();
        m_bloc.reset();
        SftpServer::TearDown();
    }

    // Pushes the page, then checks the credentials as the device menu does;
    // records what the page says after each state.
    SftpPage* open(std::optional<QString> address)
    {
        connection::OpenDAQDevice device;
        device.deviceIpv4 = address;
        auto* page = new SftpPage(device, *m_bloc, m_dialogs);
        m_pushed.push_back(m_stack->push(page));
        m_bloc->listen(page, [this, page](const SftpState& state) {
            m_said << page->message();
            if (std::holds_alternative<SftpBrowseLoadingState>(state))
                ++m_browsing;
            if (std::holds_alternative<SftpBrowseSuccessState>(state) ||
                std::holds_alternative<SftpBrowseFailureState>(state))
                --m_browsing;
        });
        m_bloc->add(SftpCheckCredentialsEvent{device.sftpHost(), 22});
        return page;
    }

    // The listing of `path` has arrived and is shown, and no other is on its way.
    bool listed(SftpPage* page, const QString& path)
    {
        return QTest::qWaitFor(
            [&] {
                return m_browsing == 0 && m_bloc->holds<SftpBrowseSuccessState>() &&
                       page->view() == SftpPage::View::list && m_repository->currentPath() == path;
            },
            20000);
    }

    QWidget* row(SftpPage* page, const QString& name)
    {
        for (auto* candidate : page->findChildren<QWidget*>(SftpPage::kRowName))
            if (candidate->property("entryName").toString() == name && candidate->isVisibleTo(page))
                return candidate;
        return nullptr;
    }

    void tap(SftpPage* page, const QString& name)
    {
        auto* target = row(page, name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(200, 10));
    }

    void longPress(SftpPage* page, const QString& name)
    {
        auto* target = row(page, name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 10),
                                target->mapToGlobal(QPoint(200, 10)));
        QCoreApplication::sendEvent(target, &event);
    }

    // The one shown: a rebuilt view leaves its old widgets until they are deleted.
    template <typename T>
    static T* shown(QWidget* within, const QString& name)
    {
        for (auto* candidate : within->findChildren<T*>(name))
            if (candidate->isVisibleTo(within->window()))
                return candidate;
        return nullptr;
    }

    static void click(QWidget* within, const QString& name)
    {
        auto* button = shown<QPushButton>(within, name);
        if (!button) // a card that has only just opened
            button = within->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QString noticeText() const { return ui_kit::NoticeHost::of(m_window.get())->text(); }

    QString testFolder() const { return m_remote + QLatin1Char('/'); }

    // From "/" into this test's folder, through the rows.
    void walkIntoTestFolder(SftpPage* page)
    {
        ASSERT_TRUE(listed(page, QStringLiteral("/")));
        tap(page, QStringLiteral("data"));
        ASSERT_TRUE(listed(page, QStringLiteral("/data/")));
        tap(page, m_name);
        ASSERT_TRUE(listed(page, testFolder()));
    }

    platform::ScriptedFileDialogs m_dialogs;
    std::unique_ptr<SftpBloc> m_bloc;
    std::unique_ptr<QWidget> m_window;
    ui_kit::NavigationStack* m_stack = nullptr;
    QStringList m_said;
    int m_browsing = 0;
    std::vector<QCoro::Task<QVariant>> m_pushed;
};

TEST_F(SftpPageTest, OpensOnTheRootWalksDownAndBackOut)
{
    makeDir(QStringLiteral("a/b"));
    makeFile(QStringLiteral(".profile"), "x");
    makeFile(QStringLiteral("x.txt"), QByteArray(1536, 'x'));
    auto* page = open(m_host);
    walkIntoTestFolder(page);
    // The credentials check showed first, then the listing of "/".
    m_said.removeAll(QString());
    ASSERT_GE(m_said.size(), 2);
    EXPECT_EQ(m_said[0], "Checking credentials");
    EXPECT_EQ(m_said[1], "/");
    EXPECT_EQ(shown<QLabel>(page, SftpPage::kTitleName)->text(), testFolder());
    // Hidden files stay out, ".." stays in.
    EXPECT_EQ(page->visibleNames(), (QStringList{"..", "a", "x.txt"}));
    EXPECT_TRUE(
        row(page, "x.txt")->findChild<QLabel*>("sftpRowDetail")->text().startsWith("1.5 KiB ... "));
    EXPECT_EQ(shown<QPushButton>(row(page, ".."), "sftpRowMore"), nullptr);
    click(page, "sftpHiddenFiles");
    EXPECT_EQ(page->visibleNames(), (QStringList{"..", ".profile", "a", "x.txt"}));
    click(page, "sftpHiddenFiles");

    tap(page, "a");
    ASSERT_TRUE(listed(page, testFolder() + "a/"));
    tap(page, "b");
    ASSERT_TRUE(listed(page, testFolder() + "a/b/"));
    page->onBackRequested();
    ASSERT_TRUE(listed(page, testFolder() + "a/"));
    tap(page, "..");
    ASSERT_TRUE(listed(page, testFolder()));
    // Up to the root, then out of the page.
    for (const char* path : {"/data/", "/"}) {
        page->onBackRequested();
        ASSERT_TRUE(listed(page, QString::fromLatin1(path)));
    }
    EXPECT_EQ(page->visibleNames().count(".."), 0);
    page->onBackRequested();
    EXPECT_EQ(m_stack->depth(), 1);
}

TEST_F(SftpPageTest, SelectsDeletesWithACountedFailureAndCreatesFolders)
{
    makeFile(QStringLiteral("x.txt"), "x");
    makeFile(QStringLiteral(".profile"), "x");
    makeDir(QStringLiteral("a"));
    // The server's user cannot empty a folder of root's.
    QDir().mkpath(local(QStringLiteral("locked")));
    QFile inside(local(QStringLiteral("locked/keep.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    auto* page = open(m_host);
    walkIntoTestFolder(page);

    longPress(page, "x.txt");
    EXPECT_EQ(page->selection().size(), 1u);
    EXPECT_EQ(shown<QLabel>(page, SftpPage::kTitleName)->text(), "1 selected");
    EXPECT_EQ(shown<QWidget>(row(page, ".."), "sftpRowCheck"), nullptr);
    tap(page, "..");
    EXPECT_EQ(page->selection().size(), 1u);
    click(page, "sftpSelectAll");
    // Only the visible entries, without "..".
    EXPECT_EQ(page->selection().size(), 3u);
    click(page, "sftpSelectAll");
    EXPECT_TRUE(page->selection().empty());
    longPress(page, "x.txt");
    tap(page, "locked");
    page->onBackRequested();
    EXPECT_TRUE(page->selection().empty());
    EXPECT_TRUE(listed(page, testFolder()));

    longPress(page, "x.txt");
    tap(page, "locked");
    click(page, "sftpDeleteSelected");
    auto* question = m_window->findChild<QWidget*>("sftpDeleteQuestion");
    ASSERT_NE(question, nullptr);
    const auto texts = question->findChildren<QLabel*>();
    EXPECT_EQ(texts.value(0)->text(), "Delete 2 items?");
    EXPECT_EQ(texts.value(1)->text(), "2 items will be permanently deleted.");
    click(question, "DELETE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeText() == "Failed to delete 1 item!"; }, 20000));
    ASSERT_TRUE(listed(page, testFolder()));
    EXPECT_FALSE(page->visibleNames().contains("x.txt"));
    EXPECT_TRUE(page->visibleNames().contains("locked"));

    click(page, "sftpCreateFolder");
    auto* dialog = m_window->findChild<QWidget*>("sftpCreateFolderDialog");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("sftpFolderName");
    for (const char* refused : {"a/b", "   "}) {
        name->setText(QString::fromLatin1(refused));
        click(dialog, "CREATE");
        EXPECT_TRUE(dialog->isVisible()) << refused;
    }
    name->setText(QStringLiteral(" new "));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->visibleNames().contains("new"); }, 20000));
    ASSERT_TRUE(listed(page, testFolder()));
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("new"))).isDir());
}

TEST_F(SftpPageTest, UploadsAFileAndSavesAFolderAsAZipArchive)
{
    makeDir(QStringLiteral("logs"));
    makeFile(QStringLiteral("logs/a.log"), "alpha");
    makeFile(QStringLiteral("locked.txt"), "x", 0444);
    QTemporaryDir local;
    QFile picked(local.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.write("uploaded");
    picked.close();
    auto* page = open(m_host);
    walkIntoTestFolder(page);

    m_dialogs.answer(picked.fileName());
    click(page, "sftpUpload");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->visibleNames().contains("notes.txt"); }, 20000));
    ASSERT_TRUE(listed(page, testFolder()));
    EXPECT_EQ(readLocal(QStringLiteral("notes.txt")), QByteArray("uploaded"));

    // A read-only file offers only DOWNLOAD.
    tap(page, "locked.txt");
    auto* fileDialog = m_window->findChild<QWidget*>("sftpFileDialog");
    ASSERT_NE(fileDialog, nullptr);
    EXPECT_EQ(fileDialog->findChild<QPushButton*>("DELETE"), nullptr);
    QTest::keyClick(fileDialog->parentWidget(), Qt::Key_Escape);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !m_window->findChild<QWidget*>("sftpFileDialog"); }, 20000));

    const QString saved = local.filePath(QStringLiteral("chosen.zip"));
    m_dialogs.answer(saved);
    click(row(page, "logs"), "sftpRowMore");
    auto* folderDialog = m_window->findChild<QWidget*>("sftpFolderDialog");
    ASSERT_NE(folderDialog, nullptr);
    click(folderDialog, "DOWNLOAD");
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeText() == "Downloaded to " + saved; }, 20000));
    const auto& request = m_dialogs.requests().back();
    EXPECT_EQ(request.title, "Save logs.zip");
    EXPECT_EQ(request.proposedName, "logs.zip");
    QFile archive(saved);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const auto entries = listZip(archive.readAll());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a.log");
    EXPECT_EQ(entries[0].data, QByteArray("alpha"));
}

TEST_F(SftpPageTest, AFailedDownloadIsSaidInRed)
{
    makeFile(QStringLiteral("gone.txt"), "soon gone");
    auto* page = open(m_host);
    walkIntoTestFolder(page);
    // Listed, then removed on the device before the operator asks for it.
    ASSERT_TRUE(QFile::remove(local(QStringLiteral("gone.txt"))));
    tap(page, "gone.txt");
    auto* fileDialog = m_window->findChild<QWidget*>("sftpFileDialog");
    ASSERT_NE(fileDialog, nullptr);
    click(fileDialog, "DOWNLOAD");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return noticeText() == QStringLiteral("Failed to download \"gone.txt\""); }, 20000))
        << noticeText().toStdString();
    EXPECT_EQ(ui_kit::NoticeHost::of(m_window.get())->color(), ui_kit::NoticeColor::red);
    EXPECT_TRUE(m_dialogs.requests().empty()) << "nothing is offered for saving";
}

TEST_F(SftpPageTest, AWrongPasswordResetsAndAChangedHostKeyCanBeTrusted)
{
    auto* page = open(m_host);
    ASSERT_TRUE(listed(page, QStringLiteral("/")));
    click(page, "sftpUser");
    auto* login = m_window->findChild<QWidget*>("sftpLoginDialog");
    ASSERT_NE(login, nullptr);
    login->findChild<QLineEdit*>("sftpLoginUsername")->setText(m_user);
    login->findChild<QLineEdit*>("sftpLoginPassword")->setText("wrong");
    click(login, "LOGIN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->message() == "SFTP connection reset"; }, 20000));
    EXPECT_EQ(page->view(), SftpPage::View::login);

    // Back to the default login, then a device whose key changed.
    click(page, "LOGIN AS…");
    login = m_window->findChild<QWidget*>("sftpLoginDialog");
    ASSERT_NE(login, nullptr);
    click(login, "USE DEFAULT USER");
    ASSERT_TRUE(listed(page, QStringLiteral("/")));
    ASSERT_NO_FATAL_FAILURE(pinForeignHostKey());
    click(page, "sftpSignOut");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->message() == "Not connected"; }, 20000));
    click(page, "RETRY");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->message().startsWith("Host key of " + m_host + " has changed (SHA256:");
        },
        20000));
    EXPECT_TRUE(page->message().endsWith(") — connection refused"));
    click(page, "TRUST NEW KEY");
    auto* question = m_window->findChild<QWidget*>("sftpTrustHostKeyQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->findChildren<QLabel*>().value(1)->text(),
              "Only trust the new key if " + m_host + " was replaced or reinstalled.");
    click(question, "TRUST");
    EXPECT_TRUE(listed(page, QStringLiteral("/")));
}

TEST_F(SftpPageTest, ADeviceWithoutAddressOnlyShowsTheNotice)
{
    auto* page = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeText() == "Device has no IP address!"; }, 20000));
    EXPECT_EQ(page->view(), SftpPage::View::login);
    EXPECT_EQ(page->message(), "Not connected");
    EXPECT_TRUE(m_bloc->holds<SftpCheckCredentialsFailureState>());
}

} // namespace
} // namespace setups::testing
