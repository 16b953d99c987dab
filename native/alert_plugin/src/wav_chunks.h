#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvane_alert {

// Where the "fmt " and "data" chunks of a RIFF/WAVE image are, as found by one
// walk over its chunk headers. Offsets count from the start of the image.
struct WavLayout
{
    // Body of the last "fmt " chunk that is at least 16 bytes long and fits.
    std::optional<std::size_t> formatOffset;
    // Body of the last "data" chunk, with the size its header declares (which may
    // run past the end of a truncated image).
    std::optional<std::size_t> dataOffset;
    std::uint32_t dataSize = 0;
};

// Empty layout when the image is not a RIFF/WAVE file or too short to hold a chunk.
WavLayout readWavLayout(std::span<const std::uint8_t> wav);

// The fixed fields of a "fmt " chunk body.
struct WavFormat
{
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

WavFormat readWavFormat(std::span<const std::uint8_t> wav, std::size_t formatOffset);

// Playing time of the image in milliseconds: data size × 1000 / byte rate, or
// 100 ms when the header gives no usable byte rate or data size.
std::int64_t wavLengthMs(std::span<const std::uint8_t> wav);

} // namespace quorvane_alert
