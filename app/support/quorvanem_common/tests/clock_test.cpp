#include "coro_test_support.h"
#include "quorvanem/common/clock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(ManualClock, FiresDueTimersInOrderAndSkipsCancelledOnes)
{
    common::ManualClock clock(common::WallTime{} + 1000s);
    std::vector<std::string> fired;
    auto late = clock.startTimer(300ms, [&] { fired.push_back("late"); });
    auto early = clock.startTimer(100ms, [&] { fired.push_back("early"); });
    auto tie = clock.startTimer(100ms, [&] { fired.push_back("tie"); });
    auto cancelled = clock.startTimer(200ms, [&] { fired.push_back("cancelled"); });
    cancelled.reset();

    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(201ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "tie", "late"}));
    EXPECT_EQ(clock.nowSecondsSinceEpoch(), 1000);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, TimerStartedByACallbackFiresWithinTheSameAdvance)
{
    common::ManualClock clock;
    std::unique_ptr<common::ClockTimer> second;
    int calls = 0;
    auto first = clock.startTimer(10ms, [&] {
        ++calls;
        second = clock.startTimer(10ms, [&] { ++calls; });
    });
    clock.advance(20ms);
    EXPECT_EQ(calls, 2);
}

TEST(ManualClock, SetMovesBackwardsWithoutFiring)
{
    common::ManualClock clock(common::WallTime{} + 50s);
    int calls = 0;
    auto timer = clock.startTimer(1s, [&] { ++calls; });
    clock.set(common::WallTime{} + 10s);
    EXPECT_EQ(clock.nowSecondsSinceEpoch(), 10);
    EXPECT_EQ(calls, 0);
    clock.set(common::WallTime{} + 51s);
    EXPECT_EQ(calls, 1);
}

TEST(ManualClock, SleepResumesOnlyWhenTimeReachesIt)
{
    common::ManualClock clock;
    bool resumed = false;
    // The closure must outlive the coroutine that uses its captures.
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await clock.sleep(500ms);
        resumed = true;
    };
    auto task = sleeper();
    clock.advance(499ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(task.isReady());
}

TEST(SystemClock, SleepRunsOnTheEventLoop)
{
    test_support::TickCounter ticks;
    bool resumed = false;
    auto task = [&]() -> QCoro::Task<> {
        co_await common::SystemClock::instance().sleep(20ms);
        resumed = true;
    };
    ASSERT_TRUE(test_support::runToEnd(task()));
    EXPECT_TRUE(resumed);
    EXPECT_GT(ticks.ticks(), 0);
}
