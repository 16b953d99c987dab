#include "embedded_resources.h"
#include "short_beep.h"
#include "wav_chunks.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace quorvane_alert;

namespace {

std::span<const std::uint8_t> embeddedSound()
{
    return findResourceEntry(embeddedResources(), resourceTypeRawData, alertSoundId,
                             languageEnglishUs);
}

std::uint32_t field(std::span<const std::uint8_t> wav, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(wav[offset + i]) << (8 * i);
    return value;
}

std::string tag(std::span<const std::uint8_t> wav, std::size_t offset)
{
    return {reinterpret_cast<const char*>(wav.data() + offset), 4};
}

// The permissions of the mapping that holds `address`, from /proc/self/maps.
std::string mappingPermissions(const void* address)
{
    const auto target = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        const auto dash = range.find('-');
        const auto begin = std::strtoull(range.substr(0, dash).c_str(), nullptr, 16);
        const auto end = std::strtoull(range.substr(dash + 1).c_str(), nullptr, 16);
        if (target >= begin && target < end)
            return permissions;
    }
    return {};
}

TEST(EmbeddedSound, IsA100MsMonoPcmWaveFile)
{
    const auto wav = embeddedSound();
    ASSERT_EQ(wav.size(), 8'864u);
    EXPECT_EQ(tag(wav, 0), "RIFF");
    EXPECT_EQ(field(wav, 4, 4), 8'856u);
    EXPECT_EQ(tag(wav, 8), "WAVE");
    EXPECT_EQ(tag(wav, 12), "fmt ");
    EXPECT_EQ(field(wav, 16, 4), 16u);
    EXPECT_EQ(field(wav, 20, 2), 1u);
    EXPECT_EQ(field(wav, 22, 2), 1u);
    EXPECT_EQ(field(wav, 24, 4), 44'100u);
    EXPECT_EQ(field(wav, 28, 4), 88'200u);
    EXPECT_EQ(field(wav, 32, 2), 2u);
    EXPECT_EQ(field(wav, 34, 2), 16u);
    EXPECT_EQ(tag(wav, 36), "data");
    EXPECT_EQ(field(wav, 40, 4), 8'820u);
    EXPECT_EQ(wavLengthMs(wav), 100);
}

TEST(EmbeddedSound, IsAudibleAndStartsAndEndsQuietly)
{
    const auto wav = embeddedSound();
    ASSERT_EQ(wav.size(), 8'864u);
    const auto sample = [&](std::size_t i) {
        return static_cast<std::int16_t>(field(wav, 44 + 2 * i, 2));
    };
    int peak = 0;
    for (std::size_t i = 0; i < 4'410; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(sample(i))));
    EXPECT_GT(peak, 8'000);
    EXPECT_LT(std::abs(static_cast<int>(sample(0))), 100);
    EXPECT_LT(std::abs(static_cast<int>(sample(4'409))), 100);
}

TEST(EmbeddedSound, LivesInReadOnlyMemory)
{
    const auto wav = embeddedSound();
    ASSERT_FALSE(wav.empty());
    const std::string permissions = mappingPermissions(wav.data());
    ASSERT_EQ(permissions.size(), 4u);
    EXPECT_EQ(permissions[0], 'r');
    EXPECT_EQ(permissions[1], '-') << "the sound must not be writable: " << permissions;
    EXPECT_EQ(mappingPermissions(wav.data() + wav.size() - 1), permissions);
}

} // namespace
