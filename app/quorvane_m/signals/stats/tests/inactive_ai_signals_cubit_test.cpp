/*
 * Checks how the cubit turns a list of channels into a map of inactive signals and how it spaces
 * its queries in time. The fixture hands it a query coroutine that counts its calls and can be
 * slowed down or made to fail, and a manual clock, so time passes only when a test advances it. A
 * test changes the fixture's fields, refreshes, moves the clock and then compares the counters and
 * the published state.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/signals/inactive_ai_signals_cubit.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using signals_feature::InactiveAiSignalsCubit;
using signals_feature::InactiveAiSignalsSuccessState;
using signals_feature::InactiveSignalsChannel;
using Signal = InactiveSignalsChannel::Signal;

// One channel per case: AI1 mixes active and inactive signals, AI2 is itself inactive, AI3 has no
// inactive signal, AI4 has no signal list, and AI5 has two whose order is not alphabetical. Only
// AI1 and AI5 may reach the map.
std::vector<InactiveSignalsChannel> device()
{
    return {
        {"AI1", "/dev/AI1", true, std::vector<Signal>{{"AI1", true}, {"AI1 raw", false}}},
        {"AI2", "/dev/AI2", false, std::vector<Signal>{{"AI2", false}}},
        {"AI3", "/dev/AI3", true, std::vector<Signal>{{"AI3", true}}},
        {"AI4", "/dev/AI4", true, std::nullopt},
        {"AI5", "/dev/AI5", true, std::vector<Signal>{{"B", false}, {"A", false}}},
    };
}

class InactiveAiSignalsCubitTest : public ::testing::Test
{
protected:
    InactiveAiSignalsCubitTest()
        : clock(common::WallTime{} + 1h), monotonic(clock),
          cubit(
              [this]() -> QCoro::Task<std::vector<InactiveSignalsChannel>> {
                  ++queries;
                  // With the default delay of zero the query never suspends, so a refresh can end
                  // without the clock being advanced.
                  if (queryDelay > 0ms)
                      co_await clock.sleep(queryDelay);
                  if (fail)
                      throw std::runtime_error("no device");
                  // A copy: the compiler moves from a member named in co_return.
                  std::vector<InactiveSignalsChannel> copy = channels;
                  co_return copy;
              },
              monotonic)
    {
        QObject::connect(&cubit, &InactiveAiSignalsCubit::stateChanged, [this] { ++published; });
    }

    // A failed assertion leaves only this helper; the calling test goes on.
    void refresh() { ASSERT_TRUE(testing_support::runToEnd(cubit.refresh())); }
    const InactiveAiSignalsSuccessState* success() const
    {
        return cubit.stateAs<InactiveAiSignalsSuccessState>();
    }

    common::ManualClock clock;
    signals_feature::ManualMonotonicClock monotonic;
    std::vector<InactiveSignalsChannel> channels = device();
    std::chrono::milliseconds queryDelay{0};
    bool fail = false;
    int queries = 0;
    int published = 0;
    InactiveAiSignalsCubit cubit;
};

TEST_F(InactiveAiSignalsCubitTest, MapsActiveChannelsToTheirInactiveSignalsInOrder)
{
    refresh();
    ASSERT_NE(success(), nullptr);
    const auto& map = success()->inactiveSignals;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "/dev/AI1");
    EXPECT_EQ(map.at("/dev/AI1"), std::vector<std::string>{"AI1 raw"});
    EXPECT_EQ(map.at("/dev/AI5"), (std::vector<std::string>{"B", "A"}));
}

TEST_F(InactiveAiSignalsCubitTest, RefreshesWithinFiveSecondsLeaveOneTrailingRefresh)
{
    refresh();
    EXPECT_EQ(queries, 1);
    clock.advance(4000ms);
    // AI3's only signal becomes inactive, so the map shows whether the trailing refresh reads the
    // channels anew.
    channels[2].signalNodes->front().active = false;
    refresh();
    refresh();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(cubit.hasTrailingRefresh());
    // 4000 + 999 is 4999 ms after the first refresh, one short of the interval.
    clock.advance(999ms);
    EXPECT_EQ(queries, 1);
    clock.advance(1ms);
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(cubit.hasTrailingRefresh());
    ASSERT_NE(success(), nullptr);
    EXPECT_TRUE(success()->inactiveSignals.contains("/dev/AI3"));
    // The trailing refresh counts as a publication: the next one waits again.
    refresh();
    EXPECT_EQ(queries, 2);
}

TEST_F(InactiveAiSignalsCubitTest, RefreshDuringARunningOneReadsAgainAfterTheInterval)
{
    queryDelay = 100ms;
    auto running = cubit.refresh();
    // This must end while the first query still sleeps, so it cannot wait for that query.
    refresh();
    EXPECT_EQ(queries, 1);
    clock.advance(100ms);
    ASSERT_TRUE(testing_support::runToEnd(std::move(running)));
    EXPECT_TRUE(cubit.hasTrailingRefresh());
    clock.advance(5000ms);
    EXPECT_EQ(queries, 2);
    // Lets the trailing refresh finish its query.
    clock.advance(100ms);
    EXPECT_FALSE(cubit.hasTrailingRefresh());
}

TEST_F(InactiveAiSignalsCubitTest, ClearDropsTheRunningRefreshAndTheNextRunsAtOnce)
{
    queryDelay = 100ms;
    auto stale = cubit.refresh();
    cubit.clear();
    ASSERT_NE(success(), nullptr);
    EXPECT_TRUE(success()->inactiveSignals.empty());
    // Both queries copy the channels after their sleep and so see the empty list. The map would
    // look the same if the stale one published; only this counter tells them apart.
    const int afterClear = published;

    channels = {};
    auto next = cubit.refresh();
    EXPECT_EQ(queries, 2);
    clock.advance(100ms);
    ASSERT_TRUE(testing_support::runToEnd(std::move(stale)));
    ASSERT_TRUE(testing_support::runToEnd(std::move(next)));
    // Only the refresh after the clear published.
    EXPECT_EQ(published, afterClear + 1);
    EXPECT_TRUE(success()->inactiveSignals.empty());
}

TEST_F(InactiveAiSignalsCubitTest, ClearCancelsTheTrailingRefresh)
{
    refresh();
    clock.advance(1000ms);
    refresh();
    ASSERT_TRUE(cubit.hasTrailingRefresh());
    cubit.clear();
    EXPECT_FALSE(cubit.hasTrailingRefresh());
    // The cancelled refresh was due at 5000 ms; the clock now stands at 11000.
    clock.advance(10000ms);
    EXPECT_EQ(queries, 1);
}

TEST_F(InactiveAiSignalsCubitTest, FailedQueryPublishesNoWarnings)
{
    refresh();
    ASSERT_EQ(success()->inactiveSignals.size(), 2u);
    // A full interval passes, so the failing refresh runs at once instead of being put off.
    clock.advance(5000ms);
    fail = true;
    refresh();
    ASSERT_NE(success(), nullptr);
    EXPECT_TRUE(success()->inactiveSignals.empty());
}

} // namespace
