/*
 * Checks the analog meter from its geometry up to the live widget. The first tests call the free
 * functions for angles, ticks, limit arcs and value text with hand-computed results, and the last
 * one sends events through a stream and reads the needle back. The angles all rest on a scale that
 * starts at 130 degrees and sweeps 280.
 */
#include "quorvane/gauges/analog_meter.h"

#include <gtest/gtest.h>

using namespace gauges;

TEST(AnalogMeter, ValueToAngle)
{
    // 25 of 100 is a quarter of the sweep, 130 + 70 = 200. Values outside the range stop at its
    // ends, 130 and 410.
    const std::pair<double, double> cases[] = {{0, 130},   {50, 270}, {100, 410},
                                               {150, 410}, {-5, 130}, {25, 200}};
    for (const auto& [value, angle] : cases)
        EXPECT_DOUBLE_EQ(valueToAngle(value, 0, 100), angle) << value;
    EXPECT_DOUBLE_EQ(valueToAngle(0, -10, 10), 270);
}

TEST(AnalogMeter, DialHasThirtyOneTicksAndSevenLabels)
{
    const auto ticks = dialTicks(0, 100, 0, 4);
    // Seven labels split the scale into six steps of 16.67, shown rounded, and the sweep into six
    // of 46.667 degrees.
    ASSERT_EQ(ticks.size(), 31u);
    std::vector<std::string> labels;
    std::vector<double> angles;
    for (const DialTick& tick : ticks) {
        if (!tick.major)
            continue;
        labels.push_back(tick.label.toStdString());
        angles.push_back(tick.angle);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "17", "33", "50", "67", "83", "100"}));
    const double expected[] = {130, 176.667, 223.333, 270, 316.667, 363.333, 410};
    // The expected angles are written to three decimals, hence the tolerance.
    for (size_t i = 0; i < angles.size(); ++i)
        EXPECT_NEAR(angles[i], expected[i], 0.001);
}

TEST(AnalogMeter, LimitArcsCutThePlainRing)
{
    DialLimits limits;
    limits.upperLimitColor = Qt::red;
    limits.lowerLimitColor = Qt::blue;
    auto arcs = dialRingArcs(0, 100, limits, 1.0, Qt::white, 3);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(arcs[0].start, 130);
    EXPECT_DOUBLE_EQ(arcs[0].sweep, 280);

    limits.enableUpperLimit = true;
    limits.upperLimit = 80;
    arcs = dialRingArcs(0, 100, limits, 1.0, Qt::white, 3);
    ASSERT_EQ(arcs.size(), 2u);
    // 80 lies at 130 + 0.8 * 280 = 354. The limit arc runs half a degree past the end of the
    // scale, is 1.25 times as wide as the ring and comes before it in the list.
    EXPECT_DOUBLE_EQ(arcs[0].start, 354);
    EXPECT_DOUBLE_EQ(arcs[0].start + arcs[0].sweep, 410.5);
    EXPECT_EQ(arcs[0].color, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(arcs[0].width, 3.75);
    EXPECT_DOUBLE_EQ(arcs[1].start, 130);
    EXPECT_DOUBLE_EQ(arcs[1].start + arcs[1].sweep, 354);

    limits.enableLowerLimit = true;
    limits.lowerLimit = 25;
    arcs = dialRingArcs(0, 100, limits, 1.0, Qt::white, 3);
    ASSERT_EQ(arcs.size(), 3u);
    // The lower arc also starts half a degree outside the scale, and the plain ring, now last,
    // keeps only the stretch between the limits, 200 to 354.
    EXPECT_DOUBLE_EQ(arcs[0].start, 129.5);
    EXPECT_DOUBLE_EQ(arcs[0].start + arcs[0].sweep, 200);
    EXPECT_DOUBLE_EQ(arcs[2].start, 200);
    EXPECT_DOUBLE_EQ(arcs[2].start + arcs[2].sweep, 354);

    // Limits at or beyond the ends draw no arcs.
    limits.lowerLimit = -5;
    // Both limits are still enabled here, so it is their position alone that removes the arcs.
    limits.upperLimit = 100;
    EXPECT_EQ(dialRingArcs(0, 100, limits, 1.0, Qt::white, 3).size(), 1u);
}

TEST(AnalogMeter, ValueTextLinesUpDigits)
{
    EXPECT_EQ(needleSampleText(-10, 100, 1), "-10.0");
    EXPECT_EQ(needleSampleText(0, 1000, 0), "1000");
    // A positive number gets a space where the minus sign would stand, so the digits do not shift
    // when the sign changes.
    EXPECT_EQ(needleValueText(5, 1), " 5.0");
    EXPECT_EQ(needleValueText(-5, 1), "-5.0");

    DialLimits limits;
    limits.enableUpperLimit = true;
    limits.upperLimit = 80;
    limits.upperLimitColor = Qt::red;
    limits.enableLowerLimit = true;
    limits.lowerLimit = 10;
    limits.lowerLimitColor = Qt::blue;
    // The limits themselves count as reached: 80 is already red and 10 already blue, while 79.9
    // stays white.
    EXPECT_EQ(needleValueColor(80, limits), QColor(Qt::red));
    EXPECT_EQ(needleValueColor(79.9, limits), QColor(Qt::white));
    EXPECT_EQ(needleValueColor(10, limits), QColor(Qt::blue));
}

TEST(AnalogMeter, NeedleFollowsTheFirstNumberOfEachMap)
{
    GaugeValueStream stream;
    AnalogMeterOptions options;
    options.needles = {defaultNeedle()};
    AnalogMeter meter(&stream, options);
    stream.add(QVariant::fromValue(ValueMap{{"act", 50.0}, {"other", 10.0}}));
    EXPECT_DOUBLE_EQ(meter.needleAngle(), 270);
    stream.add(QVariant::fromValue(ValueMap{{"act", 150.0}}));
    // The needle stops at the end of the scale, but currentValue still gives the 150 that arrived.
    EXPECT_DOUBLE_EQ(meter.needleAngle(), 410);
    stream.add(42.0); // not a map: ignored
    // A map whose first value is text, or one with no entries, leaves the last value in place.
    stream.add(QVariant::fromValue(ValueMap{{"act", QStringLiteral("x")}}));
    stream.add(QVariant::fromValue(ValueMap{}));
    EXPECT_DOUBLE_EQ(meter.currentValue(), 150);
}
