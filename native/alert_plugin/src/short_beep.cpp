/*
 * Plays the embedded alert sound and throttles repeats. play() fetches the bytes, compares the
 * clock with the last successful start, and calls the player only when a new sound is due. The
 * bytes and the length are kept after their first use.
 */
#include "short_beep.h"

#include "wav_chunks.h"

#include <chrono>

namespace quorvane_alert {

namespace {

// Room for the output to finish the previous sound before the next one starts.
constexpr std::int64_t throttleMarginMs = 20;
constexpr std::int64_t nsPerMs = 1'000'000;

} // namespace

std::int64_t steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ShortBeep::ShortBeep(const ResourceLookup& resources, AudioPlayer& player, SteadyClock clock)
    : m_resources(resources), m_player(player), m_clock(std::move(clock))
{}

std::span<const std::uint8_t> ShortBeep::sound()
{
    // An empty result is kept as well, so a sound not found the first time stays missing.
    std::call_once(m_soundOnce, [this] {
        m_sound = m_resources.find(resourceTypeRawData, alertSoundId, languageEnglishUs);
    });
    return m_sound;
}

std::int64_t ShortBeep::soundLengthMs(std::span<const std::uint8_t> sound)
{
    std::call_once(m_lengthOnce, [this, sound] { m_lengthMs = wavLengthMs(sound); });
    return m_lengthMs;
}

ShortBeep::Outcome ShortBeep::play()
{
    const std::span<const std::uint8_t> wav = sound();
    if (wav.data() == nullptr)
        return Outcome::failed;

    const std::int64_t now = m_clock();
    // For a 100 ms sound this is (100 + 20) * 1,000,000 = 120,000,000 ns.
    const std::int64_t intervalNs = (soundLengthMs(wav) + throttleMarginMs) * nsPerMs;
    // The first play is due at once; a clock reading behind the last play counts as throttled.
    const bool due = !m_played || (now >= m_lastPlayNs && now - m_lastPlayNs >= intervalNs);
    if (!due)
        return Outcome::throttled;

    if (!m_player.playFromMemory(wav))
        return Outcome::failed;
    m_lastPlayNs = now;
    m_played = true;
    return Outcome::played;
}

} // namespace quorvane_alert
