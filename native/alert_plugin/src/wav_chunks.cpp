/*
 * Walks the chunks of a RIFF/WAVE image in memory and derives its format and playing time.
 * readWavLayout records where the chunk bodies start, readWavFormat decodes the fields at such an
 * offset, and wavLengthMs combines the two. The read helpers rely on their callers to have checked
 * that the bytes exist.
 */
#include "wav_chunks.h"

#include <cstring>

namespace quorvane_alert {

namespace {

constexpr std::int64_t fallbackLengthMs = 100;
constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t formatFieldsSize = 16;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&tag)[5])
{
    return std::memcmp(bytes.data() + offset, tag, 4) == 0;
}

} // namespace

WavLayout readWavLayout(std::span<const std::uint8_t> wav)
{
    WavLayout layout;
    const std::size_t total = wav.size();
    // The 12-byte RIFF header and one 8-byte chunk header make 20 bytes, which the first pass of
    // the loop reads.
    if (total < 12 || !hasTag(wav, 0, "RIFF") || !hasTag(wav, 8, "WAVE") || total < 20)
        return layout;

    std::size_t offset = 12;
    for (;;) {
        const std::uint32_t size = read32(wav, offset + 4);
        const std::size_t body = offset + chunkHeaderSize;
        if (hasTag(wav, offset, "fmt ")) {
            if (size >= formatFieldsSize && body + formatFieldsSize <= total)
                layout.formatOffset = body;
        } else if (hasTag(wav, offset, "data")) {
            layout.dataOffset = body;
            layout.dataSize = size;
        }
        // Tested after the chunk is recorded, so a data chunk that declares more than the whole
        // image still counts.
        if (size > total)
            break;
        // Chunks are padded to an even length.
        const std::size_t next = body + size + (size & 1U);
        // A whole header must fit at next. A 16-byte format chunk at offset 12 has its body at 20,
        // so next is 36.
        if (next <= offset || next > total || total - next < chunkHeaderSize)
            break;
        offset = next;
    }
    return layout;
}

WavFormat readWavFormat(std::span<const std::uint8_t> wav, std::size_t formatOffset)
{
    return {read16(wav, formatOffset),      read16(wav, formatOffset + 2),
            read32(wav, formatOffset + 4),  read32(wav, formatOffset + 8),
            read16(wav, formatOffset + 12), read16(wav, formatOffset + 14)};
}

std::int64_t wavLengthMs(std::span<const std::uint8_t> wav)
{
    const WavLayout layout = readWavLayout(wav);
    const std::uint64_t byteRate =
        layout.formatOffset ? readWavFormat(wav, *layout.formatOffset).bytesPerSecond : 0;
    const std::uint64_t dataSize = layout.dataSize;
    if (byteRate == 0 || dataSize == 0)
        return fallbackLengthMs;
    // A 32-bit size times 1000 fits in 64 bits. For example, 8,820 * 1000 / 88,200 gives 100 ms.
    return static_cast<std::int64_t>(dataSize * 1000 / byteRate);
}

} // namespace quorvane_alert
