#pragma once

#include "audio_player.h"
#include "resource_lookup.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace quorvane_alert {

inline constexpr std::uint16_t alertSoundId = 101;

// Nanoseconds of a monotonic clock.
using SteadyClock = std::function<std::int64_t()>;
std::int64_t steadyClockNs();

// Plays the alert sound unless the previous play is younger than the sound's
// length plus 20 ms. The sound and its length are found once, on first use; only
// a successful play moves the throttle clock. Calls come one at a time from the
// channel's thread, so the throttle state takes no lock.
class ShortBeep
{
public:
    enum class Outcome
    {
        played,
        throttled,
        failed,
    };

    ShortBeep(const ResourceLookup& resources, AudioPlayer& player,
              SteadyClock clock = steadyClockNs);

    Outcome play();

private:
    std::span<const std::uint8_t> sound();
    std::int64_t soundLengthMs(std::span<const std::uint8_t> sound);

    const ResourceLookup& m_resources;
    AudioPlayer& m_player;
    SteadyClock m_clock;

    std::once_flag m_soundOnce;
    std::span<const std::uint8_t> m_sound;
    std::once_flag m_lengthOnce;
    std::int64_t m_lengthMs = 0;

    std::int64_t m_lastPlayNs = 0;
    bool m_played = false;
};

} // namespace quorvane_alert
