#pragma once

// A one-shot result that coroutines on one thread can await: completed once
// with a value or an error, awaited by any number of coroutines, which resume
// at once when it completes (or do not suspend when it already did).

#include <exception>
#include <memory>
#include <optional>
#include <qcoro/coroutine.h> // <coroutine>, in a form moc can read
#include <stdexcept>
#include <utility>
#include <vector>

namespace bridge::detail {

template <typename T>
class Completion : public std::enable_shared_from_this<Completion<T>>
{
public:
    bool isCompleted() const { return m_value.has_value() || m_error != nullptr; }

    void complete(T value)
    {
        if (isCompleted())
            throw std::logic_error("completed twice");
        m_value.emplace(std::move(value));
        resumeWaiters();
    }

    void fail(std::exception_ptr error)
    {
        if (isCompleted())
            throw std::logic_error("completed twice");
        m_error = std::move(error);
        resumeWaiters();
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<Completion> completion)
            : m_completion(std::move(completion))
        {}
        bool await_ready() const noexcept { return m_completion->isCompleted(); }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            m_completion->m_waiters.push_back(waiter);
        }
        T await_resume() const
        {
            if (m_completion->m_error)
                std::rethrow_exception(m_completion->m_error);
            return *m_completion->m_value;
        }

    private:
        std::shared_ptr<Completion> m_completion;
    };

    // The awaiter keeps the completion alive while it waits.
    Awaiter wait() { return Awaiter(this->shared_from_this()); }

private:
    void resumeWaiters()
    {
        auto keepAlive = this->shared_from_this();
        auto waiters = std::exchange(m_waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace bridge::detail
