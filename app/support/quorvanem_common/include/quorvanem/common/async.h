#pragma once

// Helpers for coroutines on the Qt event loop (QCoro tasks start at once and
// run until their first suspension).
//
// After every co_await, code that touches an object must know the object is
// still there: whileAlive() answers that for one await, QPointer for the rest.

#include "quorvanem/common/detail/async_race.h"
#include "quorvanem/common/state_holder.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace common {

class TimeoutError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether the object behind the guard may still be touched: not destroyed,
// and, for a state holder, not closed.
bool isAlive(const QPointer<QObject>& guard) noexcept;

// What an escaped exception says, for the error log.
std::string describeException(const std::exception_ptr& error);

using ErrorSink = std::function<void(const std::exception_ptr&)>;

// Awaits the task and hands back its result only while `context` is alive
// (see isAlive): nothing when it was destroyed or closed meanwhile. An error
// of the task propagates while the context lives and is dropped with the
// result otherwise. For a task without result: whether the context lives.
template <typename T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>>
whileAlive(QObject* context, QCoro::Task<T> task)
{
    QPointer<QObject> guard(context);
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!isAlive(guard))
                co_return false;
            throw;
        }
        co_return isAlive(guard);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            if (!isAlive(guard))
                co_return std::nullopt;
            throw;
        }
        if (!isAlive(guard))
            co_return std::nullopt;
        co_return result;
    }
}

// The task's result, or TimeoutError (with `what`) when it takes longer than
// `limit`. The task itself is not cancelled: it runs on and its late result or
// error is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, std::string what)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::watch(std::move(task), outcome);
    if (!outcome->done) {
        const auto fired =
            co_await qCoro(&outcome->notifier, &detail::CompletionNotifier::finished, limit);
        if (!fired)
            throw TimeoutError(what);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

// With the plain message. An overload, not a default argument: an awaited call makes no
// objects inside its co_await.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    return withTimeout(std::move(task), limit, std::string("Operation timed out"));
}

namespace detail {
template <typename T>
QCoro::Task<> runGuarded(QCoro::Task<T> task, ErrorSink onError)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError) {
            try {
                onError(std::current_exception());
            } catch (...) {
                // The sink is the last resort; nothing may reach the event loop.
            }
        }
    }
}
} // namespace detail

// Lets a task run to its end without anybody awaiting it (from a slot or a
// timer), routing any error it ends with to `onError` instead of losing it.
template <typename T>
void runDetached(QCoro::Task<T> task, ErrorSink onError)
{
    detail::runGuarded(std::move(task), std::move(onError));
}

} // namespace common
