#include "chart_fixtures.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/testing/widget_grab.h"

#include <QApplication>
#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

namespace chart {
namespace {

using testing::axis;

const QColor kBackground(0x20, 0x24, 0x2a);
const QColor kColours[] = {QColor(0xff, 0xc1, 0x07), QColor(0x03, 0xa9, 0xf4)};

SeriesData wave(double x0, double dx, int count, double amplitude, double offset, double period)
{
    auto values = std::make_shared<std::vector<double>>();
    for (int i = 0; i < count; ++i) {
        values->push_back(x0 + i * dx);
        values->push_back(offset + amplitude * std::sin(i * 2 * M_PI / period));
    }
    return values;
}

ChartConfig configFor(ChartType type)
{
    ChartConfig config;
    config.chartType = type;
    config.xAxisProperties = axis(
        type == ChartType::histogram || type == ChartType::fft ? "Frequency [Hz]" : "Time [s]");
    config.xAxisProperties.divisions = 5;
    config.xAxisProperties.gridPaint = QPen(QColor(0x55, 0x5a, 0x60));
    config.xAxisProperties.labelFormatter = [](double v, double) {
        return QString::number(v, 'f', 0);
    };
    const char* names[] = {"AI1", "AI2"};
    for (int i = 0; i < 2; ++i) {
        auto props = axis(names[i]);
        props.linePaint = QPen(kColours[i], type == ChartType::histogram ? 1 : 2);
        props.backgroundColor = kBackground;
        props.labelStyle.color = kColours[i];
        props.labelFormatter = [](double v, double) {
            return QString::number(v, 'g', 3);
        };
        config.seriesProperties.insert({names[i], props});
    }
    if (type == ChartType::singleAxis) {
        config.singleAxisProperties = axis("Voltage [V]");
        config.singleAxisProperties->backgroundColor = kBackground;
    }
    if (type == ChartType::histogram) {
        config.histogramBaseline = -60;
        config.seriesProperties["AI1"].min = -80;
        config.seriesProperties["AI1"].max = 0;
        config.seriesProperties["AI2"].min = -80;
        config.seriesProperties["AI2"].max = 0;
        config.highlightedX = 400;
    }
    config.extraLines = {ChartLine{type == ChartType::histogram ? 600.0 : 70.0}};
    return config;
}

ChartData dataFor(ChartType type)
{
    auto map = std::make_shared<ChartDataMap>();
    if (type == ChartType::histogram) {
        map->insert({"AI1", wave(0, 20, 50, 25, -55, 23)});
    } else if (type == ChartType::fft) {
        map->insert({"AI1", wave(0, 1, 101, 40, 50, 101)});
        map->insert({"AI2", wave(0, 1, 101, 2, -3, 17)});
    } else {
        map->insert({"AI1", wave(0, 0.25, 401, 4, 1, 80)});
        map->insert({"AI2", wave(0, 0.25, 401, 1, -1, 37)});
    }
    return map;
}

struct GrabCase
{
    ChartType type;
    const char* name;
};

class ChartGrab : public ::testing::TestWithParam<GrabCase>
{};

TEST_P(ChartGrab, DrawsStripsPlotAndMarkersAtTwoSizes)
{
    const auto& c = GetParam();
    for (const QSize size : {QSize(480, 260), QSize(1000, 500)}) {
        QWidget host;
        host.setStyleSheet("background: #121417; color: white;");
        host.setAutoFillBackground(true);
        ChartDataController controller;
        auto* chartView = new QuorvaneChart(&host);
        chartView->setConfig(configFor(c.type));
        chartView->setDataController(&controller);
        chartView->resize(size);
        host.resize(size);
        controller.add(dataFor(c.type));
        const QString name = QStringLiteral("chart_%1_%2x%3")
                                 .arg(QString::fromLatin1(c.name))
                                 .arg(size.width())
                                 .arg(size.height());
        const QString path =
            testing_support::grabWidgetToPng(host, name, size.width(), size.height());
        ASSERT_FALSE(path.isEmpty());
        const QImage image = testing_support::grabWidget(host);
        // The series' colour shows inside the plot area.
        bool seriesSeen = false;
        for (int y = 0; y < image.height() - 30 && !seriesSeen; ++y)
            for (int x = 130; x < image.width() && !seriesSeen; ++x)
                seriesSeen = QColor(image.pixel(x, y)) == kColours[0];
        EXPECT_TRUE(seriesSeen) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ChartGrab,
                         ::testing::Values(GrabCase{ChartType::singleAxis, "singleAxis"},
                                           GrabCase{ChartType::multipleAxis, "multipleAxis"},
                                           GrabCase{ChartType::fft, "fft"},
                                           GrabCase{ChartType::histogram, "histogram"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChartFrame, ShowsNothingBeforeTheFirstEventAndTheMessageWithoutSharedAxis)
{
    QuorvaneChart chartView;
    ChartConfig config;
    config.chartType = ChartType::singleAxis;
    chartView.setConfig(config);
    ChartDataController controller;
    chartView.setDataController(&controller);
    chartView.resize(300, 200);
    testing_support::grabWidget(chartView);
    for (QWidget* child : chartView.findChildren<QWidget*>())
        EXPECT_FALSE(child->isVisible());
    controller.add(std::make_shared<ChartDataMap>());
    auto* message = chartView.findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Single Y Axis Property not set");
    controller.close();
    auto map = std::make_shared<ChartDataMap>();
    map->insert({"x", std::make_shared<const std::vector<double>>()});
    controller.add(map);
    EXPECT_TRUE(chartView.data()->empty()); // closed controllers deliver nothing
}

} // namespace
} // namespace chart
