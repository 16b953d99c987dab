// The recorder panel: its rules over tables of cases, then the panel through
// its rows and dialogs on a stand that answers each report as the page does.

#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "spectrum_recorder_stand.h"

#include <limits>

namespace {

using namespace spectrum_tests;
namespace recorder_rules = widget_settings::recorder_settings;

// Checks the recorder settings at two levels. The first three tests feed tables of limits and
// texts straight into the rule functions, where a problem rule answers with a message or with
// std::nullopt for an accepted entry. The later tests build a RecorderStand, tap rows and fill in
// dialogs, then compare the text shown, the axis record being edited and the ordered list of
// reports. Refused and cancelled entries leave nothing in that list, so its exact length matters
// as much as its contents. Limit rows carry the same names in different sections, which is why
// lookups are often confined to one widget.
struct DecimalsCase
{
    // The first value is the minimum, the second the maximum. Both texts of a row are made from
    // the same pair, because the automatic number of decimals depends on the distance between
    // them.
    recorder_rules::Limits limits;
    bool autoResolution;
    // Counts when autoResolution is false: the automatic rows carry 2 here and still expect one,
    // two, three or five decimals.
    std::int64_t resolution;
    const char* maximum;
    const char* minimum;
};

TEST(RecorderSettingsRules, LimitTextsFollowTheSpanOrTheResolution)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last row pins the rounding of halves: without decimals 2.5 becomes 3 and -2.5 becomes
    // -3, away from zero, where rounding half to even would give 2 and -2.
    const std::vector<DecimalsCase> cases{
        {{0, 10}, true, 2, "10.0", "0.0"},
        {{0, 1}, true, 2, "1.0", "0.0"},
        {{0, 0.5}, true, 2, "0.50", "0.00"},
        {{0, 0.05}, true, 2, "0.050", "0.000"},
        {{5, 5}, true, 2, "5.00000e+0", "5.00000e+0"},
        {{1, 1 + 1e-11}, true, 2, "1.00000e+0", "1.00000e+0"},
        {{nan, 3}, true, 2, "3.0", "NaN"},
        {{0, 10}, false, 3, "10.000", "0.000"},
        {{-2.5, 2.5}, false, 0, "3", "-3"},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(recorder_rules::limitText(one.limits.second, one.limits, one.autoResolution,
                                            one.resolution),
                  one.maximum)
            << one.limits.first << "," << one.limits.second;
        EXPECT_EQ(recorder_rules::limitText(one.limits.first, one.limits, one.autoResolution,
                                            one.resolution),
                  one.minimum)
            << one.limits.first << "," << one.limits.second;
    }
    // A span that is an exact power of ten sits on the edge of a step: 0.1 has its first digit in
    // place one and takes two decimals, while 0.0999 starts in place two and takes three. By the
    // same count 1e-10 takes 10 + 1 = 11.
    EXPECT_EQ(recorder_rules::limitDecimals({0, 0.1}), 2);
    EXPECT_EQ(recorder_rules::limitDecimals({0, 0.0999}), 3);
    EXPECT_EQ(recorder_rules::limitDecimals({0, 1e-10}), 11);
}

struct WindowCase
{
    QString text;
    std::optional<QString> problem;
    // Set on the accepted rows. The loop converts a text when this holds a value, so a refused
    // text is not handed to displayWindowMicroseconds.
    std::optional<std::int64_t> microseconds;
};

// A check on the parsed number alone would let two rows through: as doubles, 60.0000000000000001
// is exactly 60 and 0.49999999999999999 is exactly 0.5. Both must be refused, so the digits of the
// text have to be looked at as well.
TEST(RecorderSettingsRules, TheDisplayedWindowIsJudgedOnItsTextToo)
{
    const QString range = "Window size must be greater than 0.5s and less than 60s";
    // The bounds 0.5 and 60 are themselves accepted, and comma and point both serve as the decimal
    // sign. Fractions of a microsecond do not survive: 2.0000004 s is 2000000.4 µs and gives
    // 2000000.
    const std::vector<WindowCase> cases{
        {"0,5", std::nullopt, 500000},
        {"0.5", std::nullopt, 500000},
        {"60", std::nullopt, 60000000},
        {"60.0", std::nullopt, 60000000},
        {"10.1", std::nullopt, 10100000},
        {"2.0000004", std::nullopt, 2000000},
        {"0.4", range, std::nullopt},
        {"61", range, std::nullopt},
        {"60.0000000000000001", range, std::nullopt},
        {"0.49999999999999999", range, std::nullopt},
        {"-1", range, std::nullopt},
        {"", "Please enter a value!", std::nullopt},
        {"half", "Display window must be a number", std::nullopt},
        {"1.5.0", "Display window must be a number", std::nullopt},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(recorder_rules::displayWindowProblem(one.text), one.problem)
            << one.text.toStdString();
        if (one.microseconds)
            EXPECT_EQ(recorder_rules::displayWindowMicroseconds(one.text), one.microseconds)
                << one.text.toStdString();
    }
}

struct TextCase
{
    // Picks the rule function inside run; the names ending in Confirm stand for the second check,
    // which has its own wording.
    const char* entry;
    QString text;
    std::optional<QString> problem;
};

TEST(RecorderSettingsRules, EntryMessagesAsTabled)
{
    // The axis limits are (0, 10).
    const auto run = [](const TextCase& one) -> std::optional<QString> {
        // Made a std::string so that the comparisons below look at the characters; == between two
        // const char* would compare addresses.
        const std::string entry = one.entry;
        // Each axis rule receives the opposite limit: a new minimum is held against the maximum
        // 10, a new maximum against the minimum 0.
        if (entry == "yMin")
            return recorder_rules::yMinProblem(one.text, 10);
        if (entry == "yMax")
            return recorder_rules::yMaxProblem(one.text, 0);
        if (entry == "yMinConfirm")
            return recorder_rules::yMinConfirmProblem(one.text, 10);
        if (entry == "yMaxConfirm")
            return recorder_rules::yMaxConfirmProblem(one.text, 0);
        if (entry == "resolution")
            return recorder_rules::resolutionProblem(one.text);
        // Whatever name was not matched above ends up here, so a new entry name needs its own
        // branch before this line.
        return recorder_rules::resolutionConfirmProblem(one.text);
    };
    // Messages are compared character by character, so capitals and the closing exclamation mark
    // are part of the expectation and tell the two checks apart. An equal limit is refused on both
    // sides: 10 as the minimum under a maximum of 10, 0 as the maximum over a minimum of 0.
    const std::vector<TextCase> cases{
        {"yMin", "", "Please enter a value!"},
        {"yMin", "low", "Y min must be a number"},
        {"yMin", "10", "Y min must be less then Y max!"},
        {"yMin", "9,5", std::nullopt},
        {"yMax", "", "Please enter a value!"},
        {"yMax", "high", "Y max must be a number"},
        {"yMax", "0", "Y max must be more then Y min"},
        {"yMax", "0,5", std::nullopt},
        {"yMinConfirm", "low", "Y min must be a number!"},
        {"yMinConfirm", "10", "Y min must be less then Y max!"},
        {"yMaxConfirm", "high", "Y max must be a number!"},
        {"yMaxConfirm", "0", "Y max must be more then Y min!"},
        {"resolution", "", "Please enter a value!"},
        {"resolution", "1.5", "resolution must be an integer number"},
        {"resolution", "-1", "resolution must be a positive number"},
        {"resolution", "16", "resolution must be 15 or less"},
        {"resolution", "0", std::nullopt},
        {"resolution", "15", std::nullopt},
        {"resolutionConfirm", "x", "resolution must be a number!"},
        {"resolutionConfirm", "-3", "Resolution must be positive!"},
        {"resolutionConfirm", "3", std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(run(one), one.problem) << one.entry << " " << one.text.toStdString();
}

using RecorderStand = Stand<RecorderSettings>;

// The section of signal B, opened.
GroupingWidget* openSection(RecorderStand& stand, const std::string& id)
{
    if (!stand.group("recorder_signal_options")->value())
        stand.tap("recorder_signal_options");
    auto* section = stand.panel->signalSection(id);
    // The function returns a value, which rules out ASSERT_NE here; the failure is recorded and
    // the null check below keeps the helper from dereferencing it.
    EXPECT_NE(section, nullptr);
    if (section && !section->value())
        stand.tap(QString::fromStdString(id) + "_options");
    return section;
}

TEST(RecorderSettingsPanel, TopRowsShowTheValues)
{
    RecorderStand stand(recorderStandValues());
    EXPECT_FALSE(stand.group("single_y_axis")->value());
    EXPECT_EQ(stand.rowValue("recorder_global_line_thickness"), "1");
    EXPECT_EQ(stand.rowValue("recorder_display_window"), "10.0");
    EXPECT_EQ(stand.panel->displayWindowField()->text(), "10.0");
    // The field is still empty because manual resolution is off; it gets a text once that group is
    // in use.
    EXPECT_EQ(stand.panel->resolutionField()->text(), "");
    EXPECT_FALSE(stand.group("manual_resolution")->value());
    EXPECT_FALSE(stand.group("recorder_signal_options")->value());
    EXPECT_EQ(stand.group("recorder_signal_options")->iconLabel()->text(),
              GroupingWidget::chevronIcons().whenClear);
    // The sections in the map's order, titled with the axis names.
    auto* a = stand.panel->signalSection(kSignalA);
    auto* b = stand.panel->signalSection(kSignalB);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->objectName(), QString::fromStdString(kSignalA) + "_options");
    EXPECT_EQ(a->titleLabel()->text(), "QV-1001 AI0 OPTIONS");
    EXPECT_EQ(b->titleLabel()->text(), "QV-1001 AI1 OPTIONS");
    stand.tap("recorder_signal_options");
    // Both origins are mapped into the window, so the two heights can be compared whatever widgets
    // lie in between.
    EXPECT_LT(a->mapTo(&stand.window, QPoint()).y(), b->mapTo(&stand.window, QPoint()).y());
}

// The panel holds one open signal id, so opening B closes A without a tap on A, and tapping the
// open section again leaves the id empty.
TEST(RecorderSettingsPanel, OneSignalSectionOpensAtATime)
{
    RecorderStand stand(recorderStandValues());
    auto* a = openSection(stand, kSignalA);
    EXPECT_EQ(stand.panel->openSignal(), kSignalA);
    auto* b = openSection(stand, kSignalB);
    EXPECT_FALSE(a->value());
    EXPECT_TRUE(b->value());
    stand.tap(QString::fromStdString(kSignalB) + "_options");
    EXPECT_FALSE(b->value());
    EXPECT_TRUE(stand.panel->openSignal().empty());
    // Opening and closing sections is the panel's own state and must not reach the page as a
    // change of settings.
    EXPECT_TRUE(stand.reports.empty());

    // None stays open once the signal is gone.
    openSection(stand, kSignalB);
    // Removing the open signal has to clear the open id as well. Otherwise the section would
    // spring open by itself when a signal with the same id comes back, which the second rebuild
    // checks.
    stand.values.yAxisProperties.erase(kSignalB);
    stand.rebuild();
    EXPECT_TRUE(stand.panel->openSignal().empty());
    EXPECT_EQ(stand.panel->signalSection(kSignalB), nullptr);
    stand.values.yAxisProperties.insert(
        {kSignalB, instruments::YAxisProperties::empty(0xFF00FF00, 1, "B")});
    stand.rebuild();
    // Looked up anew, since the section b pointed to was dropped by the rebuild before.
    ASSERT_NE(stand.panel->signalSection(kSignalB), nullptr);
    EXPECT_FALSE(stand.panel->signalSection(kSignalB)->value());
}

// With a single axis, limits and number formatting move to the shared rows at the top, while line
// thickness and colour stay with the signal.
TEST(RecorderSettingsPanel, SingleYAxisHidesThePerSignalLimitsAndFormatting)
{
    RecorderStand stand(recorderStandValues());
    auto* b = openSection(stand, kSignalB);
    const QString key = "recorder_" + QString::fromStdString(kSignalB);
    EXPECT_TRUE(stand.shows(key + "_limits", b));
    EXPECT_TRUE(stand.shows(key + "_y_axis_type", b));
    // B is manual: its section shows its limits.
    EXPECT_EQ(stand.rowValue("recorder_y_max", stand.find(key + "_limits")), "3.0");
    EXPECT_EQ(stand.rowValue("recorder_y_min", stand.find(key + "_limits")), "-2.0");
    stand.tap("single_y_axis");
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"singleYAxis", "true"}}));
    EXPECT_TRUE(stand.group("single_y_axis")->value());
    EXPECT_FALSE(stand.shows(key + "_limits", b));
    EXPECT_FALSE(stand.shows(key + "_y_axis_type", b));
    EXPECT_TRUE(stand.shows(key + "_line_thickness", b));
    EXPECT_TRUE(stand.shows(key + "_color", b));
    EXPECT_TRUE(stand.shows("recorder_y_axis_limits"));
    EXPECT_TRUE(stand.shows("recorder_y_axis_type"));
}

TEST(RecorderSettingsPanel, TheSingleAxisChangesInPlaceBeforeItReports)
{
    auto values = recorderStandValues();
    values.singleYAxis = true;
    RecorderStand stand(values);
    // Taken before the first edit. Should an edit swap in a new axis object instead of changing
    // this one, the checks through this pointer would still see the old values.
    const auto single = stand.values.singleYAxisProperties;
    // Tapping the limits group turns autoscale off, which makes the minimum and maximum rows
    // available for the entries that follow.
    stand.tap("recorder_y_axis_limits");
    EXPECT_FALSE(single->autoscale);
    auto* limits = stand.find("recorder_y_axis_limits");
    EXPECT_EQ(stand.rowValue("recorder_y_max", limits), "10.0");
    stand.enter("recorder_y_max", "20,5", limits);
    // The maximum has just become 20.5, so an equal minimum is refused. Against the former maximum
    // of 10 the message would be the same, but the accepted pair below shows that the new one was
    // stored.
    stand.enter("recorder_y_min", "20.5", limits);
    EXPECT_EQ(stand.dialogs.error(), "Y min must be less then Y max!");
    stand.dialogs.type("-1");
    stand.dialogs.confirm();
    stand.tap("recorder_y_axis_type");
    EXPECT_EQ(stand.dialogs.title()->text(), "Y AXIS DISPLAY TYPE");
    EXPECT_EQ(stand.dialogs.marked(), "FULL");
    stand.dialogs.choose("BASELINE");
    EXPECT_EQ(single->yAxisTextDisplay, instruments::YAxisTextDisplay::baseline);
    EXPECT_EQ(stand.rowValue("recorder_y_axis_type"), "BASELINE");
    EXPECT_EQ(single->limits, (recorder_rules::Limits{-1, 20.5}));
    // Four reports for five inputs: the refused 20.5 is missing. The text display is reported
    // under singleYAxis, the autoscale and the limits under YAxis.
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"autoscale", "YAxis:false"},
                                                  {"upperLimit", "YAxis:20.5"},
                                                  {"lowerLimit", "YAxis:-1"},
                                                  {"axisTextDisplay", "singleYAxis:baseline"}}));
    EXPECT_EQ(stand.panel->yMaxField()->text(), "20.5");
}

// A refused entry leaves its dialog open, so the next text is typed into the same one; the axis
// and the reports change only with the final accepted entry.
TEST(RecorderSettingsPanel, LimitEntriesThroughBothStages)
{
    RecorderStand stand(recorderStandValues());
    openSection(stand, kSignalB);
    auto* limits = stand.find("recorder_" + QString::fromStdString(kSignalB) + "_limits");
    // The field opens with the value as shown.
    stand.tap("recorder_y_min", limits);
    EXPECT_EQ(stand.dialogs.textField()->text(), "-2.0");
    // Equal to B's maximum of 3, the smallest value that must be refused.
    stand.dialogs.type("3");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "Y min must be less then Y max!");
    stand.dialogs.type("");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.dialogs.error(), "Please enter a value!");
    stand.dialogs.cancel();
    stand.enter("recorder_y_max", "-2", limits);
    // Without the exclamation mark this is the wording of yMaxProblem, not of yMaxConfirmProblem,
    // so the first check is the one that stopped the entry.
    EXPECT_EQ(stand.dialogs.error(), "Y max must be more then Y min");
    stand.dialogs.type("2,5");
    stand.dialogs.confirm();
    const auto b = stand.values.yAxisProperties.at(kSignalB);
    EXPECT_EQ(b->limits, (recorder_rules::Limits{-2, 2.5}));
    EXPECT_EQ(stand.reports,
              (std::vector<Report>{{"upperLimit", QString::fromStdString(kSignalB) + ":2.5"}}));
    EXPECT_EQ(stand.panel->yMaxField()->text(), "2.5");
    // The shared field is refilled by the next opening, here of A's section.
    openSection(stand, kSignalA);
    // A is on autoscale, so its limits group is tapped first to get at the maximum row.
    stand.tap("recorder_" + QString::fromStdString(kSignalA) + "_limits");
    stand.tap("recorder_y_max",
              stand.find("recorder_" + QString::fromStdString(kSignalA) + "_limits"));
    // The expected text is A's own maximum, not the 2.5 left behind by the entry for B.
    EXPECT_EQ(stand.dialogs.textField()->text(), "5.0");
}

TEST(RecorderSettingsPanel, ThicknessFormattingAndColourOfOneSignal)
{
    RecorderStand stand(recorderStandValues());
    auto* b = openSection(stand, kSignalB);
    const QString key = "recorder_" + QString::fromStdString(kSignalB);
    // Keeps hold of the axis record itself, so the edits are seen on the object and not just in
    // the row texts.
    const auto axis = stand.values.yAxisProperties.at(kSignalB);
    stand.tap(key + "_line_thickness", b);
    EXPECT_EQ(stand.dialogs.marked(), "1");
    stand.dialogs.choose("4");
    EXPECT_EQ(axis->lineThickness, 4);
    EXPECT_EQ(stand.rowValue(key + "_line_thickness", b), "4");
    stand.tap(key + "_y_axis_type", b);
    EXPECT_EQ(stand.dialogs.title()->text(), "Y AXIS NUMBER FORMATTING");
    stand.dialogs.choose("BASELINE");
    EXPECT_EQ(axis->yAxisTextDisplay, instruments::YAxisTextDisplay::baseline);
    // Shown without a rebuild from the page.
    EXPECT_EQ(stand.rowValue(key + "_y_axis_type", b), "BASELINE");

    stand.tap(key + "_color", b);
    ASSERT_NE(stand.dialogs.colorPicker(), nullptr);
    // A colour picked in the open dialog is applied at once: the axis and the circle in the row
    // turn blue before anything is confirmed.
    stand.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    Dialogs::settle();
    EXPECT_EQ(axis->color, QColor(0, 0, 255).rgba());
    EXPECT_EQ(
        stand.find<panels::ColorCircle>("SettingsColorCircle", stand.row(key + "_color"))->color(),
        QColor(0, 0, 255));
    // Cancelling has to undo that live change and put back the colour the axis had when the dialog
    // opened.
    stand.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(axis->color, 0xFF74FB9Bu);
    stand.tap(key + "_color", b);
    stand.dialogs.colorPicker()->setColor(QColor(255, 0, 0));
    stand.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(axis->color, QColor(255, 0, 0).rgba());
    const QString id = QString::fromStdString(kSignalB);
    // A single axisColor entry: neither the live blue nor its cancellation is reported, just the
    // confirmed red, written as alpha, red, green, blue in hex.
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"lineThickness", id + ":4"},
                                                  {"axisTextDisplay", id + ":baseline"},
                                                  {"axisColor", id + ":ffff0000"}}));
}

TEST(RecorderSettingsPanel, TheTopLineThicknessSetsEverySignals)
{
    auto values = recorderStandValues();
    // The fraction tells cutting from rounding: 2.7 must show and be marked as 2, where rounding
    // would give 3.
    values.lineThickness = 2.7;
    RecorderStand stand(values);
    EXPECT_EQ(stand.rowValue("recorder_global_line_thickness"), "2");
    stand.tap("recorder_global_line_thickness");
    EXPECT_EQ(stand.dialogs.marked(), "2");
    stand.dialogs.choose("3");
    // One report under the id global covers the change, although the loop below finds the
    // thickness on every signal's axis.
    EXPECT_EQ(stand.reports, (std::vector<Report>{{"lineThickness", "global:3"}}));
    for (const auto& [id, axis] : stand.values.yAxisProperties)
        EXPECT_EQ(axis->lineThickness, 3) << id;
    auto* a = openSection(stand, kSignalA);
    EXPECT_EQ(stand.rowValue("recorder_" + QString::fromStdString(kSignalA) + "_line_thickness", a),
              "3");
}

TEST(RecorderSettingsPanel, WindowAndResolutionEntries)
{
    RecorderStand stand(recorderStandValues());
    stand.enter("recorder_display_window", "0,4");
    EXPECT_EQ(stand.dialogs.error(), "Window size must be greater than 0.5s and less than 60s");
    stand.dialogs.type("0,5");
    stand.dialogs.confirm();
    // 0.5 s times 1000000; the comma typed is shown as a point afterwards.
    EXPECT_EQ(stand.values.displayWindowInMicroseconds, 500000);
    EXPECT_EQ(stand.panel->displayWindowField()->text(), "0.5");
    EXPECT_EQ(stand.rowValue("recorder_display_window"), "0.5");

    // Manual resolution: the limits show with its decimals.
    stand.tap("manual_resolution");
    EXPECT_TRUE(stand.group("manual_resolution")->value());
    EXPECT_EQ(stand.rowValue("manual_resolution_input"), "2");
    stand.enter("manual_resolution_input", "16");
    EXPECT_EQ(stand.dialogs.error(), "resolution must be 15 or less");
    stand.dialogs.type("0");
    stand.dialogs.confirm();
    EXPECT_EQ(stand.panel->resolutionField()->text(), "0");
    EXPECT_EQ(stand.reports,
              (std::vector<Report>{
                  {"displayWindow", "500000"}, {"autoResolution", "false"}, {"resolution", "0"}}));
    auto* b = openSection(stand, kSignalB);
    // With zero decimals the limits lose their fraction: 3.0 and -2.0 are now shown as 3 and -2.
    EXPECT_EQ(stand.rowValue("recorder_y_max", b), "3");
    EXPECT_EQ(stand.rowValue("recorder_y_min", b), "-2");
    // The field keeps the text last confirmed.
    stand.tap("manual_resolution_input");
    EXPECT_EQ(stand.dialogs.textField()->text(), "0");
    // Two characters are enough for the largest accepted value, 15. Since 16 to 99 also fit, the
    // length does not replace the range rule.
    EXPECT_EQ(stand.dialogs.textField()->maxLength(), 2);
}

} // namespace
