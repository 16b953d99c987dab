#pragma once

// Runs asynchronous tasks in a fixed number of slots (a task holds a Slot
// from acquire() while it runs); the rest wait their turn
// in the order they asked. A freed slot passes to the next waiter through the
// event loop, so a chain of tasks that finish without suspending never nests;
// Slot::resetNow passes it at once, for a holder the event loop resumed.
//
// The pool's state is share-owned by every slot and waiter: tasks may outlive
// the TaskPool object itself.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <utility>

namespace common {

class TaskPool
{
    struct State
    {
        int free = 0;
        std::deque<std::coroutine_handle<>> waiting;

        void release(bool now)
        {
            if (waiting.empty()) {
                ++free;
                return;
            }
            // The slot goes straight to the first waiter.
            const auto next = waiting.front();
            waiting.pop_front();
            auto* app = QCoreApplication::instance();
            if (app && !now)
                QMetaObject::invokeMethod(
                    app, [next] { next.resume(); }, Qt::QueuedConnection);
            else
                next.resume();
        }
    };

public:
    // Held while a task runs; destroying it frees the slot.
    class Slot
    {
    public:
        Slot() = default;
        explicit Slot(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Slot(Slot&& other) noexcept = default;
        Slot& operator=(Slot&& other) noexcept
        {
            if (this != &other) {
                reset();
                m_state = std::move(other.m_state);
            }
            return *this;
        }
        ~Slot() { reset(); }
        void reset()
        {
            if (auto state = std::exchange(m_state, nullptr))
                state->release(false);
        }
        // Frees the slot and resumes the first waiter within this call, ahead of the events
        // already queued: for a task that has waited on something since it took the slot, so
        // that the event loop resumed it and the waiter's run nests one deep at most.
        void resetNow()
        {
            if (auto state = std::exchange(m_state, nullptr))
                state->release(true);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    explicit TaskPool(int slotCount) : m_state(std::make_shared<State>())
    {
        if (slotCount < 1)
            throw std::invalid_argument("a task pool needs at least one slot");
        m_state->free = slotCount;
        m_slots = slotCount;
    }

    int size() const { return m_slots; }
    // Slots in use, counting one just handed to a waiter that has not resumed yet.
    int running() const { return m_slots - m_state->free; }
    int waiting() const { return static_cast<int>(m_state->waiting.size()); }

    // Waits for a free slot (first come, first served).
    QCoro::Task<Slot> acquire()
    {
        auto state = m_state;
        if (state->free > 0) {
            --state->free;
            co_return Slot(state);
        }
        // A named awaiter: temporaries with owning members inside co_await
        // expressions are destroyed twice by some compilers.
        Waiter waiter{state.get()};
        co_await waiter;
        co_return Slot(state);
    }

private:
    struct Waiter
    {
        State* state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::shared_ptr<State> m_state;
    int m_slots = 0;
};

} // namespace common
