#pragma once

// One answer that several coroutines may await: a closed layer's or a popped
// page's. Waiters are resumed from the application's loop, so the owner may be
// gone by the time they run.

#include <QVariant>
#include <coroutine>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace ui_kit::detail {

class PendingAnswer
{
public:
    PendingAnswer() = default;
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    // Whoever still waits gets the null answer.
    ~PendingAnswer() { resolve(QVariant()); }

    bool isResolved() const { return m_resolved; }
    const QVariant& answer() const { return m_answer; }

    // Later calls do nothing.
    void resolve(const QVariant& answer);

    QCoro::Task<QVariant> wait();

private:
    struct Waiter
    {
        std::coroutine_handle<> handle;
        std::shared_ptr<QVariant> answer;
    };
    struct Awaiter
    {
        PendingAnswer* owner;
        std::shared_ptr<QVariant> answer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            owner->m_waiters.push_back({handle, answer});
        }
        QVariant await_resume() const { return *answer; }
    };

    bool m_resolved = false;
    QVariant m_answer;
    std::vector<Waiter> m_waiters;
};

} // namespace ui_kit::detail
