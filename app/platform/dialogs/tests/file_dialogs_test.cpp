/*
 * Checks the scripted dialogs, the whole-file write and the real Qt dialogs. The scripted tests
 * run each task to its end through awaited(). The real ones start a coroutine, let it suspend on
 * the open dialog, act on the dialog's widgets, and only then run the task to its end. Files go
 * into temporary folders, so results are checked by reading the disk.
 */
#include "quorvane/platform/file_dialogs.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace platform {
namespace {

// A file that can't be opened reads as empty, the same as an empty file, so comparisons here use
// content that isn't empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the task to its end and hands back its result. The outer optional stays empty if the task
// didn't finish, so for pickFile() there are two layers: whether it ended, and whether a path was
// chosen.
template <typename T>
std::optional<T> awaited(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The lambda object holds the captures, and as a temporary it lives until the end of this full
    // expression, which is after runToEnd() has returned.
    const bool ended = testing_support::runToEnd([&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
    }());
    EXPECT_TRUE(ended);
    return result;
}

TEST(ScriptedFileDialogs, AnswersInOrderAndRecordsEachRequest)
{
    QTemporaryDir folder;
    ScriptedFileDialogs dialogs;
    dialogs.answer(QStringLiteral("/a.txt"));
    // An explicit cancel in the middle has to use up its own place in the queue, or the folder
    // answer would go to the wrong call.
    dialogs.answer(std::nullopt);
    dialogs.answer(folder.path());
    const QString saved = folder.filePath("logs.zip");
    dialogs.answer(saved);

    EXPECT_EQ(awaited(dialogs.pickFile(nullptr)).value(), std::optional<QString>("/a.txt"));
    EXPECT_EQ(awaited(dialogs.pickFile(nullptr, FileKind::image)).value(),
              std::optional<QString>());
    EXPECT_EQ(awaited(dialogs.pickFolder(nullptr, "Setups folder")).value(),
              std::optional<QString>(folder.path()));
    const auto result =
        awaited(dialogs.saveFile(nullptr, "Save logs.zip", "logs.zip", "PK\x05\x06"));
    ASSERT_TRUE(result && result->saved());
    EXPECT_EQ(*result->path, saved);
    EXPECT_EQ(readAll(saved), QByteArray("PK\x05\x06"));
    // The queue is empty: the next dialog is cancelled.
    const auto cancelled = awaited(dialogs.saveFile(nullptr, "Save x", "x", "1"));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled());

    const auto& requests = dialogs.requests();
    // Four answered calls and the one made on the empty queue: a request is recorded even when
    // nothing was scripted for it.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].kind, ScriptedFileDialogs::Kind::file);
    EXPECT_EQ(requests[1].kind, ScriptedFileDialogs::Kind::image);
    EXPECT_EQ(requests[2].kind, ScriptedFileDialogs::Kind::folder);
    EXPECT_EQ(requests[2].title, "Setups folder");
    EXPECT_EQ(requests[3].kind, ScriptedFileDialogs::Kind::save);
    EXPECT_EQ(requests[3].title, "Save logs.zip");
    EXPECT_EQ(requests[3].proposedName, "logs.zip");
}

TEST(WriteFileWhole, ReplacesAFileAndReportsADestinationThatCannotBeWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("a.bin");
    // The old content is longer than the new, so bytes left over from it would show in the
    // comparison.
    ASSERT_TRUE(writeFileWhole(path, "old content, longer").isEmpty());
    ASSERT_TRUE(writeFileWhole(path, "new").isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("new"));

    ScriptedFileDialogs dialogs;
    // The parent folders don't exist, so not even the temporary file can be created and the open
    // fails.
    const QString unwritable = folder.filePath("missing/folder/a.bin");
    dialogs.answer(unwritable);
    const auto result = awaited(dialogs.saveFile(nullptr, "Save a.bin", "a.bin", "x"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed());
    EXPECT_FALSE(result->error.isEmpty());
    EXPECT_FALSE(QFile::exists(unwritable));
}

// Finds the button by the object name Qt gives the button box in its own dialog, so it doesn't
// work on a native one. A failed ASSERT leaves only this helper; the calling test goes on.
void pressAccept(QFileDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(which), nullptr);
    QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

// Qt's own dialog, driven through its widgets as an operator would.
class RealFileDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        // The dialogs are opened from a child widget, which shows that they attach to its window
        // and not to the widget itself.
        m_screen = new QWidget(m_window.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Processes events until the dialog is visible, for at most 20 seconds. The search starts at
    // m_window because the dialog is its child; the result is null if none was found.
    QFileDialog* openDialog()
    {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = m_window->findChild<QFileDialog*>(QtFileDialogs::kDialogName);
                return found && found->isVisible();
            },
            20000);
        return found;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_screen = nullptr;
    QtFileDialogs m_dialogs{QtFileDialogs::Options{false, {}}};
};

TEST_F(RealFileDialog, PicksAnImageWhileTheWindowIsLocked)
{
    const QString image = m_folder.filePath("icon.png");
    QImage(4, 4, QImage::Format_ARGB32).save(image);
    // The dialog starts in the temporary folder, so the bare name typed below resolves to the
    // image there.
    m_dialogs = QtFileDialogs(QtFileDialogs::Options{false, m_folder.path()});

    std::optional<std::optional<QString>> result;
    // The coroutine reads its captures through this lambda object, so it is kept in a named
    // variable that outlives the suspended task.
    const auto runningBody = [&]() -> QCoro::Task<> {
        result.emplace(co_await m_dialogs.pickFile(m_screen, FileKind::image));
    };
    // The task runs at once up to its first wait, so the dialog is already being opened when
    // openDialog() starts looking.
    auto running = runningBody();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{imageFileFilter()});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);

    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("icon.png");
    pressAccept(dialog, QDialogButtonBox::Open);
    ASSERT_TRUE(testing_support::runToEnd(std::move(running)));
    EXPECT_EQ(*result, std::optional<QString>(image));
    // By the time the task has ended the dialog is deleted, not just hidden, and the window is
    // unlocked.
    EXPECT_EQ(m_window->findChild<QFileDialog*>(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RealFileDialog, SavesTheBytesUnderTheChosenNameAndCancelsWithoutWriting)
{
    m_dialogs = QtFileDialogs(QtFileDialogs::Options{false, m_folder.path()});
    std::optional<SaveFileResult> result;
    const auto savingBody = [&]() -> QCoro::Task<> {
        result = co_await m_dialogs.saveFile(m_screen, "Save logs.zip", "logs.zip", "zip bytes");
    };
    auto saving = savingBody();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save logs.zip");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The proposed name is already selected inside the start folder, so pressing Save without
    // typing is enough.
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().front(), m_folder.filePath("logs.zip"));
    pressAccept(dialog, QDialogButtonBox::Save);
    ASSERT_TRUE(testing_support::runToEnd(std::move(saving)));
    ASSERT_TRUE(result && result->saved());
    EXPECT_EQ(readAll(m_folder.filePath("logs.zip")), QByteArray("zip bytes"));

    // Cleared so that the cancelled run can't pass on the result of the save before it.
    result.reset();
    const auto cancellingBody = [&]() -> QCoro::Task<> {
        result = co_await m_dialogs.saveFile(m_screen, "Save b.txt", "b.txt", "b");
    };
    auto cancelling = cancellingBody();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Escape rejects the dialog although "b.txt" is still proposed in it, so the answer has to
    // come from the result code, not from the selection.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::runToEnd(std::move(cancelling)));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cancelled());
    EXPECT_FALSE(QFile::exists(m_folder.filePath("b.txt")));
}

TEST_F(RealFileDialog, AnswersNothingWhenItsWindowGoesAway)
{
    std::optional<std::optional<QString>> result;
    const auto runningBody = [&]() -> QCoro::Task<> {
        result.emplace(co_await m_dialogs.pickFolder(m_screen, "Choose a folder"));
    };
    auto running = runningBody();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // Destroys the screen widget and the dialog together with the window while the task is
    // suspended. m_screen must not be used after this.
    m_window.reset();
    ASSERT_TRUE(testing_support::runToEnd(std::move(running)));
    // The outer optional holds a value and the inner one is empty: the task did end, with no
    // folder chosen.
    EXPECT_EQ(*result, std::optional<QString>());
}

} // namespace
} // namespace platform
