#include "quorvane/chart/auto_ticks.h"

#include <gtest/gtest.h>

namespace chart {
namespace {

struct TickCase
{
    const char* name;
    double max;
    double min;
    double pixelLength;
    std::vector<double> expected;
};

class AutoTicks : public ::testing::TestWithParam<TickCase>
{};

TEST_P(AutoTicks, GivesTheExpectedTicks)
{
    const auto& c = GetParam();
    const auto ticks = calculateAutoTicks(c.max, c.min, c.pixelLength);
    ASSERT_TRUE(ticks.has_value());
    ASSERT_EQ(ticks->size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR((*ticks)[i], c.expected[i], 1e-9) << "tick " << i;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, AutoTicks,
    ::testing::Values(
        // 0 and 10 lie within 15 pixels of the ends.
        TickCase{"AllKept", 10, 0, 200, {2, 4, 6, 8}},
        // Label limit 2: stride 2, the last value appended.
        TickCase{"Thinned", 10, 0, 100, {2, 6, 8}},
        TickCase{"BothZeroWorksOnMinusOneToOne", 0, 0, 300, {-0.5, 0, 0.5}},
        TickCase{"EqualEndsWidenedByHalf", -4, -4, 300, {-5, -4, -3}},
        // A rough step of exactly 1000 keeps exponent 2 and so a step of 1000, not 2000.
        TickCase{"RoughStepOfThousand", 8000, 0, 800, {1000, 2000, 3000, 4000, 5000, 6000, 7000}},
        TickCase{"SingleAxisExample", 5, -2, 300, {-1, 0, 1, 2, 3, 4}},
        TickCase{"TooShortForAnyTick", 10, 0, 20, {}}, TickCase{"NoPixels", 10, 0, 0, {}}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return info.param.name; });

TEST(AutoTicksLimits, HugeOffsetWithTinySpanEndsQuickly)
{
    // At 1e15 a step of 1e-4 no longer changes the value; the walk must still stop.
    const auto ticks = calculateAutoTicks(1e15 + 0.001, 1e15, 300);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_LE(ticks->size(), 52u);
}

TEST(AutoTicksLimits, NonFiniteRangesGiveNoTicks)
{
    const auto ticks = calculateAutoTicks(1e308, -1e308, 300);
    EXPECT_TRUE(!ticks || ticks->empty());
}

} // namespace
} // namespace chart
