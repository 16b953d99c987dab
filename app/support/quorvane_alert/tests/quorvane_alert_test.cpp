#include "quorvane/platform/method_channel.h"
#include "quorvane_alert/quorvane_alert.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/run_to_end.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace quorvane_alert;
using namespace std::chrono_literals;

namespace {

// What one request ended with: its answer, or the code of the error it raised.
struct Outcome
{
    std::optional<bool> played;
    std::string errorCode;
};

QCoro::Task<> recordRequest(QuorvaneAlert* alert, Outcome* outcome)
{
    try {
        outcome->played = co_await alert->playShortBeep();
    } catch (const AlertChannelError& error) {
        outcome->errorCode = error.code();
    }
}

Outcome request(QuorvaneAlert& alert)
{
    Outcome outcome;
    EXPECT_TRUE(common::runToEnd(recordRequest(&alert, &outcome)));
    return outcome;
}

class QuorvaneAlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QuorvaneAlert::closeWindow();
        QuorvaneAlert::setClock(&clock);
        QuorvaneAlertPlatform::setInstance(
            std::make_unique<MethodChannelQuorvaneAlert>(&messenger));
    }
    void TearDown() override
    {
        QuorvaneAlert::closeWindow();
        QuorvaneAlert::setClock(nullptr);
        QuorvaneAlertPlatform::setInstance(nullptr);
    }

    // The plug-in's side: counts calls, answers success or its sound error.
    void installHandler(bool fails = false)
    {
        platform::MethodChannel(&messenger, MethodChannelQuorvaneAlert::kChannelName)
            .setMethodCallHandler([this, fails](const platform::MethodCall& call, auto result) {
                ++calls;
                EXPECT_EQ(call.method, "playShortBeep");
                if (fails)
                    result->error("SOUND_PLAY_ERROR", "Could not play the embedded alert.wav");
                else
                    result->success();
            });
    }

    common::ManualClock clock;
    platform::BinaryMessenger messenger;
    int calls = 0;
};

TEST_F(QuorvaneAlertTest, DropsARequestWithinTheWindowAndAcceptsOneAfterIt)
{
    installHandler();
    QuorvaneAlert alert;
    EXPECT_EQ(request(alert).played, true);
    clock.advance(100ms);
    EXPECT_EQ(request(alert).played, false);
    EXPECT_EQ(calls, 1);
    clock.advance(150ms);
    EXPECT_EQ(request(alert).played, true);
    EXPECT_EQ(calls, 2);
}

TEST_F(QuorvaneAlertTest, AFailedCallRaisesAndStillOpensTheWindow)
{
    installHandler(true);
    QuorvaneAlert alert;
    EXPECT_EQ(request(alert).errorCode, "SOUND_PLAY_ERROR");
    EXPECT_TRUE(QuorvaneAlert::windowOpen());
    clock.advance(100ms);
    const Outcome dropped = request(alert);
    EXPECT_EQ(dropped.played, false);
    EXPECT_EQ(calls, 1);
    clock.advance(150ms);
    EXPECT_FALSE(QuorvaneAlert::windowOpen());
}

TEST_F(QuorvaneAlertTest, AllClientsShareOneWindow)
{
    installHandler();
    QuorvaneAlert first;
    QuorvaneAlert second;
    EXPECT_EQ(request(first).played, true);
    clock.advance(10ms);
    EXPECT_EQ(request(second).played, false);
    EXPECT_EQ(calls, 1);
}

TEST_F(QuorvaneAlertTest, AChannelWithoutHandlerRaises)
{
    QuorvaneAlert alert;
    EXPECT_EQ(request(alert).errorCode, "MissingPluginException");
    QuorvaneAlert::closeWindow();
    // Before the app installs its channel, the process-wide one answers the same.
    QuorvaneAlertPlatform::setInstance(nullptr);
    EXPECT_EQ(request(alert).errorCode, "MissingPluginException");
}

} // namespace
