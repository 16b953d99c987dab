#include "quorvane/fft/fft_scale.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using namespace instruments::fft;

FFTWidget::Fields fieldsOf(FftYAxisType type)
{
    FFTWidget::Fields fields;
    fields.yAxisType = type;
    return fields;
}

TEST(FftScale, Transforms)
{
    const auto sound = scaleFor(fieldsOf(FftYAxisType::sound), nullptr);
    EXPECT_EQ(sound.toDisplay(0), -400);
    EXPECT_NEAR(sound.toDisplay(2e-5), 0, 1e-12);
    EXPECT_EQ(sound.fromDisplay(-400), 0);
    EXPECT_TRUE(std::isnan(sound.toDisplay(NAN)));
    EXPECT_TRUE(std::isnan(sound.fromDisplay(NAN)));

    common::SignalInfo input;
    input.min = -5;
    input.max = 10;
    const auto zero = scaleFor(fieldsOf(FftYAxisType::zero), &input);
    EXPECT_EQ(zero.reference, 10);
    EXPECT_NEAR(zero.toDisplay(10), 0, 1e-12);
    EXPECT_NEAR(zero.toDisplay(1), -20, 1e-12);
    // Without a resolved signal the record's maximum stands in.
    auto fields = fieldsOf(FftYAxisType::zero);
    fields.maxValue = 4;
    EXPECT_EQ(scaleFor(fields, nullptr).reference, 4);

    fields = fieldsOf(FftYAxisType::ref);
    fields.dbRefPoint = 20;
    fields.physicalRefPoint = 5;
    EXPECT_NEAR(scaleFor(fields, nullptr).reference, 0.5, 1e-12);

    const auto log = scaleFor(fieldsOf(FftYAxisType::log), nullptr);
    EXPECT_EQ(log.toDisplay(0), 0);
    EXPECT_EQ(log.toDisplay(1), 0);
    EXPECT_EQ(log.fromDisplay(0), 1);
    EXPECT_EQ(log.fromDisplay(2), 100);

    const auto undefined = scaleFor(fieldsOf(FftYAxisType::undefined), nullptr);
    EXPECT_EQ(undefined.toDisplay(5), 0);
    EXPECT_EQ(undefined.fromDisplay(5), 0);
}

TEST(FftScale, LogTicks)
{
    // (1e-7, 10) on 120 px: −7 to 1 in steps of ceil(8 / 4).
    EXPECT_EQ(logTicks({1e-7, 10.0}, 120), (std::vector<double>{-7, -5, -3, -1, 1}));
    // One decade, no height, a limit of 0: one tick at the bottom, never a loop without end.
    EXPECT_EQ(logTicks({2, 8}, 300), std::vector<double>{0});
    EXPECT_EQ(logTicks({1e-3, 10.0}, 0), std::vector<double>{-3});
    EXPECT_EQ(logTicks({1e-3, 10.0}, NAN), std::vector<double>{-3});
    EXPECT_EQ(logTicks({0, 100.0}, 300), (std::vector<double>{0, 1, 2}));
}

TEST(FftScale, GlobalMaximumTexts)
{
    const auto sound = scaleFor(fieldsOf(FftYAxisType::sound), nullptr);
    EXPECT_EQ(globalMaximumText(sound, 0.002, 1250, "Pa", 300), "40.000000Pa @ 1250.0Hz");
    EXPECT_EQ(globalMaximumText(sound, 0.002, 1250, "Pa", 200), "40.000000Pa \n@ 1250.0Hz");
    EXPECT_EQ(globalMaximumText(sound, 0.002, 1250, "Pa", 180), "40.000000Pa ");
    // −12 dB and anything below 1 in exponent form.
    EXPECT_EQ(globalMaximumText(sound, 2e-5 * std::pow(10, -12.0 / 20), 12.5, "Pa", 300),
              "-1.200e+1Pa @ 12.5Hz");
    const auto lin = scaleFor(fieldsOf(FftYAxisType::lin), nullptr);
    EXPECT_EQ(globalMaximumText(lin, 0.5, 0.1, "V", 260), "5.000e-1V @ 0.1Hz");
}

TEST(FftScale, TickLabels)
{
    const auto lin = scaleFor(fieldsOf(FftYAxisType::lin), nullptr);
    EXPECT_EQ(amplitudeTickLabel(2, lin, {0, 10}, YAxisTextDisplay::full), "2.00");
    EXPECT_EQ(amplitudeTickLabel(0, lin, {0, 10}, YAxisTextDisplay::full), "0.00");
    EXPECT_EQ(amplitudeTickLabel(0.01, lin, {0, 0.05}, YAxisTextDisplay::full), "0.010");
    EXPECT_EQ(amplitudeTickLabel(0, lin, {0, 10}, YAxisTextDisplay::baseline), "* +0.00");
    EXPECT_EQ(amplitudeTickLabel(4, lin, {1, 10}, YAxisTextDisplay::baseline), "+3.00");
    EXPECT_EQ(amplitudeTickLabel(1e-5, lin, {0, 5e-5}, YAxisTextDisplay::full), "1.00e-5");
    const auto log = scaleFor(fieldsOf(FftYAxisType::log), nullptr);
    // Every decade reads as its own value: the hundredths keep their digit.
    const std::vector<std::pair<double, const char*>> decades{
        {1, "10.0"}, {0, "1.0"}, {-1, "0.1"}, {-2, "0.01"}, {-3, "1.00e-3"}};
    for (const auto& [x, text] : decades)
        EXPECT_EQ(amplitudeTickLabel(x, log, {-7, 1}, YAxisTextDisplay::full), text) << x;
    EXPECT_EQ(frequencyTickLabel(12.5), "12.50");

    const std::vector<std::pair<double, int>> widths{{100, 2}, {220, 3}, {300, 3}, {500, 7}};
    for (const auto& [width, count] : widths)
        EXPECT_EQ(spectrum::horizontalTickCount(width), count) << width;
}

TEST(FftScale, FrequencyGestures)
{
    // Six lines of 1000 Hz over 100 lines are 60 Hz: a zoom that would go narrower stops.
    FftAxes axes{{0, 10}, {0, 100}, 1000, 100};
    EXPECT_EQ(frequencyScaleUpdate(axes, 1.5, 0), (spectrum::Range{0, 75}));
    axes.xRange = {0, 60};
    EXPECT_EQ(frequencyScaleUpdate(axes, 1.5, 0), (spectrum::Range{0, 60}));
    // Zooming out stops at 0 and at the largest frequency.
    axes.xRange = {100, 900};
    EXPECT_EQ(frequencyScaleUpdate(axes, 0.5, 0), (spectrum::Range{0, 1000}));
    // A drag moves by half a percent, never below 0.
    axes.xRange = {1, 201};
    EXPECT_EQ(frequencyScaleUpdate(axes, 1, 5), (spectrum::Range{0, 200}));
    EXPECT_EQ(frequencyScaleUpdate(axes, 1, -5), (spectrum::Range{2, 202}));
    axes.xRange = {0, 200};
    EXPECT_FALSE(frequencyScaleUpdate(axes, 1, 5));
}

TEST(FftScale, AmplitudeGestures)
{
    const auto lin = scaleFor(fieldsOf(FftYAxisType::lin), nullptr);
    EXPECT_EQ(amplitudeScaleUpdate(lin, {0, 10}, 1, 1, 2), (spectrum::Range{0.1, 10.1}));
    EXPECT_FALSE(amplitudeScaleUpdate(lin, {0, 10}, 1, 1, 0));
    EXPECT_EQ(amplitudeScaleUpdate(lin, {0, 10}, 2, 21, 0), (spectrum::Range{1, 9}));
    // A zoom that would cross the ends is refused.
    EXPECT_FALSE(amplitudeScaleUpdate(lin, {0, 10}, 2, 201, 0));
    const auto log = scaleFor(fieldsOf(FftYAxisType::log), nullptr);
    EXPECT_FALSE(amplitudeScaleUpdate(log, {1, 10}, 1, 1, 2));
    const auto sound = scaleFor(fieldsOf(FftYAxisType::sound), nullptr);
    const auto moved = amplitudeScaleUpdate(sound, {2e-5, 2e-3}, 1, 1, 10);
    ASSERT_TRUE(moved);
    // 0..40 dB moved by 2 dB.
    EXPECT_NEAR(sound.toDisplay(moved->first), 2, 1e-9);
    EXPECT_NEAR(sound.toDisplay(moved->second), 42, 1e-9);
}

} // namespace
