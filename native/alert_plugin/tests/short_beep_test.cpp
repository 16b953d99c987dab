#include "alert_method_handler.h"
#include "quorvane/platform/method_channel.h"
#include "test_wav.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvane_alert;
using namespace platform;

namespace {

constexpr std::int64_t ms = 1'000'000;

class FakeResources : public ResourceLookup
{
public:
    std::span<const std::uint8_t> find(std::uint16_t type, std::uint16_t id,
                                       std::uint16_t language) const override
    {
        ++lookups;
        if (type == resourceTypeRawData && id == alertSoundId && language == languageEnglishUs)
            return sound;
        return {};
    }

    std::span<const std::uint8_t> sound;
    mutable int lookups = 0;
};

class FakePlayer : public AudioPlayer
{
public:
    bool playFromMemory(std::span<const std::uint8_t> wav) override
    {
        played.push_back(wav);
        return accepts;
    }

    bool accepts = true;
    std::vector<std::span<const std::uint8_t>> played;
};

// The handler on a real channel, with the sound, the output and the clock faked.
class ShortBeepTest : public ::testing::Test
{
protected:
    ShortBeepTest()
    {
        resources.sound = wav100Ms;
        MethodChannel(&messenger, channelName)
            .setMethodCallHandler([this](const MethodCall& call, auto result) {
                answerAlertCall(beep, call, *result);
                EXPECT_TRUE(result->answered()) << "answered before the handler returned";
            });
    }

    MethodResponse call(const std::string& method = "playShortBeep")
    {
        std::optional<MethodResponse> response;
        MethodChannel(&messenger, channelName)
            .invokeMethod(method, {}, [&](const MethodResponse& r) { response = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 20000));
        return response.value_or(MethodNotImplemented{});
    }

    MethodResponse callAt(std::int64_t nowNs)
    {
        now = nowNs;
        return call();
    }

    static bool isSuccess(const MethodResponse& response)
    {
        const auto* success = std::get_if<MethodSuccess>(&response);
        return success != nullptr && success->value.isNull();
    }

    static bool isSoundError(const MethodResponse& response)
    {
        const auto* error = std::get_if<MethodError>(&response);
        return error != nullptr && error->code == "SOUND_PLAY_ERROR" &&
               error->message == "Could not play the embedded alert.wav" && error->details.isNull();
    }

    std::vector<std::uint8_t> wav100Ms = fixtures::pcmWav(100);
    FakeResources resources;
    FakePlayer player;
    std::int64_t now = 0;
    ShortBeep beep{resources, player, [this] {
                       return now;
                   }};
    BinaryMessenger messenger;
};

TEST_F(ShortBeepTest, TheFirstCallPlaysWhateverTheClockReads)
{
    for (const std::int64_t reading : {std::int64_t{0}, -5'000 * ms, 9'000'000 * ms}) {
        FakePlayer freshPlayer;
        std::int64_t clock = reading;
        ShortBeep freshBeep(resources, freshPlayer, [&clock] { return clock; });
        EXPECT_EQ(freshBeep.play(), ShortBeep::Outcome::played) << reading;
        EXPECT_EQ(freshPlayer.played.size(), 1u);
    }
}

TEST_F(ShortBeepTest, PlaysTheSoundInPlaceAndAnswersSuccess)
{
    EXPECT_TRUE(isSuccess(callAt(7 * ms)));
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0].data(), wav100Ms.data());
    EXPECT_EQ(player.played[0].size(), wav100Ms.size());
}

TEST_F(ShortBeepTest, ACallWithinLengthPlus20MsPlaysNothingButSucceeds)
{
    ASSERT_TRUE(isSuccess(callAt(1'000 * ms)));
    EXPECT_TRUE(isSuccess(callAt(1'119 * ms)));
    EXPECT_EQ(player.played.size(), 1u);
    EXPECT_TRUE(isSuccess(callAt(1'120 * ms)));
    EXPECT_EQ(player.played.size(), 2u);
}

TEST_F(ShortBeepTest, ThrottledCallsDoNotMoveTheClock)
{
    ASSERT_TRUE(isSuccess(callAt(0)));
    EXPECT_TRUE(isSuccess(callAt(100 * ms)));
    EXPECT_TRUE(isSuccess(callAt(120 * ms)));
    EXPECT_EQ(player.played.size(), 2u) << "the clock runs from the last play, not the last call";
}

TEST_F(ShortBeepTest, ABurstEvery10MsPlaysEvery120Ms)
{
    std::vector<std::int64_t> playedAtMs;
    for (std::int64_t t = 0; t <= 1'000; t += 10) {
        now = t * ms;
        const ShortBeep::Outcome outcome = beep.play();
        EXPECT_NE(outcome, ShortBeep::Outcome::failed);
        if (outcome == ShortBeep::Outcome::played)
            playedAtMs.push_back(t);
    }
    EXPECT_EQ(playedAtMs, (std::vector<std::int64_t>{0, 120, 240, 360, 480, 600, 720, 840, 960}));
}

TEST_F(ShortBeepTest, ABurstOfCallsOnTheChannelAllSucceed)
{
    for (std::int64_t t = 0; t <= 500 * ms; t += 10 * ms)
        EXPECT_TRUE(isSuccess(callAt(t))) << t;
    EXPECT_EQ(player.played.size(), 5u); // 0, 120, 240, 360, 480 ms
}

TEST_F(ShortBeepTest, TheThrottleFollowsTheSoundsOwnLength)
{
    const auto wav250Ms = fixtures::pcmWav(250);
    resources.sound = wav250Ms;
    ASSERT_TRUE(isSuccess(callAt(0)));
    EXPECT_TRUE(isSuccess(callAt(269 * ms)));
    EXPECT_TRUE(isSuccess(callAt(270 * ms)));
    EXPECT_EQ(player.played.size(), 2u);
}

TEST_F(ShortBeepTest, AClockThatWentBackPlaysNothing)
{
    ASSERT_TRUE(isSuccess(callAt(10'000 * ms)));
    EXPECT_TRUE(isSuccess(callAt(1'000 * ms)));
    EXPECT_EQ(player.played.size(), 1u);
}

TEST_F(ShortBeepTest, AFailedPlayAnswersTheErrorAndTheNextCallPlaysAtOnce)
{
    ASSERT_TRUE(isSuccess(callAt(0)));
    player.accepts = false;
    EXPECT_TRUE(isSoundError(callAt(200 * ms)));
    player.accepts = true;
    EXPECT_TRUE(isSuccess(callAt(201 * ms)));
    EXPECT_EQ(player.played.size(), 3u);
    EXPECT_TRUE(isSuccess(callAt(202 * ms)));
    EXPECT_EQ(player.played.size(), 3u) << "the successful play at 201 ms moved the clock";
}

TEST_F(ShortBeepTest, AFailedFirstPlayLeavesTheNextOneFree)
{
    player.accepts = false;
    EXPECT_TRUE(isSoundError(callAt(0)));
    player.accepts = true;
    EXPECT_TRUE(isSuccess(callAt(1 * ms)));
    EXPECT_EQ(player.played.size(), 2u);
}

TEST_F(ShortBeepTest, AMissingSoundAnswersTheErrorEveryTimeAndIsLookedUpOnce)
{
    resources.sound = {};
    for (std::int64_t t : {0, 500, 1'000})
        EXPECT_TRUE(isSoundError(callAt(t * ms)));
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(resources.lookups, 1);
}

TEST_F(ShortBeepTest, TheSoundIsLookedUpOnce)
{
    for (std::int64_t t : {0, 50, 500})
        (void)callAt(t * ms);
    EXPECT_EQ(resources.lookups, 1);
}

TEST_F(ShortBeepTest, OtherMethodsAreNotImplemented)
{
    for (const char* method : {"playshortbeep", "PlayShortBeep", "playShortBeep ",
                               "playShortBeepNow", "playShortBee", "", "stop"}) {
        EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(call(method))) << method;
    }
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(resources.lookups, 0);
}

TEST_F(ShortBeepTest, ArgumentsAreNotRead)
{
    std::optional<MethodResponse> response;
    MethodChannel(&messenger, channelName)
        .invokeMethod("playShortBeep", EncodableMap{{"volume", 3.0}},
                      [&](const MethodResponse& r) { response = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 20000));
    EXPECT_TRUE(isSuccess(*response));
}

} // namespace
