#include "quorvane/recorder/display_clock.h"
#include "quorvane/recorder/recorder_labels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace recorder_labels_test {

using namespace instruments;
using namespace instruments::recorder;

// 2026-12-16 09:08:12.005 UTC in µs.
constexpr double kAt = (1797379200.0 + 9 * 3600 + 8 * 60 + 12) * 1e6 + 5000;

TEST(RecorderTimeLabels, FormByLabelWidth)
{
    const std::vector<std::pair<double, const char*>> cases{
        {30, "12.0"},      {39.9, "12.0"},    {45, "12.00"},        {55, "12.005"},
        {60, "08:12.005"}, {79, "08:12.005"}, {80, "09:08:12.005"}, {100, "09:08:12.005"}};
    for (const auto& [width, text] : cases)
        EXPECT_EQ(formatDoubleToTimeString(kAt, width), text) << width;
}

TEST(RecorderTimeLabels, TruncatesToWholeMicrosecondsAndPads)
{
    // 1.0999999 s after midnight: the milliseconds read 099, tenths 0.
    const double midnight = 86400.0 * 1e6; // 1970-01-02, where doubles still hold fractions
    EXPECT_EQ(formatDoubleToTimeString(midnight + 1099999.9, 100), "00:00:01.099");
    EXPECT_EQ(formatDoubleToTimeString(midnight + 1099999.9, 30), "01.0");
    EXPECT_EQ(formatDoubleToTimeString(std::nan(""), 100), "00:00:00.000");
}

YAxisProperties axis(double lower, double upper, YAxisTextDisplay display = YAxisTextDisplay::full)
{
    YAxisProperties result;
    result.limits = {lower, upper};
    result.yAxisTextDisplay = display;
    return result;
}

TEST(RecorderValueLabels, DigitsByAxisSpan)
{
    struct Case
    {
        double lower, upper, value;
        YAxisTextDisplay display;
        const char* text;
    };
    const auto full = YAxisTextDisplay::full;
    const auto baseline = YAxisTextDisplay::baseline;
    const std::vector<Case> cases{
        {0, 10, 2.5, full, "2.50"},
        {0, 0.5, 0.25, full, "0.250"},
        {0, 0.05, 0.025, full, "0.025"},
        {0, 0.00005, 0.000025, full, "2.50e-5"},
        {0, 10, 0, full, "0.00"},
        {0, 0.00005, 0, full, "0.00"},
        {0, 1e7, 1.23e7, full, "1.23e+7"},
        {0, 1000, 123.4, full, "123.40"},
        {0, 10, 0, baseline, "* +0.00"},
        {0, 10, 2.5, baseline, "+2.50"},
        {2.5, 2.9, 2.7, baseline, "+0.200"},
        {0, 0.00005, 0.00001, baseline, "+1.00e-5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAxisValue(axis(c.lower, c.upper, c.display), c.value), c.text)
            << c.lower << ".." << c.upper << " " << c.value;
    EXPECT_EQ(spanDigits(0), 1);
    EXPECT_EQ(spanDigits(0.1), 2);
    EXPECT_EQ(spanDigits(0.00005), 6);
}

TEST(RecorderValueLabels, ExponentWhenValueAndSpanAreFarFromOne)
{
    // Both |log10| above 5: a tiny value on a huge axis.
    EXPECT_EQ(formatAxisValue(axis(0, 1e7), 1.23e-7), "1.23e-7");
}

TEST(RecorderBaselineText, LowerLimitWithSpanDigits)
{
    EXPECT_EQ(formatSingleYAxisBaseline({2.5, 2.9}), "2.50*");
    EXPECT_EQ(formatSingleYAxisBaseline({0, 10}), "0.0*");
    EXPECT_EQ(formatSingleYAxisBaseline({0.01, 0.05}), "0.010*");
    EXPECT_EQ(formatSingleYAxisBaseline({1e-12, 2e-12}), "1.000000e-12*");
}

TEST(RecorderLayoutRules, TimeTicks)
{
    const std::vector<std::pair<double, int>> cases{{0, 2},   {200, 2}, {329, 2}, {330, 3},
                                                    {500, 3}, {549, 3}, {550, 5}, {800, 7}};
    for (const auto& [width, ticks] : cases)
        EXPECT_EQ(timeTickCount(width), ticks) << width;
}

TEST(RecorderLayoutRules, EqualLimitsAreWidened)
{
    using Limits = YAxisProperties::Limits;
    EXPECT_EQ(widenedLimits({5, 5}), (Limits{2.5, 7.5}));
    EXPECT_EQ(widenedLimits({-4, -4}), (Limits{-6, -2}));
    EXPECT_EQ(widenedLimits({0, 0}), (Limits{-1, 1}));
    EXPECT_EQ(widenedLimits({1, 3}), (Limits{1, 3}));
}

TEST(RecorderLayoutRules, BodyRows)
{
    // One of three signals inactive: 10 % text, 90 % chart.
    auto rows = bodyRows(400, 0, 1, false);
    EXPECT_DOUBLE_EQ(rows.inactive, 40);
    EXPECT_DOUBLE_EQ(rows.chart, 360);
    rows = bodyRows(400, 1, 0, true);
    EXPECT_DOUBLE_EQ(rows.missing, 40);
    EXPECT_DOUBLE_EQ(rows.baseline, 20);
    EXPECT_DOUBLE_EQ(rows.chart, 340);
    // Twelve missing ids would take 120 %: the chart row stays at 0 and the texts fill
    // the body in proportion.
    rows = bodyRows(400, 12, 0, false);
    EXPECT_DOUBLE_EQ(rows.chart, 0);
    EXPECT_DOUBLE_EQ(rows.missing, 400);
    rows = bodyRows(400, 9, 3, true);
    EXPECT_DOUBLE_EQ(rows.chart, 0);
    EXPECT_DOUBLE_EQ(rows.missing + rows.inactive, 380);
    EXPECT_DOUBLE_EQ(rows.missing, 285);
}

// The clock anchored at 10 s sample time on clock reading 1 s.
DisplayClock anchored()
{
    DisplayClock clock;
    clock.step(10000000, true, 1000000, 10000000);
    return clock;
}

TEST(RecorderDisplayClock, SampledRateFollowsTheError)
{
    struct Case
    {
        double errorUs;
        double rate;
    };
    // 50 ms after the anchor the display shows 10.05 s.
    const std::vector<Case> cases{
        {-5000, 0.95}, {30000, 1.2}, {0, 1.0}, {-30000, 0.8}, {10000, 1.1}};
    for (const auto& c : cases) {
        DisplayClock clock = anchored();
        ASSERT_TRUE(clock.step(10050000 + c.errorUs, true, 1050000, 10000000));
        EXPECT_DOUBLE_EQ(clock.rate(), c.rate) << c.errorUs;
        // The displayed time never jumps.
        EXPECT_EQ(clock.displayedUs(1050000), 10050000) << c.errorUs;
    }
}

TEST(RecorderDisplayClock, ReanchorsOnJumpsBackAndLargeErrors)
{
    DisplayClock clock = anchored();
    clock.step(10050000 + 20000, true, 1050000, 10000000);
    // More than 1 s before the last sample: at once.
    clock.step(9000000, true, 1100000, 10000000);
    EXPECT_EQ(clock.displayedUs(1100000), 9000000);
    EXPECT_DOUBLE_EQ(clock.rate(), 1.0);

    // Error above max(window / 2, 5 s).
    clock = anchored();
    clock.step(10050000 + 5000001, true, 1050000, 10000000);
    EXPECT_EQ(clock.displayedUs(1050000), 15050001);
    clock = anchored();
    clock.step(10050000 + 5000000, true, 1050000, 10000000);
    EXPECT_DOUBLE_EQ(clock.rate(), 1.2);
    // A 20 s window moves the bound to 10 s.
    clock = anchored();
    clock.step(10050000 + 9000000, true, 1050000, 20000000);
    EXPECT_DOUBLE_EQ(clock.rate(), 1.2);
}

TEST(RecorderDisplayClock, AsynchronousJumpsForwardAndSlowsGently)
{
    DisplayClock clock;
    clock.step(10000000, false, 1000000, 10000000);
    EXPECT_EQ(clock.displayedUs(1000000), 10000000);
    // Newer than the displayed time: jump.
    clock.step(10500000, false, 1100000, 10000000);
    EXPECT_EQ(clock.displayedUs(1100000), 10500000);
    // Older: the rate eases down, never below 0.95.
    for (int i = 1; i <= 40; ++i)
        clock.step(10000000, false, 1100000 + i * 100000, 10000000);
    EXPECT_DOUBLE_EQ(clock.rate(), 0.95);
    // Within 1 ms of the last arrival nothing changes.
    DisplayClock quick;
    quick.step(10000000, false, 1000000, 10000000);
    quick.step(9999000, false, 1000500, 10000000);
    EXPECT_DOUBLE_EQ(quick.rate(), 1.0);
}

TEST(RecorderDisplayClock, NonFiniteSampleTimesNeverStepIt)
{
    DisplayClock clock;
    EXPECT_FALSE(clock.step(std::numeric_limits<double>::infinity(), true, 1000, 10000000));
    EXPECT_FALSE(clock.step(std::nan(""), false, 1000, 10000000));
    EXPECT_FALSE(clock.isAnchored());
    EXPECT_EQ(clock.displayedUs(5000), 0);
}

TEST(RecorderDisplayClock, DisplayedTimeTruncatesTowardZero)
{
    DisplayClock clock = anchored();
    clock.step(10050000 - 5000, true, 1050000, 10000000); // rate 0.95
    EXPECT_EQ(clock.displayedUs(1050001), 10050000);      // 0.95 µs later
    EXPECT_EQ(clock.displayedUs(1050003), 10050002);      // 2.85 µs later
}

} // namespace recorder_labels_test
