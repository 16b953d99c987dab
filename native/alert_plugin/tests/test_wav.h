#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane_alert::fixtures {

// Builds RIFF/WAVE images chunk by chunk, for headers of every shape.
class WavBuilder
{
public:
    WavBuilder& chunk(const std::string& id, const std::vector<std::uint8_t>& body);
    WavBuilder& chunkWithDeclaredSize(const std::string& id, std::uint32_t declaredSize,
                                      const std::vector<std::uint8_t>& body);
    // A 16-byte "fmt " chunk for PCM.
    WavBuilder& format(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bits,
                       std::uint32_t byteRate);
    WavBuilder& pcmFormat(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bits);
    WavBuilder& silence(std::uint32_t bytes);

    std::vector<std::uint8_t> build() const;

private:
    std::vector<std::uint8_t> m_chunks;
};

// A mono 16-bit 44,100 Hz sound of the given length.
std::vector<std::uint8_t> pcmWav(std::uint32_t milliseconds);

} // namespace quorvane_alert::fixtures
