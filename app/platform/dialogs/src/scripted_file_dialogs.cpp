/*
 * Each method records its request, then completes without waiting on any event, with the answer
 * from next(); a save also passes that answer to saveToChosenPath(), as the real dialogs do.
 */
#include "quorvane/platform/scripted_file_dialogs.h"

namespace platform {

std::optional<QString> ScriptedFileDialogs::next()
{
    if (m_answers.empty())
        return std::nullopt;
    // The answer is moved out first, because pop_front() destroys the element.
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::pickFile(QWidget*, FileKind kind)
{
    const Kind recorded = kind == FileKind::image          ? Kind::image
                          : kind == FileKind::setupArchive ? Kind::setupArchive
                                                           : Kind::file;
    m_requests.push_back({recorded, {}, {}, {}});
    co_return next();
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::pickFolder(QWidget*, QString title)
{
    m_requests.push_back({Kind::folder, std::move(title), {}, {}});
    co_return next();
}

QCoro::Task<SaveFileResult> ScriptedFileDialogs::saveFile(QWidget*, QString title,
                                                          QString proposedName, QByteArray bytes)
{
    // The bytes are copied into the record, not moved, because the write below still needs them.
    m_requests.push_back({Kind::save, std::move(title), std::move(proposedName), bytes});
    const auto path = next();
    co_return saveToChosenPath(path, bytes);
}

} // namespace platform
