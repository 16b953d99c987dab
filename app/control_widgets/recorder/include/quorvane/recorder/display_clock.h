#pragma once

// The recorder's display clock: it runs with the app's stopwatch and is
// steered toward the newest sample times, so the chart scrolls smoothly
// although samples arrive in bursts.

#include <cstdint>
#include <optional>

namespace instruments::recorder {

class DisplayClock
{
public:
    static constexpr std::int64_t kJumpBackUs = 1000000;
    static constexpr std::int64_t kMinReanchorUs = 5000000;
    static constexpr double kMaxErrorUs = 20000;

    // 0 until anchored; else the anchor time plus the elapsed clock times the rate,
    // truncated toward zero.
    std::int64_t displayedUs(std::int64_t nowUs) const;
    bool isAnchored() const { return m_anchorClockUs && m_anchorTimeUs; }

    // Steps with a reference batch whose newest sample lies at `sampleTimeUs`; `sampled`
    // for a signal with a fixed rate. A time that is no finite number changes nothing
    // (false).
    bool step(double sampleTimeUs, bool sampled, std::int64_t nowUs, std::int64_t windowUs);
    // Unanchored, rate 1.
    void clear();

    double rate() const { return m_rate; }
    std::optional<std::int64_t> anchorClockUs() const { return m_anchorClockUs; }
    std::optional<std::int64_t> anchorTimeUs() const { return m_anchorTimeUs; }
    std::optional<std::int64_t> lastArrivalClockUs() const { return m_lastArrivalClockUs; }
    std::optional<std::int64_t> lastSampleTimeUs() const { return m_lastSampleTimeUs; }

private:
    void reanchor(std::int64_t timeUs, std::int64_t nowUs);

    std::optional<std::int64_t> m_anchorClockUs;
    std::optional<std::int64_t> m_anchorTimeUs;
    std::optional<std::int64_t> m_lastArrivalClockUs;
    std::optional<std::int64_t> m_lastSampleTimeUs;
    double m_rate = 1.0;
};

} // namespace instruments::recorder
