#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane_alert::detail {

// 100 ms of 16-bit mono PCM at 44,100 Hz behind a 44-byte RIFF/WAVE header.
inline constexpr std::size_t alertWavSize = 44 + 4410 * 2;

// Generated at build time by tools/alert_wav_generator.cpp; read-only data of
// the library.
extern const std::uint8_t alertWav[alertWavSize];

} // namespace quorvane_alert::detail
