#pragma once

#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace common::detail {

// Tells a waiting coroutine that a watched task has finished.
class CompletionNotifier : public QObject
{
    Q_OBJECT

public:
    CompletionNotifier();
    ~CompletionNotifier() override;

Q_SIGNALS:
    void finished();
};

template <typename T>
struct Outcome
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
    CompletionNotifier notifier;
};

// Awaits the task on its own frame and records how it ended, so that a waiter
// can stop waiting without the task being cancelled (the outcome is shared).
template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    Q_EMIT outcome->notifier.finished();
}

} // namespace common::detail
