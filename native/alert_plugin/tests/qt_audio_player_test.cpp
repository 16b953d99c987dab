#include "audio_server.h"
#include "embedded_resources.h"
#include "qt_audio_player.h"
#include "short_beep.h"
#include "test_wav.h"

#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quorvane_alert;
using quorvane_alert::fixtures::WavBuilder;

namespace {

std::span<const std::uint8_t> alertSound()
{
    return findResourceEntry(embeddedResources(), resourceTypeRawData, alertSoundId,
                             languageEnglishUs);
}

class QtAudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = fixtures::audioServerProblem();
        ASSERT_TRUE(problem.empty()) << problem;
    }

    QtAudioPlayer player;
};

TEST_F(QtAudioPlayerTest, PlaysTheSoundOnTheServerAndReleasesTheOutputAfterwards)
{
    fixtures::SinkMonitor monitor;
    std::string problem;
    ASSERT_TRUE(monitor.start(problem)) << problem;

    ASSERT_TRUE(player.playFromMemory(alertSound()));
    EXPECT_EQ(player.activePlaybacks(), 1u);
    EXPECT_TRUE(monitor.waitForSound(4'000, 5'000)) << "the null sink heard nothing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.activePlaybacks() == 0; }, 5'000));
}

TEST_F(QtAudioPlayerTest, OverlappingSoundsPlayTogether)
{
    const auto long500Ms = fixtures::pcmWav(500);
    ASSERT_TRUE(player.playFromMemory(long500Ms));
    ASSERT_TRUE(player.playFromMemory(alertSound()));
    EXPECT_EQ(player.activePlaybacks(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.activePlaybacks() == 0; }, 6'000));
}

struct UnplayableCase
{
    const char* name;
    std::vector<std::uint8_t> wav;
};

void PrintTo(const UnplayableCase& c, std::ostream* out)
{
    *out << c.name;
}

class QtAudioPlayerRefusesTest : public QtAudioPlayerTest,
                                 public ::testing::WithParamInterface<UnplayableCase>
{};

TEST_P(QtAudioPlayerRefusesTest, AnswersFalse)
{
    EXPECT_FALSE(player.playFromMemory(GetParam().wav));
    EXPECT_EQ(player.activePlaybacks(), 0u);
}

std::vector<std::uint8_t> compressedFormat()
{
    std::vector<std::uint8_t> wav = WavBuilder().pcmFormat(1, 44'100, 16).silence(100).build();
    wav[20] = 2; // ADPCM
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, QtAudioPlayerRefusesTest,
    ::testing::Values(UnplayableCase{"NotAWaveFile", {'h', 'e', 'l', 'l', 'o'}},
                      UnplayableCase{"NoFormatChunk", WavBuilder().silence(100).build()},
                      UnplayableCase{"NoDataChunk", WavBuilder().pcmFormat(1, 44'100, 16).build()},
                      UnplayableCase{"CompressedSamples", compressedFormat()},
                      UnplayableCase{"TwentyFourBitSamples",
                                     WavBuilder().pcmFormat(1, 44'100, 24).silence(99).build()},
                      UnplayableCase{"NoChannels",
                                     WavBuilder().pcmFormat(0, 44'100, 16).silence(100).build()}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs in a fresh process of its own, since the audio server is chosen once per process.
TEST(QtAudioPlayerDeathTest, AnswersFalseWithoutAnAudioServer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("PULSE_SERVER", "unix:/nonexistent/quorvanem-no-audio-server");
            QtAudioPlayer player;
            const bool played = player.playFromMemory(alertSound());
            std::_Exit(played ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
