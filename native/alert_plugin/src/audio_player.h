#pragma once

#include <cstdint>
#include <span>

namespace quorvane_alert {

// Starts playing a complete WAV image straight from its memory and returns at
// once. The bytes must outlive the playback; they are never copied.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;
    // False when the sound cannot be played: no output device, or a format the
    // output does not take.
    virtual bool playFromMemory(std::span<const std::uint8_t> wav) = 0;
};

} // namespace quorvane_alert
