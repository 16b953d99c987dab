#pragma once

// The platform's file dialogs: open one file (any, or an image), choose a
// folder, and save given bytes under a name the operator picks. Each one locks
// the window it is opened over until it closes, and is awaited without a
// nested event loop. Screens take a FileDialogs& so that tests answer in
// place of the operator (ScriptedFileDialogs).

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace platform {

enum class FileKind
{
    any,
    image,
    // A setup archive (".qms").
    setupArchive
};

// What a save dialog came to: the file written, cancelled (no path and no
// error), or a destination that could not be written (the error says why; the
// file is left as it was).
struct SaveFileResult
{
    std::optional<QString> path;
    QString error;

    bool saved() const { return path.has_value(); }
    bool cancelled() const { return !path && error.isEmpty(); }
    bool failed() const { return !path && !error.isEmpty(); }
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // One existing file, or none when the operator cancelled or `parent` went away.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent,
                                                         FileKind kind = FileKind::any) = 0;
    // One existing folder, or none.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) = 0;
    // Asks where to save, proposing `proposedName`, and writes `bytes` there
    // whole or not at all.
    virtual QCoro::Task<SaveFileResult> saveFile(QWidget* parent, QString title,
                                                 QString proposedName, QByteArray bytes) = 0;
};

// Writes the whole file through a temporary beside it, so a failed write
// leaves an existing file unchanged; the error text, empty on success.
QString writeFileWhole(const QString& path, const QByteArray& bytes);
// saveFile's answer once the place is chosen: `bytes` written whole to
// `path`, or cancelled when no place was chosen.
SaveFileResult saveToChosenPath(const std::optional<QString>& path, const QByteArray& bytes);

// The name filter of the image dialog.
QString imageFileFilter();
// The name filter of the setup archive dialog.
QString setupArchiveFileFilter();

// QFileDialog, window-modal over the parent's window.
class QtFileDialogs final : public FileDialogs
{
public:
    struct Options
    {
        // Off: Qt's own dialog (tests drive it through its widgets).
        bool nativeDialogs = true;
        // Where a dialog starts; the documents folder when empty.
        QString startFolder;
    };

    QtFileDialogs();
    explicit QtFileDialogs(Options options);

    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent,
                                                 FileKind kind = FileKind::any) override;
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override;
    QCoro::Task<SaveFileResult> saveFile(QWidget* parent, QString title, QString proposedName,
                                         QByteArray bytes) override;

    // The object name every dialog of this class carries.
    static constexpr const char* kDialogName = "platformFileDialog";

private:
    Options m_options;
};

} // namespace platform
