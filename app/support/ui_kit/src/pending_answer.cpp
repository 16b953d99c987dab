#include "quorvanem/ui_kit/detail/pending_answer.h"

#include <QCoreApplication>
#include <QTimer>

namespace ui_kit::detail {

void PendingAnswer::resolve(const QVariant& answer)
{
    if (m_resolved)
        return;
    m_resolved = true;
    m_answer = answer;
    for (auto& [waiter, slot] : std::exchange(m_waiters, {})) {
        *slot = m_answer;
        QTimer::singleShot(0, qApp, [handle = waiter] { handle.resume(); });
    }
}

QCoro::Task<QVariant> PendingAnswer::wait()
{
    if (m_resolved)
        co_return m_answer;
    // A named awaiter, as every awaited call takes named values (notification_dialogs.h).
    auto answer = std::make_shared<QVariant>();
    Awaiter awaiter{this, answer};
    co_await awaiter;
    co_return *answer;
}

} // namespace ui_kit::detail
