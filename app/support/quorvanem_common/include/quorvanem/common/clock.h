#pragma once

// Wall time and one-shot timers from one place, so that code that stamps
// records or waits can be driven by a manual clock in tests.

#include <QObject>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace common {

using WallTime = std::chrono::system_clock::time_point;

// A pending one-shot timer; destroying it cancels it.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

class Clock
{
public:
    virtual ~Clock() = default;

    virtual WallTime now() const = 0;
    // Calls `callback` once after `delay`, unless the timer was destroyed first.
    virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                   std::function<void()> callback) = 0;

    // Resumes after `delay` on this clock. A clock destroyed first never
    // resumes the waiter, so only await clocks that outlive the coroutine.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    std::int64_t nowSecondsSinceEpoch() const;
};

// The system's time and timers on the calling thread's Qt event loop.
class SystemClock final : public Clock
{
public:
    WallTime now() const override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;

    static SystemClock& instance();
};

// Time that moves only through set() and advance(), which fire due timers in
// order of their due time, then of their start.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(WallTime start = WallTime{});

    WallTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    // Moves to `to` (also backwards, without firing anything).
    void set(WallTime to);
    int pendingTimers() const;

private:
    struct Entry;
    class Handle;

    WallTime m_now;
    std::int64_t m_nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace common
