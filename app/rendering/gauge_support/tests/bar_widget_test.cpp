#include "quorvane/gauges/bar_widget.h"
#include "quorvane/gauges/gauge_colors.h"
#include "quorvane/testing/widget_grab.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <limits>

using namespace gauges;

namespace {

BarProperties vertical(double value)
{
    BarProperties bar;
    bar.value = value;
    bar.color = QColor(Qt::green);
    bar.min = 0;
    bar.max = 100;
    return bar;
}

} // namespace

TEST(BarGauge, ValueToLength)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double value, min, max, fraction;
    };
    const Case cases[] = {{0, 0, 100, 0},  {50, 0, 100, 0.5}, {100, 0, 100, 1}, {150, 0, 100, 1},
                          {-5, 0, 100, 0}, {0, -10, 10, 0.5}, {nan, 0, 100, 0}, {5, 10, 10, 0},
                          {10, 10, 10, 1}, {nan, 10, 10, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(barFillFraction(c.value, c.min, c.max), c.fraction) << c.value;

    BarProperties bar = vertical(25);
    EXPECT_EQ(barFillRect(bar, {30, 200}), QRectF(0, 150, 30, 50));
    bar.axis = Qt::Horizontal;
    EXPECT_EQ(barFillRect(bar, {200, 30}), QRectF(0, 0, 50, 30));
}

TEST(BarGauge, LimitsRecolourOnlyStrictlyBeyond)
{
    BarProperties bar = vertical(10);
    bar.enableUpperLimit = true;
    bar.upperLimit = 10;
    bar.upperLimitColor = Qt::red;
    bar.enableLowerLimit = true;
    bar.lowerLimit = 2;
    bar.lowerLimitColor = Qt::blue;
    EXPECT_EQ(barColorFor(bar), QColor(Qt::green));
    bar.value = 10.001;
    EXPECT_EQ(barColorFor(bar), QColor(Qt::red));
    bar.value = 1;
    EXPECT_EQ(barColorFor(bar), QColor(Qt::blue));
    bar.lowerLimit = 20; // both beyond: the lower limit wins
    bar.value = 15;
    EXPECT_EQ(barColorFor(bar), QColor(Qt::blue));
    bar.value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(barColorFor(bar), QColor(Qt::green));
}

TEST(BarGauge, OutOfRangeArrows)
{
    BarProperties bar = vertical(150);
    bar.enableUpperLimit = true;
    bar.upperLimit = 80;
    bar.upperLimitColor = QColor(200, 10, 10);
    auto arrow = barOutOfRangeArrow(bar, {30, 200});
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->triangle, QPolygonF({{3, 12}, {15, 0}, {27, 12}})); // s = 12
    EXPECT_EQ(arrow->color, invertedColor(QColor(200, 10, 10)));

    bar.value = -1;
    arrow = barOutOfRangeArrow(bar, {100, 200});
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->triangle, QPolygonF({{35, 185}, {50, 200}, {65, 185}})); // s = 15
    EXPECT_EQ(arrow->color, QColor(Qt::green));

    bar.axis = Qt::Horizontal;
    arrow = barOutOfRangeArrow(bar, {200, 20});
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->triangle, QPolygonF({{8, 2}, {0, 10}, {8, 18}}));

    bar.value = 100;
    EXPECT_FALSE(barOutOfRangeArrow(bar, {200, 20}));
    bar.value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(barOutOfRangeArrow(bar, {200, 20}));
}

TEST(BarGauge, TakesNumbersAndTheLastNumberOfAMap)
{
    GaugeValueStream stream;
    BarWidget gauge(&stream, {});
    stream.add(QVariant::fromValue(ValueMap{{"a", 1.0}, {"b", 2.0}}));
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 2.0);
    stream.add(5);
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 5.0);
    EXPECT_DOUBLE_EQ(gauge.bar().properties().value, 5.0);
    stream.add(QStringLiteral("text"));
    stream.add(QVariant::fromValue(ValueMap{{"a", 1.0}, {"b", QStringLiteral("x")}}));
    stream.add(QVariant::fromValue(ValueMap{}));
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 5.0);
    stream.add(7.5);
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 7.5);
}

TEST(BarGauge, FollowsANewControllerOnly)
{
    GaugeValueStream first;
    GaugeValueStream second;
    BarWidget gauge(&first, {});
    gauge.setValueController(&second);
    first.add(3.0);
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 0.0);
    second.add(4.0);
    EXPECT_DOUBLE_EQ(gauge.currentValue(), 4.0);
}

TEST(BarGauge, ScaleStripSitsBesideOrBelowTheBar)
{
    GaugeValueStream stream;
    BarWidgetOptions options;
    BarWidget gauge(&stream, options);
    testing_support::grabWidget(gauge, 120, 300);
    EXPECT_EQ(gauge.scale().width(), qCeil(gauge.calculateMaxLabelWidth()));
    EXPECT_EQ(gauge.bar().width() + gauge.scale().width(), 120);
    EXPECT_EQ(gauge.bar().height(), 300);

    options.axis = Qt::Horizontal;
    gauge.setOptions(options);
    testing_support::grabWidget(gauge, 300, 120);
    EXPECT_EQ(gauge.scale().height(), qCeil(std::max(gauge.calculateMaxLabelHeight(), 20.0)));
    EXPECT_EQ(gauge.bar().width(), 300);

    options.showScale = false;
    gauge.setOptions(options);
    testing_support::grabWidget(gauge, 300, 120);
    EXPECT_EQ(gauge.bar().size(), QSize(300, 120));
}

TEST(BarGauge, ANaNShowsNoFillButAVisibleNoValueState)
{
    for (const Qt::Orientation axis : {Qt::Vertical, Qt::Horizontal}) {
        BarProperties bar = vertical(std::numeric_limits<double>::quiet_NaN());
        bar.axis = axis;
        bar.enableUpperLimit = true;
        bar.upperLimit = 80;
        const QSize size = axis == Qt::Vertical ? QSize(60, 200) : QSize(200, 60);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintBar(painter, size, bar);
        painter.end();
        int barColoured = 0;
        int grey = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                barColoured += c == QColor(Qt::green);
                grey += c.red() > 60 && c.red() == c.green() && c.green() == c.blue();
            }
        }
        EXPECT_EQ(barColoured, 0) << axis;
        EXPECT_GT(grey, 100) << axis; // the dashed frame and the words
    }
}
