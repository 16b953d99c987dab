#include "test_wav.h"
#include "wav_chunks.h"

#include <gtest/gtest.h>

using namespace quorvane_alert;
using quorvane_alert::fixtures::WavBuilder;
using namespace std::string_literals;

namespace {

struct LengthCase
{
    const char* name;
    std::vector<std::uint8_t> wav;
    std::int64_t expectedMs;
};

void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> wav, std::size_t offset,
                                   std::uint8_t value)
{
    wav[offset] = value;
    return wav;
}

std::vector<LengthCase> lengthCases()
{
    const std::vector<std::uint8_t> half(4'410, 0);
    const auto stereo250Ms = WavBuilder().pcmFormat(2, 44'100, 16).silence(44'100).build();
    return {
        {"MonoPcmOf100Ms", WavBuilder().pcmFormat(1, 44'100, 16).silence(8'820).build(), 100},
        {"StereoPcmOf250Ms", stereo250Ms, 250},
        {"DataBeforeFormat", WavBuilder().chunk("data", half).pcmFormat(1, 44'100, 16).build(), 50},
        {"OddChunkAndItsPadSkipped",
         WavBuilder().chunk("LIST", {1, 2, 3}).pcmFormat(1, 44'100, 16).silence(8'820).build(),
         100},
        {"LaterDataReplacesEarlier",
         WavBuilder().pcmFormat(1, 44'100, 16).silence(8'820).silence(17'640).build(), 200},
        {"TruncatedDataUsesTheDeclaredSize",
         WavBuilder()
             .pcmFormat(1, 44'100, 16)
             .chunkWithDeclaredSize("data", 176'400, {0, 0})
             .build(),
         2'000},
        {"LengthIsTruncated", WavBuilder().format(1, 8'000, 8, 3).silence(2).build(), 666},
        {"ZeroByteRate", WavBuilder().format(1, 44'100, 16, 0).silence(8'820).build(), 100},
        {"NoDataChunk", WavBuilder().pcmFormat(1, 44'100, 16).build(), 100},
        {"EmptyDataChunk", WavBuilder().pcmFormat(1, 44'100, 16).silence(0).build(), 100},
        {"FormatChunkTooShort",
         WavBuilder().chunk("fmt ", std::vector<std::uint8_t>(14, 1)).silence(8'820).build(), 100},
        {"FormatChunkCutOffByTheEnd",
         [] {
             auto wav = WavBuilder().silence(8'820).pcmFormat(1, 44'100, 16).build();
             wav.resize(wav.size() - 2);
             return wav;
         }(),
         100},
        {"ChunkLargerThanTheFileEndsTheWalk",
         WavBuilder()
             .chunkWithDeclaredSize("junk", 1'000'000, {})
             .pcmFormat(1, 44'100, 16)
             .silence(8'820)
             .build(),
         100},
        {"NoRoomForAnotherHeaderEndsTheWalk",
         [] {
             auto wav = WavBuilder().pcmFormat(1, 44'100, 16).build();
             wav.insert(wav.end(), {'d', 'a', 't', 'a', 10, 0, 0});
             return wav;
         }(),
         100},
        {"NotRiff", withByte(stereo250Ms, 3, 'X'), 100},
        {"NotWave", withByte(stereo250Ms, 8, 'w'), 100},
        {"UnderTwentyBytes", bytes("RIFF\x08\0\0\0WAVEdata"s), 100},
        {"UnderTwelveBytes", bytes("RIFF"), 100},
        {"Empty", {}, 100},
    };
}

class WavLengthTest : public ::testing::TestWithParam<LengthCase>
{};

TEST_P(WavLengthTest, GivesThePlayingTimeOrFallsBackTo100Ms)
{
    EXPECT_EQ(wavLengthMs(GetParam().wav), GetParam().expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Headers, WavLengthTest, ::testing::ValuesIn(lengthCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavLayout, FindsTheFormatAndTheSamples)
{
    const auto wav = WavBuilder().chunk("LIST", {1}).pcmFormat(2, 48'000, 16).silence(8).build();
    const WavLayout layout = readWavLayout(wav);
    ASSERT_TRUE(layout.formatOffset);
    ASSERT_TRUE(layout.dataOffset);
    EXPECT_EQ(*layout.formatOffset, 12u + 8 + 2 + 8);
    EXPECT_EQ(*layout.dataOffset, wav.size() - 8);
    EXPECT_EQ(layout.dataSize, 8u);

    const WavFormat format = readWavFormat(wav, *layout.formatOffset);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSecond, 48'000u);
    EXPECT_EQ(format.bytesPerSecond, 192'000u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
}

} // namespace
