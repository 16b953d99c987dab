#include "quorvanem/common/signal_batch.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

TEST(SignalBatch, LinearInterleavedAndExplicitTimes)
{
    const auto linear = common::SignalBatch::linear(std::vector<double>{1, 2, 3}, 1000, 10);
    EXPECT_EQ(linear.sampleCount(), 3u);
    EXPECT_EQ(linear.timeAt(2), 1020);
    EXPECT_EQ(linear.valueAt(2), 3);
    EXPECT_EQ(linear.lastTime(), 1020);

    const auto pairs = common::SignalBatch::interleavedPairs(std::vector<double>{5, 1, 7, 2, 9});
    EXPECT_EQ(pairs.sampleCount(), 2u);
    EXPECT_EQ(pairs.timeAt(1), 7);
    EXPECT_EQ(pairs.valueAt(1), 2);
    EXPECT_THROW(pairs.valueAt(2), std::out_of_range);

    auto block = std::make_shared<std::vector<double>>(std::vector<double>{4, 5, 6, 40, 50, 60});
    const std::span<const double> all(*block);
    const auto timed = common::SignalBatch::withTimes(all.first(3), all.last(3), block);
    block.reset();
    EXPECT_EQ(timed.start(), 0);
    EXPECT_EQ(timed.delta(), 1);
    EXPECT_EQ(timed.timeAt(0), 40);
    EXPECT_EQ(timed.valueAt(2), 6);
    EXPECT_EQ(timed.lastTime(), 60);
    EXPECT_THROW(common::SignalBatch::withTimes(all.first(2), all.first(3), nullptr),
                 std::invalid_argument);
}

TEST(SignalBatch, EmptyIsOneSharedInstance)
{
    const auto& empty = common::SignalBatch::empty();
    EXPECT_EQ(&empty, &common::SignalBatch::empty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNotEmpty());
    EXPECT_TRUE(empty.interleaved());
    EXPECT_FALSE(empty.times());
    EXPECT_EQ(empty.lastTime(), 0);
    EXPECT_THROW(empty.timeAt(0), std::out_of_range);
}

} // namespace
