#include "chart_fixtures.h"
#include "quorvane/chart/frame_layout.h"
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/chart/strip_painters.h"
#include "quorvane/testing/widget_grab.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace chart {
namespace {

using testing::axis;

const QColor kBackground(0x20, 0x24, 0x2a);
const QColor kTicks(0xd0, 0xd0, 0xd0);
const QColor kColours[] = {QColor(0xff, 0xc1, 0x07), QColor(0x03, 0xa9, 0xf4)};

SeriesData wave(double x0, double dx, int count, double amplitude, double offset, double period)
{
    auto values = std::make_shared<std::vector<double>>();
    for (int i = 0; i < count; ++i) {
        values->push_back(x0 + i * dx);
        values->push_back(offset + amplitude * std::sin(i * 2 * M_PI / period));
    }
    return makeSeriesData(std::move(*values));
}

ChartConfig configFor(ChartType type)
{
    ChartConfig config;
    config.chartType = type;
    config.xAxisProperties = axis(
        type == ChartType::histogram || type == ChartType::fft ? "Frequency [Hz]" : "Time [s]");
    config.xAxisProperties.divisions = 5;
    config.xAxisProperties.gridPaint = QPen(QColor(0x55, 0x5a, 0x60));
    config.xAxisProperties.tickPaint = QPen(kTicks);
    config.xAxisProperties.labelFormatter = [](double v, double) {
        return QString::number(v, 'f', 0);
    };
    const char* names[] = {"AI1", "AI2"};
    for (int i = 0; i < 2; ++i) {
        auto props = axis(names[i]);
        props.linePaint = QPen(kColours[i], type == ChartType::histogram ? 1 : 2);
        props.backgroundColor = kBackground;
        props.tickPaint = QPen(kTicks);
        props.labelStyle.color = kColours[i];
        props.labelFormatter = [](double v, double) {
            return QString::number(v, 'g', 3);
        };
        config.seriesProperties.insert({names[i], props});
    }
    if (type == ChartType::singleAxis) {
        config.singleAxisProperties = axis("Voltage [V]");
        config.singleAxisProperties->backgroundColor = kBackground;
        config.singleAxisProperties->tickPaint = QPen(kTicks);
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

double distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The lowest row in which `text`, drawn alone as the strip draws it, has solid ink, and the
// columns of that ink.
struct InkRow
{
    int y = -1;
    std::vector<int> xs;
};

InkRow lowestInkRow(const QString& text, const QFont& font, const QRectF& box, QSize canvas)
{
    QImage image(canvas + QSize(0, 40), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.end();
    InkRow row;
    for (int y = image.height() - 1; y >= 0 && row.y < 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 160) {
                row.y = y;
                row.xs.push_back(x);
            }
        }
    }
    return row;
}

// Every end label of every vertical strip lies whole inside the grab: its lowest solid row
// is there and shows the label's colour.
void expectEndLabelsWhole(const QImage& image, const FrameLayout& layout, const ChartConfig& config,
                          const std::string& name)
{
    for (const auto& strip : layout.valueStrips) {
        const SeriesProperties& props = strip.seriesId.isEmpty()
                                            ? *config.singleAxisProperties
                                            : config.seriesProperties.at(strip.seriesId);
        const QFont font = strip.scene.labelStyle.font();
        const double fontSize = strip.scene.labelStyle.sizeOr(10);
        const QRectF r = strip.rect;
        for (const auto& [value, y] :
             {std::pair{strip.scene.min, r.height()}, std::pair{strip.scene.max, 5.0}}) {
            const QString text = props.label(value, r.width());
            const QRectF box(r.left() + 3 - fontSize, r.top() + y - 5, r.width(), 1e4);
            const InkRow ink = lowestInkRow(text, font, box, image.size());
            SCOPED_TRACE(name + " label " + text.toStdString());
            ASSERT_GE(ink.y, 0);
            ASSERT_LT(ink.y, image.height()); // not below the chart
            int inked = 0;
            for (int x : ink.xs)
                inked +=
                    distance(QColor(image.pixel(x, ink.y)), strip.scene.labelStyle.color) < 200;
            EXPECT_GE(inked * 2, static_cast<int>(ink.xs.size()));
            // And the top row of the top label is inside the chart too.
            EXPECT_GE(box.top(), 0);
        }
    }
}

const QColor kHostBackground(0x12, 0x14, 0x17);

// The tick's colour, or the plot's own drawing, which lies over the strips.
bool tickAt(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    const QColor pixel(image.pixel(x, y));
    return distance(pixel, kTicks) < 60 ||
           (distance(pixel, kHostBackground) > 60 && distance(pixel, kBackground) > 60);
}

// The ticks cross the axis lines whole: right of a vertical strip's edge and above the top
// of the bottom strip.
void expectTicksWhole(const QImage& image, const FrameLayout& layout, const std::string& name)
{
    for (const auto& strip : layout.valueStrips) {
        const QRectF r = strip.rect;
        for (const auto& mark : verticalStripMarks(strip.scene, r.size())) {
            const int y = static_cast<int>(std::floor(r.top() + mark.position));
            const bool right = tickAt(image, static_cast<int>(r.right()) + 3, y) ||
                               tickAt(image, static_cast<int>(r.right()) + 3, y + 1);
            EXPECT_TRUE(right) << name << " tick " << mark.value;
        }
    }
    if (layout.timeStrip) {
        const QRectF r = layout.bottomStripRect;
        const auto marks = horizontalStripMarks(*layout.timeStrip, r.size());
        for (std::size_t i = 1; i + 1 < marks.size(); ++i) {
            const int x = static_cast<int>(std::floor(r.left() + marks[i].position));
            const bool above = tickAt(image, x, static_cast<int>(r.top()) - 3) ||
                               tickAt(image, x + 1, static_cast<int>(r.top()) - 3);
            EXPECT_TRUE(above) << name << " time tick " << i;
        }
    }
}

// Every finite sample of a drawn series lies inside its axis' range.
void expectDataInsideRanges(const FrameLayout& layout, const ChartDataMap& data,
                            const std::string& name)
{
    for (const auto& [id, range] : layout.yRanges) {
        const auto& list = *data.at(id);
        for (std::size_t i = 1; i < list.size(); i += 2) {
            EXPECT_GE(list[i], *range.min) << name << " " << id.toStdString();
            EXPECT_LE(list[i], *range.max) << name << " " << id.toStdString();
        }
    }
}

// Every label of the bottom strip and its title lie inside the chart; the chart's last
// pixel column shows no label ink below the tick marks (a label cut at the edge would).
void expectBottomLabelsInside(const QImage& image, const FrameLayout& layout,
                              const std::string& name)
{
    const QRectF r = layout.bottomStripRect;
    std::vector<PlacedLabel> labels;
    if (layout.timeStrip) {
        labels = horizontalStripLabels(*layout.timeStrip, r.size());
        labels.push_back(horizontalTitle(*layout.timeStrip, r.size()));
    }
    if (layout.binAxis)
        labels = binAxisLabels(*layout.binAxis, r.width());
    ASSERT_FALSE(labels.empty()) << name;
    const QRectF chartRect(QPointF(0, 0), QSizeF(image.size()));
    for (const auto& label : labels) {
        const QRectF ink = label.ink.translated(r.topLeft());
        EXPECT_TRUE(chartRect.contains(ink)) << name << " label " << label.text.toStdString()
                                             << " ink " << ink.left() << ".." << ink.right();
    }
    const int x = image.width() - 1;
    for (int y = static_cast<int>(r.top()) + 6; y < image.height(); ++y)
        EXPECT_LT(distance(QColor(image.pixel(x, y)), kHostBackground), 60)
            << name << " ink at the right edge, row " << y;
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
        host.setStyleSheet("background: #121417; color: white;"); // kHostBackground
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

        const auto config = configFor(c.type);
        const auto layout = layoutFrame(config, *chartView->data(), QSizeF(size));
        expectEndLabelsWhole(image, layout, config, name.toStdString());
        expectTicksWhole(image, layout, name.toStdString());
        expectBottomLabelsInside(image, layout, name.toStdString());
        expectDataInsideRanges(layout, *chartView->data(), name.toStdString());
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
    map->insert({"x", makeSeriesData({})});
    controller.add(map);
    EXPECT_TRUE(chartView.data()->empty()); // closed controllers deliver nothing
}

} // namespace
} // namespace chart
