#pragma once

// Time that only moves forward, for rules such as "at most once every five
// seconds" that a change of the wall clock must not break. Tests drive it
// through a manual clock.

#include "quorvanem/common/clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace signals_feature {

class MonotonicClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
    // Calls `callback` once after `delay`, unless the timer was destroyed first.
    virtual std::unique_ptr<common::ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                           std::function<void()> callback) = 0;
};

// The system's steady clock, with timers on the calling thread's event loop.
class SteadyClock final : public MonotonicClock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::unique_ptr<common::ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                   std::function<void()> callback) override
    {
        return common::SystemClock::instance().startTimer(delay, std::move(callback));
    }

    static SteadyClock& instance()
    {
        static SteadyClock clock;
        return clock;
    }
};

// A manual clock's time and timers as monotonic time (tests).
class ManualMonotonicClock final : public MonotonicClock
{
public:
    explicit ManualMonotonicClock(common::ManualClock& clock) : m_clock(clock) {}
    TimePoint now() const override
    {
        return TimePoint{} +
               std::chrono::duration_cast<TimePoint::duration>(m_clock.now().time_since_epoch());
    }
    std::unique_ptr<common::ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                   std::function<void()> callback) override
    {
        return m_clock.startTimer(delay, std::move(callback));
    }

private:
    common::ManualClock& m_clock;
};

} // namespace signals_feature
