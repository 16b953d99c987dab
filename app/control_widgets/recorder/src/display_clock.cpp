/*
 * Maps clock readings to a displayed time that runs from an anchor, a displayed time paired with a
 * clock reading, at an adjustable rate. Samples start this line, restart it at their own time, or
 * bend its rate so that the display drifts towards the data. Readings must all come from the same
 * clock, since only their differences count.
 */
#include "quorvane/recorder/display_clock.h"

#include "quorvane/instruments/number_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace instruments::recorder {

std::int64_t DisplayClock::displayedUs(std::int64_t nowUs) const
{
    if (!isAnchored())
        return 0;
    return saturatingInt64(static_cast<double>(*m_anchorTimeUs) +
                           static_cast<double>(nowUs - *m_anchorClockUs) * m_rate);
}

void DisplayClock::reanchor(std::int64_t timeUs, std::int64_t nowUs)
{
    m_anchorTimeUs = timeUs;
    m_anchorClockUs = nowUs;
    m_rate = 1.0;
}

bool DisplayClock::step(double sampleTimeUs, bool sampled, std::int64_t nowUs,
                        std::int64_t windowUs)
{
    // Converting a non-finite time to an integer would be undefined.
    if (!std::isfinite(sampleTimeUs))
        return false;
    const std::int64_t t = saturatingInt64(sampleTimeUs);
    if (!m_anchorTimeUs || !m_anchorClockUs) {
        m_anchorTimeUs = t;
        m_anchorClockUs = nowUs;
    } else if (m_lastSampleTimeUs && t < *m_lastSampleTimeUs - kJumpBackUs) {
        // Time is measured here against the previous sample, not the displayed time, so a source
        // that starts over is followed at once.
        reanchor(t, nowUs);
    } else if (sampled) {
        const std::int64_t d = displayedUs(nowUs);
        const double error = static_cast<double>(t) - static_cast<double>(d);
        if (std::abs(error) > static_cast<double>(std::max(windowUs / 2, kMinReanchorUs))) {
            reanchor(t, nowUs);
        } else {
            const double e = std::clamp(error, -kMaxErrorUs, kMaxErrorUs);
            // Anchoring at the time shown now lets the rate change without a jump. An error of
            // 1000 µs, if the clamp lets it through, gives a rate of 1.01.
            m_anchorTimeUs = d;
            m_anchorClockUs = nowUs;
            m_rate = 1 + e / 100000;
        }
    } else {
        const std::int64_t d = displayedUs(nowUs);
        if (t >= d) {
            // Without regular sampling the display never stays behind the newest sample.
            reanchor(t, nowUs);
        } else if (m_lastArrivalClockUs && nowUs - *m_lastArrivalClockUs > 1000) {
            // A display ahead of the data slows gently: with t 1 s behind, the target is 0.8 and a
            // rate of 1 becomes 0.98. Arrivals at most 1000 µs apart skip this, so a burst does
            // not count repeatedly.
            const double target = 1 + static_cast<double>(t - d) / 5000000;
            m_rate = std::clamp(0.9 * m_rate + 0.1 * target, 0.95, 1.05);
            m_anchorTimeUs = d;
            m_anchorClockUs = nowUs;
        }
    }
    m_lastArrivalClockUs = nowUs;
    m_lastSampleTimeUs = t;
    return true;
}

void DisplayClock::clear()
{
    m_anchorClockUs.reset();
    m_anchorTimeUs.reset();
    m_lastArrivalClockUs.reset();
    m_lastSampleTimeUs.reset();
    m_rate = 1.0;
}

} // namespace instruments::recorder
