#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/gauge_fonts.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <limits>

using namespace gauges;

namespace {

DigitalMeterOptions voltsAndMilliamps()
{
    DigitalMeterOptions options;
    options.meterSignals = {{"dev/ai0", {QStringLiteral("Voltage"), "V"}},
                            {"dev/ai1", {QStringLiteral("Current"), "mA"}}};
    options.constraints = {400, 200};
    options.resolution = 2;
    options.valueStyle = monoFont(12, 700);
    options.nameStyle = nameFont(12);
    return options;
}

std::string text(const DigitalMeter& meter, const char* id)
{
    return meter.cellText(id).toStdString();
}

} // namespace

TEST(DigitalMeter, LinesArePaddedToOneLength)
{
    SignalValueStream stream;
    DigitalMeter meter(&stream, voltsAndMilliamps());
    EXPECT_EQ(meter.lineLength(), 9);
    stream.add({{"dev/ai0", 3.14159}, {"dev/ai1", 12.5}});
    EXPECT_EQ(text(meter, "dev/ai0"), "  3.14 V ");
    EXPECT_EQ(text(meter, "dev/ai1"), " 12.50 mA");
    stream.add({{"dev/ai0", -3.14159}});
    EXPECT_EQ(text(meter, "dev/ai0"), " -3.14 V ");
}

TEST(DigitalMeter, ALongerValueWidensEveryLineAndShrinksTheFont)
{
    SignalValueStream stream;
    DigitalMeter meter(&stream, voltsAndMilliamps());
    stream.add({{"dev/ai0", 1.0}});
    const double before = meter.valueFontSize();
    stream.add({{"dev/ai1", 12345.678}});
    EXPECT_EQ(meter.lineLength(), 12);
    EXPECT_EQ(text(meter, "dev/ai1"), " 12345.68 mA");
    EXPECT_LT(meter.valueFontSize(), before);
    stream.add({{"dev/ai0", 1.0}});
    EXPECT_EQ(text(meter, "dev/ai0"), "     1.00 V ");
    stream.add({{"dev/ai0", 2.0}});
    EXPECT_EQ(meter.lineLength(), 12); // never shorter again
}

TEST(DigitalMeter, NotANumberShowsAsMinusNaN)
{
    SignalValueStream stream;
    DigitalMeterOptions options = voltsAndMilliamps();
    options.enableUpperLimit = true;
    options.upperLimit = 5;
    DigitalMeter meter(&stream, options);
    stream.add({{"dev/ai0", std::numeric_limits<double>::quiet_NaN()}});
    EXPECT_EQ(text(meter, "dev/ai0"), "  -NaN V ");
    EXPECT_EQ(meter.cellColor("dev/ai0"), options.textColor);
}

TEST(DigitalMeter, LimitsColourValuesAtOrBeyondThem)
{
    SignalValueStream stream;
    DigitalMeterOptions options = voltsAndMilliamps();
    options.enableUpperLimit = true;
    options.upperLimit = 5;
    DigitalMeter upperOnly(&stream, options);
    options.enableLowerLimit = true;
    options.lowerLimit = 5;
    DigitalMeter both(&stream, options);
    stream.add({{"dev/ai0", 5.0}, {"dev/ai1", 4.0}});
    EXPECT_EQ(upperOnly.cellColor("dev/ai0"), options.upperLimitColor);
    EXPECT_EQ(upperOnly.cellColor("dev/ai1"), options.textColor);
    EXPECT_EQ(both.cellColor("dev/ai0"), options.lowerLimitColor);
    EXPECT_EQ(both.cellColor("dev/ai1"), options.lowerLimitColor);
}

TEST(DigitalMeter, NavigationStatusShowsItsName)
{
    SignalValueStream stream;
    DigitalMeterOptions options = voltsAndMilliamps();
    options.meterSignals.append(
        {"/dev/IO/Navigation1/Sig/NMEAStatus", {QStringLiteral("Fix"), ""}});
    DigitalMeter meter(&stream, options);
    const char* id = "/dev/IO/Navigation1/Sig/NMEAStatus";
    const std::pair<double, const char*> cases[] = {
        {-1, "-"},      {0, "Not fixed"}, {1, "Standalone"}, {2, "DGPS"},
        {3, "GPS PPS"}, {4, "RTK fixed"}, {5, "RTK float"},  {6, "Dead reckoning"},
    };
    for (const auto& [code, status] : cases) {
        stream.add({{id, code}});
        EXPECT_EQ(text(meter, id), status) << code;
    }
    stream.add({{id, 4.5}});
    EXPECT_EQ(text(meter, id), "  4.50   ");
    stream.add({{id, 7}});
    EXPECT_EQ(text(meter, id), "  7.00   ");
}

TEST(DigitalMeter, SizesTheFontsByTheCells)
{
    // one signal: no name, the whole cell for the value
    auto one = calculateDigitalMeterSizes(1, 400, 100, 9, 0.6, 10);
    EXPECT_EQ(one.nameShare, 0);
    EXPECT_DOUBLE_EQ(one.valueSize, std::min(100 / 1.5, 0.9 * 400 / 9 / 0.6));
    // tall cells: the name above the value
    auto above = calculateDigitalMeterSizes(2, 200, 200, 9, 0.6, 8);
    EXPECT_EQ(above.nameShare, 1);
    EXPECT_DOUBLE_EQ(above.nameSize, 18);
    EXPECT_DOUBLE_EQ(above.valueSize, std::min((200 - 27) / 1.5, 0.9 * 200 / 9 / 0.6));
    // flat cells: the name beside the value
    auto beside = calculateDigitalMeterSizes(2, 400, 40, 9, 0.6, 8);
    EXPECT_EQ(beside.nameShare, 0.25);
    EXPECT_DOUBLE_EQ(beside.valueSize, std::min(40 / 1.5, 0.7 * 400 / 9 / 0.6));
}

TEST(DigitalMeter, OneSignalShowsNoNameAndMissingSignalsTheirBuilder)
{
    SignalValueStream stream;
    DigitalMeterOptions options = voltsAndMilliamps();
    options.meterSignals = {{"dev/ai0", {QStringLiteral("Voltage"), "V"}}};
    DigitalMeter single(&stream, options);
    EXPECT_EQ(single.nameShare(), 0);
    EXPECT_TRUE(single.cell(0).name.isEmpty());

    options.meterSignals.append({"dev/gone", {std::nullopt, ""}});
    options.missingSignalBuilder = [](const QString& id, QWidget* parent) {
        return new QLabel(id + " not found", parent);
    };
    DigitalMeter withMissing(&stream, options);
    ASSERT_EQ(withMissing.cellCount(), 2);
    EXPECT_EQ(withMissing.cell(0).name, "Voltage");
    EXPECT_NE(withMissing.missingCellWidget(1), nullptr);
    stream.add({{"dev/gone", 1.0}, {"unknown", 2.0}});
    EXPECT_TRUE(withMissing.cellText("dev/gone").isEmpty());
}

TEST(DigitalMeter, ANewSignalOnRebuildGetsItsCell)
{
    SignalValueStream stream;
    DigitalMeterOptions options = voltsAndMilliamps();
    DigitalMeter meter(&stream, options);
    stream.add({{"dev/ai0", 1.0}});
    options.meterSignals.append({"dev/ai2", {QStringLiteral("Temperature"), "degC"}});
    meter.setOptions(options);
    EXPECT_EQ(meter.cellCount(), 3);
    EXPECT_EQ(meter.longestUnit(), 4);
    stream.add({{"dev/ai2", 21.5}});
    EXPECT_EQ(text(meter, "dev/ai2"), " 21.50 degC");
    EXPECT_EQ(text(meter, "dev/ai0"), "  1.00 V "); // shown texts stay until the next value
}

TEST(DigitalMeterText, ElidesLongNamesWithDots)
{
    const QFontMetricsF metrics(nameFont(12));
    const QString shortened = elideWithDots(metrics, QStringLiteral("A very long signal name"), 60);
    EXPECT_TRUE(shortened.endsWith("..."));
    EXPECT_LE(metrics.horizontalAdvance(shortened), 60);
    EXPECT_EQ(elideWithDots(metrics, QStringLiteral("AI1"), 60), "AI1");
}
