/*
 * Shows a QFileDialog without blocking and turns its end into a coroutine result. The public
 * methods fill in a DialogSpec and hand it to runDialog(), which opens the dialog and waits on
 * DialogEnd until it finishes or is destroyed. A save then passes the chosen path and the bytes to
 * saveToChosenPath(), which writes through writeFileWhole(). Since the dialog and the asking
 * widget can both disappear during the wait, they are held through QPointer.
 */
#include "quorvane/platform/file_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace platform {

namespace {

// Resumes once the dialog has finished or has gone away with its parent. The
// resume is queued, so the dialog is never deleted inside its own signal.
class DialogEnd
{
public:
    explicit DialogEnd(QFileDialog* dialog) : m_dialog(dialog) {}

    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both signals can fire for one dialog: finished first, then destroyed when runDialog()
        // deletes it. The shared flag lets the first one win, since resuming a coroutine twice is
        // undefined behaviour.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            QTimer::singleShot(0, [handle] { handle.resume(); });
        };
        // The selection is copied now, because the dialog may be gone by the time the queued
        // resume runs. Capturing this works because the awaiter is a local in runDialog()'s
        // suspended frame.
        QObject::connect(m_dialog, &QDialog::finished, m_dialog, [this, resume](int result) {
            m_accepted = result == QDialog::Accepted;
            if (m_dialog)
                m_files = m_dialog->selectedFiles();
            resume();
        });
        // This path leaves m_accepted false, so a dialog destroyed with its parent reads as no
        // answer.
        QObject::connect(m_dialog, &QObject::destroyed, resume);
    }
    std::optional<QString> await_resume() const
    {
        // A rejected dialog can still have files selected, so the result code is checked before
        // the list.
        if (!m_accepted || m_files.isEmpty() || m_files.front().isEmpty())
            return std::nullopt;
        return m_files.front();
    }

private:
    QPointer<QFileDialog> m_dialog;
    bool m_accepted = false;
    QStringList m_files;
};

struct DialogSpec
{
    QString title;
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    QString filter;
    QString proposedName;
};

// The arguments are taken by value because the coroutine outlives the call that started it;
// references could dangle during the wait. The copied options also let the QtFileDialogs object
// change while a dialog is open.
QCoro::Task<std::optional<QString>> runDialog(QPointer<QWidget> parent, DialogSpec spec,
                                              QtFileDialogs::Options options)
{
    // The top-level window becomes the parent, so the modality locks all of it and the dialog is
    // destroyed along with it.
    QWidget* window = parent ? parent->window() : nullptr;
    auto* dialog = new QFileDialog(window, spec.title);
    dialog->setObjectName(QtFileDialogs::kDialogName);
    dialog->setFileMode(spec.mode);
    dialog->setAcceptMode(spec.accept);
    if (spec.mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!options.nativeDialogs)
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (!spec.filter.isEmpty())
        dialog->setNameFilter(spec.filter);
    QString start = options.startFolder;
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder is set before the file name, because a bare name such as "logs.zip" is resolved
    // against the dialog's current folder.
    dialog->setDirectory(start);
    if (!spec.proposedName.isEmpty())
        dialog->selectFile(spec.proposedName);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<QFileDialog> guard(dialog);
    // open() returns at once, unlike exec(), which would run a nested event loop.
    dialog->open();
    DialogEnd end(dialog);
    auto chosen = co_await end;
    // The guard is null if the window took the dialog with it, and deleting null does nothing.
    delete guard.data();
    if (!parent)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace

QString writeFileWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as a failure; cancelling drops the temporary file and leaves the
    // destination alone.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // The destination is replaced only here, so an error in flushing or renaming still shows up as
    // a failed save.
    if (!file.commit())
        return file.errorString();
    return {};
}

SaveFileResult saveToChosenPath(const std::optional<QString>& path, const QByteArray& bytes)
{
    if (!path)
        return SaveFileResult{};
    if (QString error = writeFileWhole(*path, bytes); !error.isEmpty())
        return SaveFileResult{std::nullopt, std::move(error)};
    return SaveFileResult{path, {}};
}

QString imageFileFilter()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)");
}

QString setupArchiveFileFilter()
{
    return QStringLiteral("Setups (*.qms)");
}

QtFileDialogs::QtFileDialogs() = default;

QtFileDialogs::QtFileDialogs(Options options) : m_options(std::move(options)) {}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickFile(QWidget* parent, FileKind kind)
{
    DialogSpec spec;
    if (kind == FileKind::image)
        spec.filter = imageFileFilter();
    else if (kind == FileKind::setupArchive)
        spec.filter = setupArchiveFileFilter();
    co_return co_await runDialog(parent, std::move(spec), m_options);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickFolder(QWidget* parent, QString title)
{
    DialogSpec spec;
    spec.title = std::move(title);
    spec.mode = QFileDialog::Directory;
    co_return co_await runDialog(parent, std::move(spec), m_options);
}

QCoro::Task<SaveFileResult> QtFileDialogs::saveFile(QWidget* parent, QString title,
                                                    QString proposedName, QByteArray bytes)
{
    DialogSpec spec;
    spec.title = std::move(title);
    spec.mode = QFileDialog::AnyFile;
    spec.accept = QFileDialog::AcceptSave;
    spec.proposedName = std::move(proposedName);
    // The bytes are a by-value parameter, so they stay in this coroutine's frame while the
    // operator decides.
    const auto path = co_await runDialog(parent, std::move(spec), m_options);
    co_return saveToChosenPath(path, bytes);
}

} // namespace platform
