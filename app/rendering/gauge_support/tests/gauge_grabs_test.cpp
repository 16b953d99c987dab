// Offscreen pictures of every gauge in its main states, with a few pixel checks.
#include "quorvane/gauges/analog_meter.h"
#include "quorvane/gauges/bar_widget.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/gauges/vector_scope.h"
#include "quorvane/testing/widget_grab.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

using namespace gauges;

namespace {

// A dark frame around a gauge, as the instruments show it.
class Frame : public QWidget
{
public:
    explicit Frame(QWidget* gauge)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x21, 0x21, 0x21));
        setPalette(p);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        gauge->setParent(this);
        layout->addWidget(gauge);
    }
};

void grab(QWidget& widget, const char* name, int w, int h)
{
    EXPECT_FALSE(testing_support::grabWidgetToPng(widget, name, w, h).isEmpty()) << name;
}

QColor pixel(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

} // namespace

TEST(GaugeGrabs, BarGauge)
{
    GaugeValueStream stream;
    BarWidgetOptions options;
    options.barColor = QColor(0x42, 0xA5, 0xF5);
    options.enableUpperLimit = true;
    options.upperLimit = 80;
    options.upperLimitColor = QColor(0xE5, 0x39, 0x35);
    options.enableLowerLimit = true;
    options.lowerLimit = 20;
    options.lowerLimitColor = QColor(0xFF, 0xB3, 0x00);
    options.divisions = 4;
    auto* gauge = new BarWidget(&stream, options);
    Frame frame(gauge);
    stream.add(55.0);
    grab(frame, "bar_vertical_normal", 160, 400);
    // the fill reaches 55 % of the bar's height in the base colour
    EXPECT_EQ(pixel(*gauge, 20, 400 - 100), options.barColor);
    EXPECT_NE(pixel(*gauge, 20, 400 - 240), options.barColor);
    stream.add(120.0);
    grab(frame, "bar_vertical_above_range", 160, 400);
    EXPECT_EQ(pixel(*gauge, 10, 200), options.upperLimitColor);
    stream.add(-10.0);
    grab(frame, "bar_vertical_below_range", 160, 400);
    stream.add(std::numeric_limits<double>::quiet_NaN());
    grab(frame, "bar_vertical_no_value", 160, 400);
    // a failed reading fills nothing
    EXPECT_NE(pixel(*gauge, 20, 400 - 100), options.barColor);
    EXPECT_NE(pixel(*gauge, 20, 20), options.barColor);

    options.axis = Qt::Horizontal;
    options.min = 0;
    options.max = 2500;
    options.upperLimit = 2000;
    options.lowerLimit = 500;
    options.divisions = 5;
    gauge->setOptions(options);
    stream.add(1200.0);
    grab(frame, "bar_horizontal_normal", 500, 120);
    stream.add(2200.0);
    grab(frame, "bar_horizontal_upper", 500, 120);
    // Labels wider than their share of a narrow strip shrink to fit it.
    options.min = -12345.5;
    options.max = 12345.5;
    options.upperLimit = 10000;
    options.lowerLimit = -10000;
    options.divisions = 8;
    gauge->setOptions(options);
    stream.add(3000.0);
    grab(frame, "bar_horizontal_wide_labels", 260, 120);
}

TEST(GaugeGrabs, AnalogMeter)
{
    GaugeValueStream stream;
    AnalogMeterOptions options;
    options.axis = defaultRadialAxis("V");
    options.needles = {defaultNeedle()};
    options.decimals = 0;
    options.limits = {true, 80, QColor(0xE5, 0x39, 0x35), true, 15, QColor(0xFF, 0xB3, 0x00)};
    auto* meter = new AnalogMeter(&stream, options);
    Frame frame(meter);
    stream.add(QVariant::fromValue(ValueMap{{"act", 50.0}}));
    grab(frame, "analog_meter_mid", 400, 400);
    // straight up from the pivot: the needle
    EXPECT_EQ(pixel(*meter, 200, 120), QColor(0xFF, 0x57, 0x22));
    stream.add(QVariant::fromValue(ValueMap{{"act", 90.0}}));
    grab(frame, "analog_meter_upper", 400, 400);
    stream.add(QVariant::fromValue(ValueMap{{"act", -5.0}}));
    grab(frame, "analog_meter_below", 400, 400);
}

TEST(GaugeGrabs, DigitalMeter)
{
    SignalValueStream stream;
    DigitalMeterOptions options;
    options.meterSignals = {{"a", {QStringLiteral("Voltage AI1"), "V"}},
                            {"b", {QStringLiteral("Current with a very long name"), "mA"}},
                            {"c", {QStringLiteral("Temperature"), "°C"}},
                            {"/d/IO/Navigation1/Sig/NMEAStatus", {QStringLiteral("GPS fix"), ""}},
                            {"e", {std::nullopt, ""}}};
    options.constraints = {700, 300};
    options.enableUpperLimit = true;
    options.upperLimit = 100;
    options.upperLimitColor = QColor(0xE5, 0x39, 0x35);
    options.enableLowerLimit = true;
    options.lowerLimit = -10;
    options.lowerLimitColor = QColor(0xFF, 0xB3, 0x00);
    options.valueStyle = monoFont(12, 700);
    options.nameStyle = nameFont(12);
    options.missingSignalBuilder = [](const QString& id, QWidget* parent) {
        auto* label = new QLabel(id + " not found", parent);
        label->setStyleSheet("color: red");
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    auto* meter = new DigitalMeter(&stream, options);
    Frame frame(meter);
    stream.add(
        {{"a", 3.14159}, {"b", 120.5}, {"c", -12.25}, {"/d/IO/Navigation1/Sig/NMEAStatus", 4}});
    grab(frame, "digital_meter_five", 700, 300);
    // The five cells: the value over the upper limit shows in the upper colour, the others
    // in the normal one, inside their value boxes.
    {
        const QImage image = frame.grab().toImage();
        const auto countIn = [&image](const QRectF& box, const QColor& color) {
            int n = 0;
            for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
                for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x)
                    n += image.pixelColor(x, y) == color;
            return n;
        };
        EXPECT_GT(countIn(meter->valueBox(1), options.upperLimitColor), 20);
        EXPECT_EQ(countIn(meter->valueBox(0), options.upperLimitColor), 0);
        EXPECT_GT(countIn(meter->valueBox(2), options.lowerLimitColor), 20); // -12.25
    }

    DigitalMeterOptions single = options;
    single.meterSignals = {{"a", {QStringLiteral("Voltage"), "V"}}};
    single.constraints = {400, 150};
    auto* one = new DigitalMeter(&stream, single);
    Frame oneFrame(one);
    stream.add({{"a", 230.5}});
    grab(oneFrame, "digital_meter_single", 400, 150);

    // Two cells 500 wide and 90 high: a value sized by the height leaves no room for a name
    // above it, so the names go into the left quarter.
    DigitalMeterOptions flat = options;
    flat.meterSignals = {{"a", {QStringLiteral("Voltage AI1"), "V"}},
                         {"b", {QStringLiteral("Current AI2"), "mA"}}};
    flat.constraints = {1000, 90};
    flat.textColor = QColor(0x66, 0xBB, 0x6A);
    auto* wide = new DigitalMeter(&stream, flat);
    Frame wideFrame(wide);
    stream.add({{"a", 3.14159}, {"b", 12.5}});
    grab(wideFrame, "digital_meter_names_beside", 1000, 90);
    EXPECT_DOUBLE_EQ(wide->nameShare(), 0.25);
    const QImage image = wideFrame.grab().toImage();
    for (int cell = 0; cell < 2; ++cell) {
        const QRectF box = wide->valueBox(cell);
        const double quarterEnd = box.left() - 0.0; // the value box starts after the name
        int nameInk = 0;
        int valueInkLeft = 0;
        int valueInkRight = 0;
        const double cellLeft = cell * (1000.0 / 2 - 3);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = static_cast<int>(cellLeft); x < static_cast<int>(box.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (x < quarterEnd && c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++nameInk;
                if (c == flat.textColor)
                    (x < quarterEnd ? valueInkLeft : valueInkRight)++;
            }
        }
        EXPECT_GT(nameInk, 20) << cell;
        EXPECT_EQ(valueInkLeft, 0) << cell;
        EXPECT_GT(valueInkRight, 50) << cell;
        EXPECT_NEAR(box.left() - cellLeft, 0.25 * (1000.0 / 2 - 3), 1) << cell;
    }
}

TEST(GaugeGrabs, LedGauge)
{
    common::ManualClock clock;
    SignalValueStream stream;
    LedWidgetOptions options;
    options.meterSignals = {{"a", {QStringLiteral("Pressure"), ""}},
                            {"b", {QStringLiteral("Temperature"), ""}},
                            {"c", {QStringLiteral("Level"), ""}},
                            {"d", {std::nullopt, ""}}};
    options.constraints = {600, 300};
    options.color = QColor(0x43, 0xA0, 0x47);
    options.enableUpperLimit = true;
    options.upperLimit = 10;
    options.upperLimitColor = QColor(0xE5, 0x39, 0x35);
    options.enableLowerLimit = true;
    options.lowerLimit = 0;
    options.lowerLimitColor = QColor(0xFF, 0xB3, 0x00);
    options.nameStyle = nameFont(12);
    options.resetType = AlertReset::user;
    options.missingSignalBuilder = [](const QString& id, QWidget* parent) {
        auto* label = new QLabel(id + " not found", parent);
        label->setStyleSheet("color: red");
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    auto* led = new LedWidget(&stream, options, nullptr, &clock);
    Frame frame(led);
    stream.add({{"a", 5}, {"b", 12}, {"c", -1}});
    stream.add({{"b", 5}}); // held in the alarm colour
    grab(frame, "led_grid_held", 600, 300);
    EXPECT_EQ(led->lightColor("b"), options.upperLimitColor);
    // the lights are centred in their cells
    EXPECT_EQ(pixel(*led, static_cast<int>(led->valueBox(0).center().x()),
                    static_cast<int>(led->valueBox(0).center().y())),
              options.color);

    LedWidgetOptions single = options;
    single.meterSignals = {{"a", {QStringLiteral("Pressure"), ""}}};
    single.constraints = {200, 200};
    auto* one = new LedWidget(&stream, single, nullptr, &clock);
    Frame oneFrame(one);
    stream.add({{"a", 11}});
    grab(oneFrame, "led_single_alarm", 200, 200);
    // one light: 10 pixels above the cell's centre, radius min(197, 200) / 2 - 10
    EXPECT_EQ(pixel(*one, 98, 100 - 10 - 85), options.upperLimitColor);
    EXPECT_NE(pixel(*one, 98, 100 - 10 + 92), options.upperLimitColor);
}

TEST(GaugeGrabs, VectorScope)
{
    VectorScopeStream stream;
    VectorScopeOptions options;
    options.voltageScale = 230;
    options.currentScale = 6;
    options.phaseColors = {QColor(0xE5, 0x39, 0x35), QColor(0xFD, 0xD8, 0x35),
                           QColor(0x42, 0xA5, 0xF5)};
    options.title = QStringLiteral("Vector scope");
    VectorScope scope(&stream, options);
    grab(scope, "vector_scope_empty", 800, 500);
    // Nothing but the title inks the title's line: the "0°" label moved below it.
    {
        const QImage image = scope.grab().toImage();
        QImage title(image.size(), QImage::Format_ARGB32);
        title.fill(Qt::transparent);
        QPainter painter(&title);
        const QFont font = monoFont(vectorScopeFontSize(800));
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(
            QPointF((800 - metrics.horizontalAdvance(options.title)) / 2, 4 + metrics.ascent()),
            options.title);
        painter.end();
        const QColor background = image.pixelColor(2, 2);
        int stray = 0;
        int titleInk = 0;
        for (int y = 0; y < static_cast<int>(scope.titleBottom()); ++y) {
            // Around the centre line: the panels at the sides have their own rows.
            for (int x = 400 - 120; x < 400 + 120; ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool ink = std::abs(c.red() - background.red()) > 40;
                bool nearTitle = false;
                for (int dx = -1; dx <= 1; ++dx)
                    nearTitle |= qAlpha(title.pixel(x + dx, y)) > 0;
                if (ink)
                    (nearTitle ? titleInk : stray)++;
            }
        }
        EXPECT_GT(titleInk, 50);
        EXPECT_EQ(stray, 0);
    }
    stream.add({{PhaseData{230, 5, 30, 0}, PhaseData{225, 4, 20, 120}, PhaseData{232, 3, 45, 240}},
                49.9876});
    grab(scope, "vector_scope_three_phase", 800, 500);
    VectorScopeOptions onePhase = options;
    onePhase.gridDivisions = 0;
    VectorScope plain(&stream, onePhase);
    stream.add({{PhaseData{230, 5, 90, 0}}, std::nullopt});
    grab(plain, "vector_scope_one_phase_no_rings", 500, 500);
}

// Every scale, axis and angle label of the diagram lies whole inside the gauge, below its
// title and clear of every other label, in wide, short and narrow gauges and below 1 V.
TEST(GaugeGrabs, VectorScopeLabelsStayWholeAndApart)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        double voltageScale;
        bool titled;
    };
    const std::vector<Case> cases{
        {"vector_scope_labels_wide", 800, 500, 230, true},
        {"vector_scope_labels_short", 460, 260, 230, true},
        {"vector_scope_labels_narrow", 300, 420, 230, true},
        {"vector_scope_labels_below_1v", 500, 500, 0.5, false},
        {"vector_scope_labels_low", 420, 240, 0.4, false},
    };
    for (const auto& c : cases) {
        VectorScopeStream stream;
        VectorScopeOptions options;
        options.voltageScale = c.voltageScale;
        options.currentScale = 6;
        options.showResults = false;
        options.showFrequencyInfo = false;
        if (c.titled)
            options.title = QStringLiteral("Vector scope");
        VectorScope scope(&stream, options);
        stream.add({{PhaseData{c.voltageScale * 0.8, 4, 30, 0}}, std::nullopt});
        grab(scope, c.name, c.width, c.height);
        const auto labels = scope.diagramLabels();
        ASSERT_EQ(labels.size(), 4u + 1u + 4u + 1u + 4u) << c.name;
        const QRectF inside = QRectF(scope.rect());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto& label = labels[i];
            const std::string text = label.text.toStdString();
            EXPECT_TRUE(inside.contains(label.box)) << c.name << " " << text << " cut";
            if (c.titled)
                EXPECT_GE(label.box.top(), scope.titleBottom()) << c.name << " " << text;
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(label.box.intersects(labels[j].box))
                    << c.name << " " << text << " on " << labels[j].text.toStdString();
        }
    }
    VectorScopeStream stream;
    VectorScopeOptions low;
    low.voltageScale = 0.5;
    VectorScope scope(&stream, low);
    scope.resize(500, 500);
    std::vector<QString> rings;
    for (const auto& label : scope.diagramLabels())
        if (label.text.startsWith(QStringLiteral("0.")))
            rings.push_back(label.text);
    EXPECT_EQ(rings, (std::vector<QString>{"0.125", "0.250", "0.375", "0.500"}));
}
