#include "test_wav.h"

namespace quorvane_alert::fixtures {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

WavBuilder& WavBuilder::chunk(const std::string& id, const std::vector<std::uint8_t>& body)
{
    chunkWithDeclaredSize(id, static_cast<std::uint32_t>(body.size()), body);
    if (body.size() % 2 != 0)
        m_chunks.push_back(0);
    return *this;
}

WavBuilder& WavBuilder::chunkWithDeclaredSize(const std::string& id, std::uint32_t declaredSize,
                                              const std::vector<std::uint8_t>& body)
{
    m_chunks.insert(m_chunks.end(), id.begin(), id.end());
    put32(m_chunks, declaredSize);
    m_chunks.insert(m_chunks.end(), body.begin(), body.end());
    return *this;
}

WavBuilder& WavBuilder::format(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bits,
                               std::uint32_t byteRate)
{
    std::vector<std::uint8_t> body;
    put16(body, 1);
    put16(body, channels);
    put32(body, sampleRate);
    put32(body, byteRate);
    put16(body, static_cast<std::uint16_t>(channels * bits / 8));
    put16(body, bits);
    return chunk("fmt ", body);
}

WavBuilder& WavBuilder::pcmFormat(std::uint16_t channels, std::uint32_t sampleRate,
                                  std::uint16_t bits)
{
    return format(channels, sampleRate, bits, sampleRate * channels * bits / 8);
}

WavBuilder& WavBuilder::silence(std::uint32_t bytes)
{
    return chunk("data", std::vector<std::uint8_t>(bytes, 0));
}

std::vector<std::uint8_t> WavBuilder::build() const
{
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    put32(wav, static_cast<std::uint32_t>(4 + m_chunks.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E'});
    wav.insert(wav.end(), m_chunks.begin(), m_chunks.end());
    return wav;
}

std::vector<std::uint8_t> pcmWav(std::uint32_t milliseconds)
{
    return WavBuilder().pcmFormat(1, 44'100, 16).silence(milliseconds * 88'200 / 1000).build();
}

} // namespace quorvane_alert::fixtures
