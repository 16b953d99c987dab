#include "panel_harness.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/coloring_section.h"
#include "quorvane_m/widget_settings/panels/number_entry_row.h"
#include "quorvane_m/widget_settings/panels/option_row.h"

#include <QScrollArea>

namespace {

using namespace panel_tests;

// --- Every number and label entry ------------------------------------------------

struct EntryOutcome
{
    QString error;
    bool stillOpen = false;
    std::vector<Report> reports;
    QString rowAfter;
};

template <typename Panel>
EntryOutcome enterInto(typename Panel::ValuesType values, const QString& key, const QString& text)
{
    PanelPage<Panel> page(std::move(values));
    EntryOutcome outcome;
    page.tap(key);
    if (!page.dialogs.textField()) {
        ADD_FAILURE() << "no text dialog for " << key.toStdString();
        return outcome;
    }
    page.dialogs.type(text);
    page.dialogs.confirm();
    outcome.error = page.dialogs.error();
    outcome.stillOpen = page.dialogs.isOpen();
    outcome.reports = page.reports;
    outcome.rowAfter = page.rowValue(key);
    return outcome;
}

struct EntryCase
{
    const char* name;
    std::function<EntryOutcome()> run;
    // The message under the field; empty for an accepted text.
    QString error;
    std::vector<Report> reports;
    QString rowAfter;
};

void PrintTo(const EntryCase& entry, std::ostream* out)
{
    *out << entry.name;
}

AnalogMeterSettingsValues analogWith(bool lower, bool upper, double lowerLimit = 0.0)
{
    AnalogMeterSettingsValues values = analogMeterValues();
    values.enableLowerLimit = lower;
    values.enableUpperLimit = upper;
    values.lowerLimit = lowerLimit;
    return values;
}

template <typename Values>
Values limitsOn(Values values, bool lower, bool upper)
{
    values.enableLowerLimit = lower;
    values.enableUpperLimit = upper;
    return values;
}

class PanelEntries : public ::testing::TestWithParam<EntryCase>
{};

TEST_P(PanelEntries, RefuseWithTheirMessageOrReportTheNumber)
{
    const EntryCase& entry = GetParam();
    const EntryOutcome outcome = entry.run();
    EXPECT_EQ(outcome.error, entry.error);
    // A refused text keeps the dialog open and changes nothing.
    EXPECT_EQ(outcome.stillOpen, !entry.error.isEmpty());
    EXPECT_EQ(outcome.reports, entry.reports);
    EXPECT_EQ(outcome.rowAfter, entry.rowAfter);
}

INSTANTIATE_TEST_SUITE_P(
    FivePanels, PanelEntries,
    ::testing::Values(
        EntryCase{"analog_min_equal_to_max",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogMeterValues(), "analog_min_value",
                                                            "100");
                  },
                  "Min value must be less than max value",
                  {},
                  "0.00"},
        EntryCase{"analog_empty_min",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogMeterValues(), "analog_min_value",
                                                            "");
                  },
                  "Min value must be a number",
                  {},
                  "0.00"},
        EntryCase{"analog_min_in_words",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogMeterValues(), "analog_min_value",
                                                            "-Infinity");
                  },
                  "Min value must be a number",
                  {},
                  "0.00"},
        EntryCase{"analog_max_with_comma",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogMeterValues(), "analog_max_value",
                                                            "12,5");
                  },
                  "",
                  {{"maxValue", "12.5"}},
                  "12.50"},
        EntryCase{"analog_max_equal_to_min",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogMeterValues(), "analog_max_value",
                                                            "0");
                  },
                  "Max value must be greater than min value",
                  {},
                  "100.00"},
        EntryCase{"analog_lower_above_disabled_upper",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogWith(true, false),
                                                            "analog_lower_limit_value", "150");
                  },
                  "",
                  {{"lowerLimit", "150"}},
                  "150"},
        EntryCase{"analog_lower_above_enabled_upper",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogWith(true, true),
                                                            "analog_lower_limit_value", "150");
                  },
                  "Lower limit must be less than upper limit",
                  {},
                  "0.0"},
        EntryCase{"analog_lower_equal_to_upper",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogWith(true, true),
                                                            "analog_lower_limit_value", "100");
                  },
                  "",
                  {{"lowerLimit", "100"}},
                  "100"},
        EntryCase{"analog_upper_below_enabled_lower",
                  [] {
                      return enterInto<AnalogMeterSettings>(analogWith(true, true, 50.0),
                                                            "analog_upper_limit_value", "40");
                  },
                  "Upper limit must be greater than lower limit",
                  {},
                  "100.0"},
        EntryCase{"bar_max_equal_to_min",
                  [] { return enterInto<BarSettings>(barValues(), "bar_max_value", "0"); },
                  "Max value must be greater than min value",
                  {},
                  "100.0"},
        EntryCase{"bar_min_with_comma",
                  [] { return enterInto<BarSettings>(barValues(), "bar_min_value", "12,25"); },
                  "",
                  {{"minValue", "12.25"}},
                  "12.25"},
        EntryCase{"bar_empty_upper",
                  [] {
                      return enterInto<BarSettings>(limitsOn(barValues(), false, true),
                                                    "bar_upper_limit_value", "");
                  },
                  "Upper limit must be a number",
                  {},
                  "100.0"},
        EntryCase{"digital_upper_below_enabled_lower",
                  [] {
                      return enterInto<DigitalMeterSettings>(
                          limitsOn(digitalMeterValues(), true, true), "digital_upper_limit_value",
                          "-5");
                  },
                  "Upper limit must be greater than lower limit",
                  {},
                  "100.0"},
        EntryCase{"digital_upper_below_disabled_lower",
                  [] {
                      return enterInto<DigitalMeterSettings>(
                          limitsOn(digitalMeterValues(), false, true), "digital_upper_limit_value",
                          "-5");
                  },
                  "",
                  {{"upperLimit", "-5"}},
                  "-5"},
        EntryCase{"digital_lower_not_a_number",
                  [] {
                      return enterInto<DigitalMeterSettings>(
                          limitsOn(digitalMeterValues(), true, false), "digital_lower_limit_value",
                          "1.000,5");
                  },
                  "Lower limit must be a number",
                  {},
                  "0.0"},
        EntryCase{"led_upper_with_comma",
                  [] {
                      return enterInto<LedSettings>(limitsOn(ledValues(), false, true),
                                                    "led_upper_limit_value", "7,5");
                  },
                  "",
                  {{"upperLimit", "7.5"}},
                  "7.5"},
        EntryCase{"led_lower_with_comma",
                  [] {
                      return enterInto<LedSettings>(limitsOn(ledValues(), true, true),
                                                    "led_lower_limit_value", "7,5");
                  },
                  "",
                  {{"lowerLimit", "7.5"}},
                  "7.5"},
        EntryCase{"led_lower_above_enabled_upper",
                  [] {
                      return enterInto<LedSettings>(limitsOn(ledValues(), true, true),
                                                    "led_lower_limit_value", "101");
                  },
                  "Lower limit must be less than upper limit",
                  {},
                  "0.0"},
        EntryCase{"button_empty_start_label",
                  [] { return enterInto<ButtonSettings>(buttonValues(), "button_on_label", ""); },
                  "",
                  {{"startTitle", ""}},
                  ""},
        EntryCase{"button_long_stop_label",
                  [] {
                      return enterInto<ButtonSettings>(buttonValues(), "button_off_label",
                                                       QString(300, 'x'));
                  },
                  "",
                  {{"stopTitle", QString(300, 'x')}},
                  QString(300, 'x')}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

template <typename Panel>
void raiseBothBoundsAbove100(typename Panel::ValuesType values, const QString& prefix)
{
    PanelPage<Panel> page(std::move(values));
    page.enter(prefix + "_min_value", "150");
    EXPECT_EQ(page.dialogs.error(), "Min value must be less than max value");
    page.dialogs.cancel();
    page.enter(prefix + "_max_value", "300");
    page.enter(prefix + "_min_value", "150");
    EXPECT_FALSE(page.dialogs.isOpen());
    EXPECT_EQ(page.reports, (std::vector<Report>{{"maxValue", "300"}, {"minValue", "150"}}));
    EXPECT_EQ(page.values.minValue, 150.0);
    EXPECT_EQ(page.values.maxValue, 300.0);
}

TEST(PanelBounds, RaisingBothAbove100TakesMaxFirst)
{
    raiseBothBoundsAbove100<AnalogMeterSettings>(analogMeterValues(), "analog");
    raiseBothBoundsAbove100<BarSettings>(barValues(), "bar");
}

TEST(PanelBounds, AnalogRowsFollowTheResolutionAndTheFieldsKeepTheirText)
{
    PanelPage<AnalogMeterSettings> page(analogMeterValues());
    EXPECT_EQ(page.rowValue("analog_max_value"), "100.00");
    page.enter("analog_max_value", "12,5");
    EXPECT_EQ(page.find<panels::NumberEntryRow>("analog_max_value")->field()->text(), "12.5");
    EXPECT_EQ(page.rowValue("analog_max_value"), "12.50");
    page.tap("analog_resolution");
    EXPECT_EQ(page.dialogs.marked(), "2");
    page.dialogs.choose("0");
    EXPECT_EQ(page.values.resolution, 0);
    EXPECT_EQ(page.rowValue("analog_resolution"), "0");
    EXPECT_EQ(page.rowValue("analog_max_value"), "13");
    EXPECT_EQ(page.rowValue("analog_min_value"), "0");
    // The next dialog opens on the field's own text.
    page.tap("analog_min_value");
    EXPECT_EQ(page.dialogs.textField()->text(), "0.00");
    EXPECT_EQ(page.dialogs.textField()->selectedText(), "0.00");
    page.dialogs.cancel();
    EXPECT_EQ(page.find<panels::NumberEntryRow>("analog_max_value")->field()->text(), "12.5");
}

// --- Bar decimals --------------------------------------------------------------------

struct DecimalsCase
{
    double minimum;
    double maximum;
    QString minText;
    QString maxText;
};

class BarDecimals : public ::testing::TestWithParam<DecimalsCase>
{};

TEST_P(BarDecimals, BothRowsTakeTheMostDigitsOfTheBoundsShortestTexts)
{
    const auto& [minimum, maximum, minText, maxText] = GetParam();
    BarSettingsValues values = barValues();
    values.minValue = minimum;
    values.maxValue = maximum;
    PanelPage<BarSettings> page(values);
    EXPECT_EQ(page.rowValue("bar_min_value"), minText);
    EXPECT_EQ(page.rowValue("bar_max_value"), maxText);
    // The fields open with the same texts.
    page.tap("bar_max_value");
    EXPECT_EQ(page.dialogs.textField()->text(), maxText);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, BarDecimals,
    ::testing::Values(DecimalsCase{0.0, 100.0, "0.0", "100.0"},
                      DecimalsCase{0.0, 0.75, "0.00", "0.75"},
                      // Not the seventeen digits of 0.3 − 0.1 = 0.19999999999999998.
                      DecimalsCase{0.1, 0.3, "0.1", "0.3"}, DecimalsCase{0.5, 2.25, "0.50", "2.25"},
                      DecimalsCase{-0.125, 10.0, "-0.125", "10.000"},
                      // An exponent gives no count: the values' shortest texts.
                      DecimalsCase{0.0, 1e22, "0.0", "1e+22"},
                      DecimalsCase{0.0, 1e-7, "0.0", "1e-7"}));

TEST(BarDecimalsAfterEntry, ANewMaximumChangesTheDecimalsOfBothRows)
{
    PanelPage<BarSettings> page(barValues());
    page.enter("bar_max_value", "100,25");
    EXPECT_EQ(page.rowValue("bar_min_value"), "0.00");
    EXPECT_EQ(page.rowValue("bar_max_value"), "100.25");
}

TEST(BarAxis, VerticalTurnsTheRowAtOnceAndReportsIt)
{
    BarSettingsValues values = barValues();
    values.axis = Qt::Horizontal;
    PanelPage<BarSettings> page(values);
    EXPECT_EQ(page.rowValue("bar_axis"), "HORIZONTAL");
    page.tap("bar_axis");
    EXPECT_EQ(page.dialogs.title()->text(), "BAR AXIS");
    EXPECT_EQ(page.dialogs.options(), QStringList({"HORIZONTAL", "VERTICAL"}));
    EXPECT_EQ(page.dialogs.marked(), "HORIZONTAL");
    page.dialogs.choose("VERTICAL");
    EXPECT_EQ(page.rowValue("bar_axis"), "VERTICAL");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"axis", "vertical"}}));
}

// --- Colour rows: cancel after moving ---------------------------------------------------

struct CancelCase
{
    const char* name;
    std::function<void()> run;
};

template <typename Panel>
void cancelAfterMoving(typename Panel::ValuesType values, const QString& key)
{
    PanelPage<Panel> page(std::move(values));
    auto* row = page.template find<panels::ColorRow>(key);
    ASSERT_NE(row, nullptr) << key.toStdString();
    const QColor before = row->shownColor();
    const typename Panel::ValuesType previewBefore = page.values;
    page.tap(key);
    ASSERT_NE(page.dialogs.colorPicker(), nullptr);
    EXPECT_EQ(page.dialogs.colorPicker()->color().rgba(), before.rgba());
    page.dialogs.colorPicker()->setColor(QColor(10, 200, 30));
    if (row->mode() == panels::ColorRowMode::live)
        EXPECT_EQ(row->shownColor(), QColor(10, 200, 30)) << "the circle follows the picker";
    else
        EXPECT_EQ(row->shownColor(), before) << "the circle shows the preview's colour";
    page.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_FALSE(page.dialogs.isOpen());
    EXPECT_EQ(row->shownColor(), before);
    EXPECT_TRUE(page.reports.empty()) << "the preview keeps its colour";

    // "Change" after a new move reports that colour.
    page.tap(key);
    page.dialogs.colorPicker()->setColor(QColor(200, 10, 30));
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    ASSERT_EQ(page.reports.size(), 1u);
    EXPECT_EQ(page.reports.back().value, QString::number(QColor(200, 10, 30).rgba(), 16));
    EXPECT_EQ(row->shownColor(), QColor(200, 10, 30));
}

class PanelColorCancel : public ::testing::TestWithParam<CancelCase>
{};

TEST_P(PanelColorCancel, LeavesCircleAndPreviewAsTheyWere)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfRow, PanelColorCancel,
    ::testing::Values(CancelCase{"analog_limit_colour",
                                 [] {
                                     cancelAfterMoving<AnalogMeterSettings>(
                                         analogWith(true, false), "analog_lower_limit_color");
                                 }},
                      CancelCase{"bar_colour",
                                 [] {
                                     cancelAfterMoving<BarSettings>(barValues(), "bar_color");
                                 }},
                      CancelCase{"digital_text_colour",
                                 [] {
                                     cancelAfterMoving<DigitalMeterSettings>(digitalMeterValues(),
                                                                             "digital_text_color");
                                 }},
                      CancelCase{"led_colour",
                                 [] {
                                     cancelAfterMoving<LedSettings>(ledValues(), "led_color");
                                 }},
                      CancelCase{"led_upper_limit_colour",
                                 [] {
                                     cancelAfterMoving<LedSettings>(
                                         limitsOn(ledValues(), false, true),
                                         "led_upper_limit_color");
                                 }},
                      CancelCase{"button_stop_colour",
                                 [] {
                                     cancelAfterMoving<ButtonSettings>(buttonValues(),
                                                                       "button_off_color");
                                 }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// --- COLORING ------------------------------------------------------------------------

TEST(PanelColoring, OpensWhenALimitIsEnabledAndCollapsingKeepsTheLimits)
{
    PanelPage<AnalogMeterSettings> closed(analogMeterValues());
    EXPECT_FALSE(closed.group("analog_coloring")->value());
    EXPECT_EQ(closed.group("analog_coloring")->iconLabel()->text(), "expand_more");

    AnalogMeterSettingsValues values = analogWith(true, false, 20.0);
    PanelPage<AnalogMeterSettings> page(values);
    auto* coloring = page.group("analog_coloring");
    ASSERT_TRUE(coloring->value());
    EXPECT_EQ(coloring->iconLabel()->text(), "expand_less");
    EXPECT_TRUE(page.find("analog_lower_limit_value")->isVisibleTo(&page.window));
    EXPECT_FALSE(page.find("analog_upper_limit_value")->isVisibleTo(&page.window));
    EXPECT_EQ(page.group("analog_enable_lower_limit")->iconLabel()->text(), "check_box");
    EXPECT_EQ(page.group("analog_enable_upper_limit")->iconLabel()->text(),
              "check_box_outline_blank");

    page.tap("analog_coloring");
    EXPECT_FALSE(coloring->value());
    EXPECT_FALSE(page.find("analog_enable_lower_limit")->isVisibleTo(&page.window));
    EXPECT_TRUE(page.reports.empty()) << "the section is the panel's own";
    EXPECT_TRUE(page.values.enableLowerLimit);
    page.tap("analog_coloring");
    EXPECT_EQ(page.rowValue("analog_lower_limit_value"), "20.0");

    // Disabling a limit hides its rows and keeps its value and colour.
    page.tap("analog_enable_lower_limit");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"enableLowerLimit", "false"}}));
    EXPECT_FALSE(page.find("analog_lower_limit_value")->isVisibleTo(&page.window));
    page.tap("analog_enable_lower_limit");
    EXPECT_EQ(page.rowValue("analog_lower_limit_value"), "20.0");
    EXPECT_EQ(page.find<panels::ColorRow>("analog_lower_limit_color")->shownColor(),
              QColor::fromRgba(values.lowerLimitColor));
}

TEST(PanelColoring, ACallbacksRebuildKeepsTheOpenSectionAndTheFieldTexts)
{
    PanelPage<DigitalMeterSettings> page(digitalMeterValues());
    page.tap("digital_coloring");
    page.tap("digital_enable_lower_limit");
    page.enter("digital_lower_limit_value", "7,50");
    page.tap("digital_resolution");
    page.dialogs.choose("3");
    EXPECT_EQ(page.reports,
              (std::vector<Report>{
                  {"enableLowerLimit", "true"}, {"lowerLimit", "7.5"}, {"resolution", "3"}}));
    EXPECT_TRUE(page.group("digital_coloring")->value());
    EXPECT_EQ(page.rowValue("digital_lower_limit_value"), "7.50");
    EXPECT_EQ(page.rowValue("digital_resolution"), "3");
}

// --- DISPLAY TYPE and DISPLAY WINDOW --------------------------------------------------

TEST(PanelDisplayWindowRow, IgnoresTapsWithActAndOpensWithTheWindowMarkedOtherwise)
{
    PanelPage<AnalogMeterSettings> page(analogMeterValues());
    auto* window = page.row("analog_display_window");
    EXPECT_TRUE(window->isInert());
    EXPECT_EQ(window->valueText(), "500 ms");
    page.tap("analog_display_window");
    EXPECT_FALSE(page.dialogs.isOpen());

    page.tap("analog_display_type");
    EXPECT_EQ(page.dialogs.title()->text(), "Display Type");
    EXPECT_EQ(page.dialogs.options(), QStringList({"ACT", "MIN", "MAX", "AVG", "RMS"}));
    EXPECT_EQ(page.dialogs.marked(), "ACT");
    page.dialogs.choose("RMS");
    EXPECT_EQ(page.rowValue("analog_display_type"), "RMS");
    EXPECT_FALSE(window->isInert());
    page.tap("analog_display_window");
    EXPECT_EQ(page.dialogs.options(), QStringList({"100", "200", "500", "700", "1000", "2000"}));
    EXPECT_EQ(page.dialogs.marked(), "500");
    page.dialogs.choose("1000");
    EXPECT_EQ(page.rowValue("analog_display_window"), "1000 ms");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"dataType", "rms"},
                                                 {"displayWindowInMicroseconds", "1000000"}}));
}

struct WindowCase
{
    std::int64_t microseconds;
    bool digital;
    QString shown;
    std::optional<QString> marked;
};

class PanelDisplayWindowMarks : public ::testing::TestWithParam<WindowCase>
{};

TEST_P(PanelDisplayWindowMarks, ShowWholeMillisecondsAndMarkOnlyAListedOne)
{
    const WindowCase& entry = GetParam();
    const std::int64_t microseconds = entry.microseconds;
    const bool digital = entry.digital;
    auto check = [&entry](auto& page, const QString& key) {
        const QString& shown = entry.shown;
        const std::optional<QString>& marked = entry.marked;
        const bool digital = entry.digital;
        EXPECT_EQ(page.rowValue(key), shown);
        page.tap(key);
        ASSERT_TRUE(page.dialogs.isOpen());
        EXPECT_EQ(page.dialogs.marked(), marked);
        EXPECT_EQ(page.dialogs.options().contains("5000"), digital);
        page.dialogs.cancel();
        EXPECT_TRUE(page.reports.empty());
    };
    if (digital) {
        DigitalMeterSettingsValues values = digitalMeterValues();
        values.dataType = common::DataType::avg;
        values.displayWindowInMicroseconds = microseconds;
        PanelPage<DigitalMeterSettings> page(values);
        check(page, "digital_display_window");
    } else {
        AnalogMeterSettingsValues values = analogMeterValues();
        values.dataType = common::DataType::max;
        values.displayWindowInMicroseconds = microseconds;
        PanelPage<AnalogMeterSettings> page(values);
        check(page, "analog_display_window");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PanelDisplayWindowMarks,
                         ::testing::Values(WindowCase{300000, false, "300 ms", std::nullopt},
                                           WindowCase{300000, true, "300 ms", std::nullopt},
                                           WindowCase{5000000, true, "5000 ms", "5000"},
                                           WindowCase{5000000, false, "5000 ms", std::nullopt},
                                           WindowCase{2000999, false, "2000 ms", "2000"}));

// --- LED ---------------------------------------------------------------------------------

// TIMEOUT IN MS has no key.
panels::OptionRow* timeoutRow(PanelPage<LedSettings>& page)
{
    for (auto* row : page.panel->findChildren<panels::OptionRow*>())
        if (row->objectName().isEmpty())
            return row;
    return nullptr;
}

struct LedCase
{
    gauges::AlertReset reset;
    bool sound;
    QString shown;
    QString note;
    bool timeoutRow;
    std::optional<QString> marked;
};

class LedRows : public ::testing::TestWithParam<LedCase>
{};

TEST_P(LedRows, FollowTheResetTypeAndTheSoundFlag)
{
    const LedCase& entry = GetParam();
    LedSettingsValues values = ledValues();
    values.resetType = entry.reset;
    values.enableSoundAlert = entry.sound;
    values.timeoutInMs = 2000;
    PanelPage<LedSettings> page(values);
    EXPECT_EQ(page.rowValue("led_reset_type"), entry.shown);
    EXPECT_EQ(page.row("led_reset_type")->note(), entry.note);
    auto* timeout = timeoutRow(page);
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->title(), "TIMEOUT IN MS");
    EXPECT_EQ(timeout->isVisibleTo(&page.window), entry.timeoutRow);
    EXPECT_EQ(timeout->valueText(), "2000 ms");
    auto* sound = page.group("led_enable_sound");
    EXPECT_EQ(sound->titleLabel()->text(), entry.sound ? "SOUND ALARM*" : "SOUND ALARM");
    EXPECT_EQ(sound->content()->isVisibleTo(&page.window), entry.sound);
    page.tap("led_reset_type");
    EXPECT_EQ(page.dialogs.options(), QStringList({"AUTO", "USER", "TIME"}));
    EXPECT_EQ(page.dialogs.marked(), entry.marked);
    page.dialogs.cancel();
    if (entry.timeoutRow) {
        QTest::mouseClick(timeout, Qt::LeftButton);
        Dialogs::settle();
        EXPECT_EQ(page.dialogs.options(), QStringList({"500", "1000", "2000", "5000", "10000"}));
        EXPECT_EQ(page.dialogs.marked(), std::nullopt) << "the timeout dialog marks nothing";
        page.dialogs.choose("5000");
        EXPECT_EQ(timeout->valueText(), "5000 ms");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResetTypes, LedRows,
    ::testing::Values(LedCase{gauges::AlertReset::automatic, false, "AUTO", "", false, "AUTO"},
                      LedCase{gauges::AlertReset::user, true, "USER",
                              "* User must click the LED to reset it.", false, "USER"},
                      LedCase{gauges::AlertReset::time, false, "TIME", "", true, "TIME"},
                      LedCase{gauges::AlertReset::none, true, "NONE", "", false, std::nullopt},
                      LedCase{gauges::AlertReset::undefined, false, "UNDEFINED", "", false,
                              std::nullopt}));

TEST(LedChoices, TimeAddsTheTimeoutRowUserItsNoteAndSoundItsAsterisk)
{
    PanelPage<LedSettings> page(ledValues());
    auto* timeout = timeoutRow(page);
    page.tap("led_reset_type");
    page.dialogs.choose("TIME");
    EXPECT_TRUE(timeout->isVisibleTo(&page.window));
    EXPECT_EQ(page.row("led_reset_type")->note(), "");
    page.tap("led_reset_type");
    page.dialogs.choose("USER");
    EXPECT_FALSE(timeout->isVisibleTo(&page.window));
    EXPECT_EQ(page.row("led_reset_type")->note(), "* User must click the LED to reset it.");
    page.tap("led_reset_type");
    page.dialogs.choose("AUTO");
    EXPECT_EQ(page.row("led_reset_type")->note(), "");

    page.tap("led_enable_sound");
    EXPECT_EQ(page.group("led_enable_sound")->titleLabel()->text(), "SOUND ALARM*");
    const auto notes = page.group("led_enable_sound")->content()->findChildren<QLabel*>();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0]->text(), "* Disabled in preview. If the widget is used in");
    EXPECT_EQ(notes[1]->text(), "QuorvaneM, the sound will be enabled.");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"resetType", "AlertReset.time"},
                                                 {"resetType", "AlertReset.user"},
                                                 {"resetType", "AlertReset.auto"},
                                                 {"enableSoundAlert", "true"}}));
}

TEST(PanelOptionDialogs, EveryOneOfTheMetersAndTheLedPaintsItsLabelsWhole)
{
    // A meter on AVG: its display window takes taps too.
    auto analog = analogMeterValues();
    analog.dataType = common::DataType::avg;
    PanelPage<AnalogMeterSettings> analogPage(analog);
    EXPECT_EQ(expectOptionLabelsWhole(analogPage, "analog_meter_panel_options"), 3);
    auto digital = digitalMeterValues();
    digital.dataType = common::DataType::avg;
    PanelPage<DigitalMeterSettings> digitalPage(digital);
    EXPECT_EQ(expectOptionLabelsWhole(digitalPage, "digital_meter_panel_options"), 3);
    PanelPage<BarSettings> barPage(barValues());
    EXPECT_EQ(expectOptionLabelsWhole(barPage, "bar_panel_options"), 1);
    auto led = ledValues();
    led.resetType = gauges::AlertReset::time;
    PanelPage<LedSettings> ledPage(led);
    EXPECT_EQ(expectOptionLabelsWhole(ledPage, "led_panel_options"), 2);
}

// --- Button ------------------------------------------------------------------------------

TEST(ButtonLabels, TakeAnyTextOnThePlainKeyboardAndShowItAfterTheRebuild)
{
    PanelPage<ButtonSettings> page(buttonValues());
    EXPECT_EQ(page.rowValue("button_on_label"), "START");
    page.tap("button_on_label");
    EXPECT_EQ(page.dialogs.title()->text(), "START LABEL");
    EXPECT_EQ(page.dialogs.textField()->selectedText(), "START");
    EXPECT_EQ(page.dialogs.textField()->inputMethodHints(), Qt::ImhNone);
    EXPECT_EQ(page.dialogs.textField()->maxLength(), 32767) << "no length limit";
    page.dialogs.type("Go, go!");
    page.dialogs.cancel();
    EXPECT_EQ(page.rowValue("button_on_label"), "START");
    EXPECT_TRUE(page.reports.empty());
    page.enter("button_on_label", "Go, go!");
    EXPECT_EQ(page.rowValue("button_on_label"), "Go, go!");
    EXPECT_EQ(page.rowValue("button_off_label"), "STOP");
}

// --- Dialogs through the panels ----------------------------------------------------------

class PanelDialogPlacement : public ::testing::TestWithParam<std::pair<int, bool>>
{};

TEST_P(PanelDialogPlacement, NumberEntriesSitAtTheTopOnlyFrom600)
{
    const auto [width, atTop] = GetParam();
    PanelPage<AnalogMeterSettings> page(analogMeterValues(), {width, 900});
    page.tap("analog_max_value");
    const QRect card = page.dialogs.cardRect();
    EXPECT_NEAR(card.center().x(), width / 2, 1);
    if (atTop)
        EXPECT_EQ(card.top(), 80);
    else
        EXPECT_NEAR(card.center().y(), 450, 1);
    EXPECT_TRUE(page.dialogs.textField()->hasFocus());
    EXPECT_EQ(page.dialogs.textField()->selectedText(), "100.00");
    page.dialogs.tapOutside();
    EXPECT_FALSE(page.dialogs.isOpen());
    EXPECT_TRUE(page.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(ShorterSides, PanelDialogPlacement,
                         ::testing::Values(std::pair{599, false}, std::pair{600, true}));

TEST(PanelMakers, TheFiveKindsGetTheirPanels)
{
    SettingsPanelMakers makers;
    addMeterSettingsPanels(makers);
    QWidget parent;
    const std::vector<std::pair<PanelValues, const char*>> cases{
        {analogMeterValues(), "AnalogMeterSettings"},
        {barValues(), "BarSettings"},
        {digitalMeterValues(), "DigitalMeterSettings"},
        {ledValues(), "LedSettings"},
        {buttonValues(), "ButtonSettings"}};
    for (const auto& [values, name] : cases) {
        SettingsPanel* panel = makers.make(values, {}, &parent);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(panel->objectName(), name);
    }
    EXPECT_EQ(makers.make(RecorderSettingsValues{}, {}, &parent), nullptr);
}

} // namespace
