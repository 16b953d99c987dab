#include "quorvane/gauges/bar_scale.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/series_painter.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace gauges;

namespace {

std::vector<QString> drawnLabels(Qt::Orientation axis, double min, double max, int divisions,
                                 QSizeF size)
{
    SeriesPainter painter(axis, scaleTicks(divisions, max, min), min, max,
                          makeScaleFormatter(min, max), monoFont(12), Qt::white, {});
    std::vector<QString> texts;
    for (const auto& label : painter.layout(size).labels)
        texts.push_back(label.text);
    return texts;
}

} // namespace

TEST(BarScale, NiceNumbers)
{
    const std::pair<double, double> cases[] = {
        {50, 50}, {30, 50}, {0.5, 0.5}, {1000, 1000}, {1.4, 1},
        {2.9, 2}, {6.9, 5}, {7, 10},    {0.03, 0.05}, {123456, 100000}};
    for (const auto& [x, nice] : cases)
        EXPECT_DOUBLE_EQ(niceNumber(x), nice) << x;
}

TEST(BarScale, AutoTicksCoverTheRangeInNiceSteps)
{
    EXPECT_EQ(calculateAutoTicks(2, 100, 0), (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(calculateAutoTicks(3, 90, 0), (std::vector<double>{0, 50}));
    EXPECT_EQ(scaleTicks(3, 90, 0), (std::vector<double>{0, 50, 90}));
    // A zero-width range is widened before the step is chosen.
    EXPECT_EQ(calculateAutoTicks(2, 10, 10), (std::vector<double>{5, 10, 15}));
    EXPECT_EQ(calculateAutoTicks(2, -4, -4), (std::vector<double>{-6, -4, -2}));
    EXPECT_EQ(calculateAutoTicks(2, 0, 0), (std::vector<double>{-1, 0, 1}));
    EXPECT_EQ(scaleTicks(2, 10, 10), (std::vector<double>{10}));
    // No step exists for these.
    EXPECT_TRUE(calculateAutoTicks(0, 100, 0).empty());
    EXPECT_TRUE(calculateAutoTicks(2, 0, 100).empty());
}

TEST(BarScale, TickLoopEndsOnHugeValuesWithASmallSpan)
{
    // The step (50) is lost in the magnitude: adding it does not move the value.
    const auto ticks = calculateAutoTicks(2, 1e17 + 100, 1e17);
    EXPECT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 4096u);
    const auto huge = calculateAutoTicks(1000000, 1e300, -1e300);
    EXPECT_LE(huge.size(), 4096u);
}

TEST(BarScale, DecimalsFollowTheRange)
{
    const std::pair<double, int> cases[] = {{0.00005, 6}, {0.0005, 5}, {0.005, 4}, {0.05, 3},
                                            {0.5, 2},     {1, 1},      {90, 1},    {100, 0}};
    for (const auto& [range, decimals] : cases)
        EXPECT_EQ(scaleDecimals(range), decimals) << range;
}

TEST(BarScale, FormatterPicksExponentialKiloOrFixed)
{
    struct Case
    {
        double min, max, value;
        const char* text;
    };
    const Case cases[] = {
        {0, 20000, 20000, "2.00e+4"}, {0, 20000, 10000, "1.00e+4"},
        {0, 20000, 5000, "5000"},     {0, 2500, 2500, "2.5K"},
        {0, 2500, 1000, "1.0K"},      {0, 2500, 500, "500"},
        {-5000, 5000, 5000, "5.0K"},  {-5000, 5000, -5000, "-5000"},
        {0, 0.005, 0, "0.0000"},      {0, 0.005, 0.005, "5.00e-3"},
        {0, 100, 50, "50"},           {0, 1, 0.5, "0.5"},
        {0, 90, 45, "45.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeScaleFormatter(c.min, c.max)(c.value).toStdString(), c.text)
            << c.min << ".." << c.max << " at " << c.value;
}

TEST(BarScale, ImportancePrefersRoundMantissas)
{
    const std::pair<double, double> cases[] = {{1, 10},  {20, 10},  {500, 10}, {30, 8},  {0.07, 8},
                                               {2.5, 6}, {1.25, 4}, {1.1, 1},  {-20, 8}, {0, 8}};
    for (const auto& [value, importance] : cases)
        EXPECT_DOUBLE_EQ(calculateImportance(value), importance) << value;
    EXPECT_TRUE(isApproximateMultiple(50, 10));
    EXPECT_TRUE(isApproximateMultiple(29.9999999, 10));
    EXPECT_FALSE(isApproximateMultiple(25, 10));
    EXPECT_FALSE(isApproximateMultiple(5, 0));
    EXPECT_DOUBLE_EQ(calculateNiceStep(100), 10);
    EXPECT_DOUBLE_EQ(calculateNiceStep(90), 10);
    EXPECT_DOUBLE_EQ(calculateNiceStep(2), 0.2);
}

TEST(BarScale, LabelsAreSpreadEvenlyOverTheTickCount)
{
    EXPECT_EQ(drawnLabels(Qt::Vertical, 0, 90, 3, {40, 300}),
              (std::vector<QString>{"90.0", "0.0", "45.0"}));
    EXPECT_EQ(drawnLabels(Qt::Horizontal, 0, 100, 2, {300, 40}),
              (std::vector<QString>{"0", "50", "100"}));
    EXPECT_TRUE(drawnLabels(Qt::Vertical, 10, 10, 2, {40, 300}).empty());
}

TEST(BarScale, CrowdedVerticalLabelsAreThinned)
{
    // Seven labels on 100 pixels: the density factor is clamped to 0.8, so the
    // spacing is 9.6 for 12-pixel text, 6.72 for round values.
    std::vector<ScaleLabel> labels;
    for (int i = 0; i <= 6; ++i) {
        const double y = 100 - i * 100.0 / 6;
        labels.push_back({i * 10.0, y - 7, 14, i == 0 || i == 6, i == 0 || i == 6 ? 100.0 : 10.0});
    }
    const auto kept = thinScaleLabels(labels, 100, 12, 0, 60);
    EXPECT_EQ(kept.size(), 7u);
    const auto tight = thinScaleLabels(labels, 100, 30, 0, 60);
    ASSERT_GE(tight.size(), 2u);
    EXPECT_LT(tight.size(), 7u);
    EXPECT_TRUE(tight[0].isEdge && tight[1].isEdge);
}

TEST(BarScale, HorizontalStripStridesLabelsOfLargeRanges)
{
    const auto labels = drawnLabels(Qt::Horizontal, 0, 9000, 10, {2000, 40});
    // ticks 0, 1000 .. 9000: n = 10, every second label plus both ends
    EXPECT_EQ(labels.front(), "0");
    EXPECT_EQ(labels.back(), "9.0K");
    EXPECT_EQ(labels.size(), 6u);
}

TEST(BarScale, HorizontalLabelsStayWithinTheirRoomAndTheStrip)
{
    // Ticks -10,000.5 .. 10,000.5 on 200 pixels: labels such as "-10000.5" are wider than
    // W / n.
    for (const double width : {120.0, 200.0, 400.0}) {
        SeriesPainter painter(Qt::Horizontal, scaleTicks(4, 10000.5, -10000.5), -10000.5, 10000.5,
                              [](double v) { return QString::number(v, 'f', 1); }, monoFont(12),
                              Qt::white, {});
        const auto laidOut = painter.layout({width, 40});
        ASSERT_FALSE(laidOut.labels.empty());
        const double room = width / static_cast<double>(laidOut.tickPositions.size());
        for (const auto& label : laidOut.labels) {
            const QFontMetricsF metrics(
                monoFont(label.fontSize > 0 ? label.fontSize : laidOut.fontSize));
            const double labelWidth = metrics.horizontalAdvance(label.text);
            EXPECT_LE(labelWidth, room + 0.01) << label.text.toStdString();
            EXPECT_GE(label.topLeft.x(), -0.01) << label.text.toStdString();
            EXPECT_LE(label.topLeft.x() + labelWidth, width + 0.01) << label.text.toStdString();
        }
    }
}
