#pragma once

#include <functional>
#include <memory>

namespace gauges {

// A running timer; destroying it cancels it.
class GaugeTimer
{
public:
    virtual ~GaugeTimer() = default;
};

// Where gauges get their timers, so that tests can run them on a manual clock.
class GaugeClock
{
public:
    virtual ~GaugeClock() = default;
    // Calls `callback` once after `milliseconds` (or every `milliseconds` when
    // periodic) until the returned timer is destroyed.
    virtual std::unique_ptr<GaugeTimer> start(int milliseconds, bool periodic,
                                              std::function<void()> callback) = 0;
};

// Timers on the Qt event loop of the calling thread.
class QtGaugeClock final : public GaugeClock
{
public:
    std::unique_ptr<GaugeTimer> start(int milliseconds, bool periodic,
                                      std::function<void()> callback) override;

    // One shared instance for gauges that were given no clock.
    static QtGaugeClock& instance();
};

} // namespace gauges
