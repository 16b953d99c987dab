#pragma once

// A FileDialogs that answers from a script instead of the operator: each call
// takes the next queued answer (none when the queue is empty, as if cancelled)
// and is recorded. A save answered with a path really writes the file, so
// tests read back what a screen saved.

#include "quorvane/platform/file_dialogs.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace platform {

class ScriptedFileDialogs final : public FileDialogs
{
public:
    enum class Kind
    {
        file,
        image,
        folder,
        save,
        setupArchive
    };

    struct Request
    {
        Kind kind = Kind::file;
        QString title;
        QString proposedName;
        QByteArray bytes;
    };

    // The next dialog's answer: a path, or none for a cancel.
    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    const std::vector<Request>& requests() const { return m_requests; }
    bool hasPendingAnswers() const { return !m_answers.empty(); }

    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent,
                                                 FileKind kind = FileKind::any) override;
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override;
    QCoro::Task<SaveFileResult> saveFile(QWidget* parent, QString title, QString proposedName,
                                         QByteArray bytes) override;

private:
    std::optional<QString> next();

    std::deque<std::optional<QString>> m_answers;
    std::vector<Request> m_requests;
};

} // namespace platform
