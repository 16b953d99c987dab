// The FFT panel: its rules over tables of cases, then the panel through its
// rows and dialogs on a stand that answers each report as the page does.

#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "spectrum_recorder_stand.h"

#include <cmath>
#include <limits>

namespace {

using namespace spectrum_tests;
namespace rules = widget_settings::fft_settings;
using instruments::FftYAxisType;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FftSettingsRules, TheReferencesOfTheDecibelTypes)
{
    EXPECT_EQ(rules::decibelReference(FftYAxisType::sound, 2, 6, 5), 0.00002);
    // A physical point of 2 at 6 dB: the point shows as 6 dB.
    const double ref = rules::decibelReference(FftYAxisType::ref, 2, 6, 5);
    EXPECT_NEAR(ref, 1.00237, 1e-5);
    EXPECT_NEAR(rules::storedToDisplay(FftYAxisType::ref, 2, ref), 6.0, 1e-12);
    EXPECT_EQ(rules::decibelReference(FftYAxisType::zero, 2, 6, 5), 5);
    for (const FftYAxisType plain : {FftYAxisType::lin, FftYAxisType::log, FftYAxisType::undefined})
        EXPECT_EQ(rules::decibelReference(plain, 2, 6, 5), 0);
}

struct ConversionCase
{
    FftYAxisType type;
    double reference;
    double stored;
    double display;
};

TEST(FftSettingsRules, StoredAndDisplayedAmplitudes)
{
    const std::vector<ConversionCase> toDisplay{
        {FftYAxisType::lin, 0, 3.5, 3.5},           {FftYAxisType::log, 0, 0.01, 0.01},
        {FftYAxisType::sound, 0.00002, 0.00002, 0}, {FftYAxisType::sound, 0.00002, 0, -400},
        {FftYAxisType::sound, 0.00002, -1, -400},   {FftYAxisType::zero, 5, 0.5, -20},
        {FftYAxisType::undefined, 5, 3, 0},
    };
    for (const auto& one : toDisplay)
        EXPECT_NEAR(rules::storedToDisplay(one.type, one.stored, one.reference), one.display, 1e-9)
            << static_cast<int>(one.type) << " " << one.stored;
    const std::vector<ConversionCase> toStored{
        {FftYAxisType::lin, 0, -2, -2},          {FftYAxisType::sound, 0.00002, 0.00002, 0},
        {FftYAxisType::sound, 0.00002, 0, -400}, {FftYAxisType::sound, 0.00002, 0, -450},
        {FftYAxisType::zero, 5, 50, 20},         {FftYAxisType::undefined, 5, 0, 12},
    };
    for (const auto& one : toStored)
        EXPECT_NEAR(rules::displayToStored(one.type, one.display, one.reference), one.stored, 1e-12)
            << static_cast<int>(one.type) << " " << one.display;
}

struct LimitCase
{
    FftYAxisType type;
    ValueRange stored;
    const char* maximum;
    const char* minimum;
};

TEST(FftSettingsRules, YLimitTextsFollowTheDisplayedSpan)
{
    const std::vector<LimitCase> cases{
        {FftYAxisType::lin, {0, 10}, "10.00", "0.00"},
        {FftYAxisType::lin, {0, 50}, "50.000", "0.000"},
        {FftYAxisType::lin, {0, 1000}, "1000.00", "0.00"},
        {FftYAxisType::lin, {0, 1}, "1.0", "0.0"},
        {FftYAxisType::lin, {0, 0.05}, "0.050", "0.000"},
        // Spans too small for fixed decimals.
        {FftYAxisType::lin, {1, 1 + 1e-12}, "1.0000e+0", "1.0000e+0"},
        {FftYAxisType::log, {0.001, 1000}, "1000", "0.001"},
        {FftYAxisType::log, {0.00001, 0.5}, "0.50000", "1e-5"},
        // 0.00002 to 0.2 Pa is 0 to 80 dB.
        {FftYAxisType::sound, {0.00002, 0.2}, "80.000", "0.000"},
        // Where the rule has no count: two decimals.
        {FftYAxisType::lin, {5, 5}, "5.00", "5.00"},
        {FftYAxisType::lin, {10, 0}, "0.00", "10.00"},
        {FftYAxisType::lin, {kNaN, 10}, "10.00", "NaN"},
        {FftYAxisType::log, {0, 100}, "100.00", "0.00"},
        {FftYAxisType::undefined, {1, 100}, "0.00", "0.00"},
    };
    for (const auto& one : cases) {
        const auto texts = rules::yLimitTexts(one.type, one.stored, 0.00002);
        EXPECT_EQ(texts.maximum, one.maximum) << one.stored.first << "," << one.stored.second;
        EXPECT_EQ(texts.minimum, one.minimum) << one.stored.first << "," << one.stored.second;
    }
}

TEST(FftSettingsRules, LogSnapsToPowersOfTen)
{
    const std::vector<std::pair<ValueRange, ValueRange>> cases{
        {{0, 50}, {0.0000001, 100}},
        {{0.003, 0.7}, {0.001, 1}},
        {{0.001, 1000}, {0.001, 1000}},
        {{-4, -1}, {0.0000001, 1}},
        // An unset range reads as no minimum and no maximum.
        {instruments::spectrum::kUnsetRange, {0.0000001, 1}},
    };
    for (const auto& [stored, snapped] : cases) {
        const ValueRange got = rules::logSnappedRange(stored);
        EXPECT_DOUBLE_EQ(got.first, snapped.first) << stored.first;
        EXPECT_DOUBLE_EQ(got.second, snapped.second) << stored.second;
    }
    EXPECT_DOUBLE_EQ(rules::logFloor(0.03), 0.01);
    EXPECT_DOUBLE_EQ(rules::logFloor(100), 100);
    EXPECT_DOUBLE_EQ(rules::logCeil(50), 100);
    EXPECT_DOUBLE_EQ(rules::logCeil(0.001), 0.001);
    EXPECT_DOUBLE_EQ(rules::logCeil(0), 1);
}

struct EntryCase
{
    const char* entry;
    QString text;
    std::optional<QString> problem;
};

TEST(FftSettingsRules, EntryMessagesAsTabled)
{
    // x range (0, 100); y in display units (0, 10); LOG for the confirm of Y MIN.
    const auto run = [](const EntryCase& one) -> std::optional<QString> {
        const std::string entry = one.entry;
        if (entry == "xMin")
            return rules::xMinProblem(one.text, 100);
        if (entry == "xMax")
            return rules::xMaxProblem(one.text, 0);
        if (entry == "yMin")
            return rules::yMinProblem(one.text, 10);
        if (entry == "yMax")
            return rules::yMaxProblem(one.text, 0);
        if (entry == "yMinConfirmLog")
            return rules::yMinConfirmProblem(one.text, 10, FftYAxisType::log);
        if (entry == "yMaxConfirm")
            return rules::yMaxConfirmProblem(one.text, 0);
        if (entry == "physical")
            return rules::physicalRefPointProblem(one.text);
        if (entry == "db")
            return rules::dbRefPointProblem(one.text);
        return rules::numberOfLinesProblem(one.text);
    };
    const std::vector<EntryCase> cases{
        {"xMin", "abc", "X min must be 0 or more!"},
        {"xMin", "-0,5", "X min must be 0 or more!"},
        {"xMin", "100", "X min must be less then X max!"},
        {"xMin", "99,5", std::nullopt},
        {"xMax", "", "X max must be a number!"},
        {"xMax", "-1", "X max must be more then X min!"},
        {"xMax", "0", std::nullopt},
        {"yMin", "Infinity", "Y min must be a number!"},
        {"yMin", "10", "Y min must be less then Y max!"},
        {"yMin", "9.9", std::nullopt},
        {"yMax", "x", "Y max must be a number!"},
        {"yMax", "-0.1", "Y min must be less then Y max!"},
        {"yMax", "0", std::nullopt},
        {"yMinConfirmLog", "0", "Y min must be positive!"},
        {"yMinConfirmLog", "11", "Y min must be less then Y max!"},
        {"yMinConfirmLog", "0,03", std::nullopt},
        {"yMaxConfirm", "0", "Y max must be more then Y min!"},
        {"yMaxConfirm", "NaN", "Y max must be a number!"},
        {"physical", "0", "Physical reference point must be more than 0!"},
        {"physical", "one", "Physical reference point must be more than 0!"},
        {"physical", "2,5", std::nullopt},
        {"db", "", "dB reference point must be a number!"},
        {"db", "-6", std::nullopt},
        {"lines", "", "Number of lines must be a number"},
        {"lines", "12.5", "Number of lines must be a number"},
        {"lines", "0", "Number must be positive"},
        {"lines", "-8", "Number must be positive"},
        {"lines", "1000", "The number of lines must be a power of 2"},
        {"lines", "1", std::nullopt},
        {"lines", "4096", std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(run(one), one.problem) << one.entry << " " << one.text.toStdString();
    EXPECT_EQ(rules::submittedNumberOfLines("2048", 512), 2048);
    EXPECT_EQ(rules::submittedNumberOfLines("two", 512), 512);
}

TEST(FftSettingsRules, Labels)
{
    EXPECT_EQ(rules::displayTypeOptions(),
              (QStringList{"LINEAR", "LOG", "SOUND DB", "REF. DB", "0 DB"}));
    EXPECT_EQ(rules::displayTypeLabel(FftYAxisType::undefined), "UNDEFINED");
    EXPECT_EQ(rules::displayTypeFromLabel("REF. DB"), FftYAxisType::ref);
    EXPECT_EQ(rules::displayTypeFromLabel("UNDEFINED"), std::nullopt);
    EXPECT_EQ(rules::globalMaximumPositionLabel(2), "BOTTOM RIGHT");
    EXPECT_EQ(rules::globalMaximumPositionLabel(7), "7");
    EXPECT_EQ(rules::globalMaximumPositionLabel(-1), "-1");
}

using FftStand = Stand<FFTMeterSettings>;

TEST(FftSettingsPanel, RowsShowTheValues)
{
    auto values = fftStandValues();
    values.globalMaximumPosition = 7;
    values.showGlobalMaximum = true;
    FftStand stand(values);
    EXPECT_EQ(stand.rowValue("recorder_global_line_thickness"), "2");
    EXPECT_EQ(stand.rowValue("fft_number_of_lines"), "1024");
    EXPECT_EQ(stand.rowValue("fft_display_type"), "LINEAR");
    EXPECT_EQ(stand.rowValue("fft_y_axis_type"), "FULL");
    EXPECT_EQ(stand.rowValue("fft_y_max"), "10.00");
    EXPECT_EQ(stand.rowValue("fft_y_min"), "0.00");
    EXPECT_EQ(stand.rowValue("fft_x_max"), "500.00");
    EXPECT_EQ(stand.rowValue("fft_x_min"), "0.00");
    // A stored corner outside 0 to 3 shows its number.
    EXPECT_EQ(stand.rowValue("fft_global_maximum_position"), "7");
    EXPECT_FALSE(stand.shows("fft_physical_ref_point"));
    EXPECT_FALSE(stand.shows("fft_db_ref_point"));
    EXPECT_EQ(stand.row("fft_y_min")->note(), "");
    // The sections are open while their autoscale is off.
    EXPECT_TRUE(stand.group("fft_y_autoscale")->value());
    EXPECT_TRUE(stand.group("fft_x_autoscale")->value());
    EXPECT_EQ(stand.group("fft_y_autoscale")->iconLabel()->text(),
              GroupingWidget::checkBoxIcons().whenClear);
    EXPECT_EQ(stand.find<panels::ColorCircle>("SettingsColorCircle", stand.row("fft_color"))
                  ->color()
                  .rgba(),
              0xFFF47171u);
}

TEST(FftSettingsPanel, HistogramHidesLineThicknessAndTheSwitchesReportTheirFlags)
{
    FftStand stand(fftStandValues());
    EXPECT_TRUE(stand.shows("recorder_global_line_thickness"));
    stand.tap("fft_histogram");
    EXPECT_FALSE(stand.shows("recorder_global_line_thickness"));
    EXPECT_FALSE(stand.shows("fft_global_maximum_position"));
    stand.tap("fft_global_maximum");
    ASSERT_TRUE(stand.shows("fft_global_maximum_position"));
    stand.tap("fft_global_maximum_position");
    EXPECT_EQ(stand.dialogs.title()->text(), "SET GLOBAL MAX POSITION");
    EXPECT_EQ(stand.dialogs.options(),
              (QStringList{"TOP LEFT", "TOP RIGHT", "BOTTOM RIGHT", "BOTTOM LEFT"}));
    EXPECT_EQ(stand.dialogs.marked(), std::nullopt);
    stand.dialogs.choose("BOTTOM LEFT");
    EXPECT_EQ(stand.rowValue("fft_global_maximum_position"), "BOTTOM LEFT");
    stand.tap("fft_frequency_span");
    stand.tap("fft_x_autoscale");
    stand.tap("fft_y_autoscale");
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"histogram", "true"},
                                                  {"showGlobalMaximum", "true"},
                                                  {"globalMaximumPosition", "3"},
                                                  {"showFrequencySpan", "false"},
                                                  {"xAutoscale", "true"},
                                                  {"yAutoscale", "true"}}));
    EXPECT_FALSE(stand.group("fft_x_autoscale")->value());
    EXPECT_FALSE(stand.group("fft_y_autoscale")->value());
    EXPECT_FALSE(stand.shows("fft_y_max"));
}

TEST(FftSettingsPanel, OptionDialogsMarkTheCurrentValue)
{
    FftStand stand(fftStandValues());
    stand.tap("recorder_global_line_thickness");
    EXPECT_EQ(stand.dialogs.title()->text(), "LINE THICKNESS");
    EXPECT_EQ(stand.dialogs.options(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(stand.dialogs.marked(), "2");
    stand.dialogs.choose("4");
    stand.tap("fft_y_axis_type");
    EXPECT_EQ(stand.dialogs.options(), (QStringList{"BASELINE", "FULL"}));
    EXPECT_EQ(stand.dialogs.marked(), "FULL");
    stand.dialogs.choose("BASELINE");
    stand.tap("fft_display_type");
    EXPECT_EQ(stand.dialogs.title()->text(), "Y Axis Display Type");
    EXPECT_EQ(stand.dialogs.marked(), "LINEAR");
    stand.dialogs.choose("SOUND DB");
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"lineThickness", "4"},
                                                  {"yAxisTextDisplay", "baseline"},
                                                  {"yAxisType", "sound dB"}}));
    EXPECT_EQ(stand.rowValue("fft_y_axis_type"), "BASELINE");
    // 0 to 10 in sound dB: −400 to about 114 dB.
    EXPECT_EQ(stand.rowValue("fft_y_max"), "113.98");
    EXPECT_EQ(stand.rowValue("fft_y_min"), "-400.00");
}

TEST(FftSettingsPanel, EveryOptionDialogPaintsItsLabelsWhole)
{
    auto values = fftStandValues();
    values.showGlobalMaximum = true;
    FftStand stand(values);
    // Line thickness, display type, number formatting and the global maximum's corner.
    EXPECT_EQ(panel_tests::expectOptionLabelsWhole(stand, "fft_panel_options"), 4);
}

struct LogCase
{
    ValueRange start;
    ValueRange snapped;
};

TEST(FftSettingsPanel, LogSendsTheTypeThenAutoscaleOffThenTheSnappedRange)
{
    for (const auto& one :
         std::vector<LogCase>{{{0, 50}, {0.0000001, 100}}, {{0.003, 0.7}, {0.001, 1}}}) {
        auto values = fftStandValues();
        values.yAutoscale = true;
        values.yRange = one.start;
        values.yAxisType = FftYAxisType::ref;
        values.yAxisTextDisplay = instruments::YAxisTextDisplay::baseline;
        FftStand stand(values);
        EXPECT_TRUE(stand.shows("fft_physical_ref_point"));
        EXPECT_TRUE(stand.shows("fft_db_ref_point"));
        stand.tap("fft_display_type");
        stand.dialogs.choose("LOG");
        EXPECT_EQ(stand.reports, (std::vector<Report>{{"yAxisType", "log"},
                                                      {"yAutoscale", "false"},
                                                      {"yRange", rangeText(one.snapped)}}));
        EXPECT_EQ(stand.panel->panelYAxisType(), FftYAxisType::log);
        EXPECT_FALSE(stand.shows("fft_physical_ref_point"));
        EXPECT_FALSE(stand.shows("fft_db_ref_point"));
        EXPECT_TRUE(stand.shows("fft_y_min"));
        EXPECT_EQ(stand.row("fft_y_min")->note(),
                  "Max value will round up and min value down to the closes power of 10!");
        EXPECT_EQ(stand.rowValue("fft_y_axis_type"), "FULL");
    }
}

TEST(FftSettingsPanel, XLimitsThroughBothStages)
{
    FftStand stand(fftStandValues());
    stand.enter("fft_x_max", "2,5");
    EXPECT_EQ(stand.reportsOf("xRange"), (std::vector<Report>{{"xRange", "0,2.5"}}));
    EXPECT_EQ(stand.panel->axisLimitField()->text(), "2.5");
    EXPECT_EQ(stand.rowValue("fft_x_max"), "2.50");

    // Equal to X MIN is a valid X MAX; equal to X MAX is no X MIN.
    stand.enter("fft_x_max", "0");
    EXPECT_EQ(stand.values.xRange, (ValueRange{0, 0}));
    stand.values.xRange = {1, 4};
    stand.rebuild();
    stand.enter("fft_x_min", "4");
    EXPECT_TRUE(stand.dialogs.isOpen());
    EXPECT_EQ(stand.dialogs.error(), "X min must be less then X max!");
    stand.dialogs.type("-1");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "X min must be 0 or more!");
    stand.dialogs.cancel();
    stand.enter("fft_x_max", "0.5");
    EXPECT_EQ(stand.dialogs.error(), "X max must be more then X min!");
    stand.dialogs.type("many");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "X max must be a number!");
    stand.dialogs.cancel();
    // A cancelled dialog leaves the range; the next opening refills the field.
    EXPECT_EQ(stand.values.xRange, (ValueRange{1, 4}));
    stand.tap("fft_x_min");
    EXPECT_EQ(stand.dialogs.textField()->text(), "1.00");
    stand.dialogs.type("3,25");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.values.xRange, (ValueRange{3.25, 4}));
}

TEST(FftSettingsPanel, YLimitsThroughBothStages)
{
    FftStand stand(fftStandValues());
    // Passes the dialog at the shown Y MIN, refused on confirm.
    stand.enter("fft_y_max", "0.00");
    EXPECT_FALSE(stand.dialogs.isOpen());
    EXPECT_EQ(stand.notice(), "Y max must be more then Y min!");
    EXPECT_TRUE(stand.reportsOf("yRange").empty());
    stand.clearNotice();
    stand.enter("fft_y_max", "-1");
    EXPECT_EQ(stand.dialogs.error(), "Y min must be less then Y max!");
    stand.dialogs.cancel();
    stand.enter("fft_y_min", "10");
    EXPECT_EQ(stand.dialogs.error(), "Y min must be less then Y max!");
    stand.dialogs.type("?");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "Y min must be a number!");
    stand.dialogs.type("2,5");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.values.yRange, (ValueRange{2.5, 10}));
    stand.enter("fft_y_max", "12");
    EXPECT_EQ(stand.values.yRange, (ValueRange{2.5, 12}));
    EXPECT_EQ(stand.notice(), "");
}

TEST(FftSettingsPanel, LogAndDecibelLimitsAreStoredInTheSignalsUnits)
{
    auto values = fftStandValues();
    values.yAxisType = FftYAxisType::log;
    values.yRange = {0.001, 1000};
    FftStand stand(values);
    EXPECT_EQ(stand.rowValue("fft_y_max"), "1000");
    EXPECT_EQ(stand.rowValue("fft_y_min"), "0.001");
    stand.enter("fft_y_min", "0,03");
    EXPECT_DOUBLE_EQ(stand.values.yRange.first, 0.01);
    stand.enter("fft_y_max", "50");
    EXPECT_DOUBLE_EQ(stand.values.yRange.second, 100);
    stand.enter("fft_y_min", "0");
    EXPECT_EQ(stand.notice(), "Y min must be positive!");
    EXPECT_DOUBLE_EQ(stand.values.yRange.first, 0.01);

    stand.values.yAxisType = FftYAxisType::sound;
    stand.values.yRange = {0.001, 10};
    stand.rebuild();
    stand.enter("fft_y_min", "0");
    EXPECT_DOUBLE_EQ(stand.values.yRange.first, 0.00002);
    stand.enter("fft_y_min", "-400");
    EXPECT_EQ(stand.values.yRange.first, 0);
    stand.enter("fft_y_min", "-450");
    EXPECT_EQ(stand.values.yRange.first, 0);
}

TEST(FftSettingsPanel, ReferencePointsKeepTheirLastConfirmedText)
{
    auto values = fftStandValues();
    values.yAxisType = FftYAxisType::ref;
    values.yRange = {0, 2};
    FftStand stand(values);
    EXPECT_EQ(stand.rowValue("fft_physical_ref_point"), "1.0");
    EXPECT_EQ(stand.rowValue("fft_db_ref_point"), "0.0");
    stand.enter("fft_physical_ref_point", "0");
    EXPECT_EQ(stand.dialogs.error(), "Physical reference point must be more than 0!");
    stand.dialogs.type("2,0");
    stand.dialogs.confirm();
    stand.enter("fft_db_ref_point", "six");
    EXPECT_EQ(stand.dialogs.error(), "dB reference point must be a number!");
    stand.dialogs.type("6");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"physicalRefPoint", "2"}, {"dbRefPoint", "6"}}));
    // The stored 2 now shows as 6 dB.
    EXPECT_EQ(stand.rowValue("fft_y_max"), "6.00");
    EXPECT_EQ(stand.rowValue("fft_physical_ref_point"), "2.0");

    // A value changed elsewhere: the dialog still opens with the text confirmed in it.
    stand.values.physicalRefPoint = 7;
    stand.rebuild();
    stand.tap("fft_physical_ref_point");
    EXPECT_EQ(stand.dialogs.textField()->text(), "2.0");
    stand.dialogs.cancel();
    EXPECT_EQ(stand.panel->dbRefPointField()->text(), "6");
}

QLineEdit* linesField(FftStand& stand)
{
    return stand.dialogs.part<QLineEdit>(ui_kit::kOptionsInputFieldKey);
}

TEST(FftSettingsPanel, NumberOfLinesTypedIsValidatedPresetsAreNot)
{
    FftStand stand(fftStandValues());
    stand.tap("fft_number_of_lines");
    EXPECT_EQ(stand.dialogs.title()->text(), "NUMBER OF LINES");
    ASSERT_NE(linesField(stand), nullptr);
    EXPECT_EQ(linesField(stand)->text(), "1024");
    const auto typeLines = [&](const QString& text) {
        linesField(stand)->selectAll();
        QTest::keyClicks(linesField(stand), text);
    };
    typeLines("1000");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "The number of lines must be a power of 2");
    // A preset goes out whatever the field holds.
    stand.dialogs.choose("256");
    EXPECT_FALSE(stand.dialogs.isOpen());
    stand.tap("fft_number_of_lines");
    EXPECT_EQ(linesField(stand)->text(), "256");
    typeLines("4096");
    stand.dialogs.confirm();
    stand.tap("fft_number_of_lines");
    typeLines("1");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.reports,
              (std::vector<Report>{
                  {"numberOfLines", "256"}, {"numberOfLines", "4096"}, {"numberOfLines", "1"}}));
    EXPECT_EQ(stand.rowValue("fft_number_of_lines"), "1");
}

TEST(FftSettingsPanel, TheColourIsLiveAndCancelSendsTheOpeningColourAgain)
{
    FftStand stand(fftStandValues());
    stand.tap("fft_color");
    ASSERT_NE(stand.dialogs.colorPicker(), nullptr);
    stand.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    Dialogs::settle();
    EXPECT_EQ(stand.values.lineColor, QColor(0, 0, 255).rgba());
    EXPECT_EQ(
        stand.find<panels::ColorCircle>("SettingsColorCircle", stand.row("fft_color"))->color(),
        QColor(0, 0, 255));
    stand.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(stand.values.lineColor, 0xFFF47171u);
    ASSERT_GE(stand.reports.size(), 2u);
    EXPECT_EQ(stand.reports.back(), (Report{"lineColor", "fff47171"}));

    stand.tap("fft_color");
    stand.dialogs.colorPicker()->setColor(QColor(0, 255, 0));
    stand.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(stand.values.lineColor, QColor(0, 255, 0).rgba());
}

} // namespace
