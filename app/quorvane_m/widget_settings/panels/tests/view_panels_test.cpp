// The 2-D recorder, vector scope, map and image panels over the page's
// stand-in: their rows, entries and what each change hands the page.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "view_panels_harness.h"

#include <QTemporaryDir>
#include <limits>

namespace {

using namespace view_panel_tests;
using Axis = Recorder2DSettings::Axis;
using End = Recorder2DSettings::End;

constexpr double kInf = std::numeric_limits<double>::infinity();

// --- the 2-D recorder --------------------------------------------------------------

Recorder2DSettingsValues twoDValues()
{
    Recorder2DSettingsValues values;
    values.lineColor = 0xFFFFFFFF;
    values.xRange = {0.0, 10.0};
    values.yRange = {-1.0, 1.0};
    values.xAutoscale = false;
    values.yAutoscale = false;
    return values;
}

struct LimitCase
{
    const char* name;
    QString key;
    QString text;
    ValueRange xRange;
    QString error;
    std::vector<Report> reports;
};

void PrintTo(const LimitCase& entry, std::ostream* out)
{
    *out << entry.name;
}

class TwoDLimits : public ::testing::TestWithParam<LimitCase>
{};

TEST_P(TwoDLimits, PassOnlyFiniteNumbersInOrder)
{
    const LimitCase& entry = GetParam();
    auto values = twoDValues();
    values.xRange = entry.xRange;
    ViewPanelPage<Recorder2DSettings> page(values);
    page.tap(entry.key);
    ASSERT_NE(page.dialogs.textField(), nullptr);
    page.dialogs.type(entry.text);
    page.dialogs.confirm();
    EXPECT_EQ(page.dialogs.error(), entry.error);
    EXPECT_EQ(page.dialogs.isOpen(), !entry.error.isEmpty());
    EXPECT_EQ(page.reports, entry.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TwoDLimits,
    ::testing::Values(
        LimitCase{"comma", "recorder2d_x_min", "1,5", {0, 10}, "", {{"xRange", "(1.5, 10)"}}},
        LimitCase{
            "max_comma", "recorder2d_x_max", "12,25", {0, 10}, "", {{"xRange", "(0, 12.25)"}}},
        LimitCase{"nan", "recorder2d_x_min", "NaN", {0, 10}, "X min must be a number!", {}},
        LimitCase{
            "infinity", "recorder2d_x_max", "Infinity", {0, 10}, "X max must be a number!", {}},
        LimitCase{"words", "recorder2d_x_min", "abc", {0, 10}, "X min must be a number!", {}},
        LimitCase{
            "min_equal", "recorder2d_x_min", "10", {0, 10}, "X min must be less than X max!", {}},
        LimitCase{
            "max_equal", "recorder2d_x_max", "0", {0, 10}, "X max must be more than X min!", {}},
        // An unmeasured axis takes either limit; the other end stays unset.
        LimitCase{"unmeasured_min",
                  "recorder2d_x_min",
                  "-5",
                  {kInf, -kInf},
                  "",
                  {{"xRange", "(-5, -inf)"}}},
        LimitCase{"unmeasured_max",
                  "recorder2d_x_max",
                  "1e9",
                  {kInf, -kInf},
                  "",
                  {{"xRange", "(inf, 1000000000)"}}},
        LimitCase{"half_set_max",
                  "recorder2d_x_max",
                  "3",
                  {5, -kInf},
                  "X max must be more than X min!",
                  {}},
        LimitCase{"half_set_ok", "recorder2d_x_max", "7", {5, -kInf}, "", {{"xRange", "(5, 7)"}}},
        LimitCase{"unmeasured_nan",
                  "recorder2d_x_min",
                  "NaN",
                  {kInf, -kInf},
                  "X min must be a number!",
                  {}},
        LimitCase{
            "y_min_order", "recorder2d_y_min", "1", {0, 10}, "Y min must be less than Y max!", {}},
        LimitCase{"y_max_nan", "recorder2d_y_max", "nan", {0, 10}, "Y max must be a number!", {}},
        LimitCase{"y_max_ok", "recorder2d_y_max", "2", {0, 10}, "", {{"yRange", "(-1, 2)"}}}));

TEST(TwoDPanel, LimitsShowTwoDecimalsOrADash)
{
    EXPECT_EQ(Recorder2DSettings::formatLimit(1.5), "1.50");
    EXPECT_EQ(Recorder2DSettings::formatLimit(-0.004), "-0.00");
    EXPECT_EQ(Recorder2DSettings::formatLimit(kInf), "-");
    EXPECT_EQ(Recorder2DSettings::formatLimit(-kInf), "-");
    EXPECT_EQ(Recorder2DSettings::formatLimit(std::nan("")), "-");

    auto values = twoDValues();
    values.xRange = instruments::spectrum::kUnsetRange;
    ViewPanelPage<Recorder2DSettings> page(values);
    EXPECT_EQ(page.rowValue("recorder2d_x_max"), "-");
    EXPECT_EQ(page.rowValue("recorder2d_x_min"), "-");
    EXPECT_EQ(page.rowValue("recorder2d_y_max"), "1.00");
    // A dash opens an empty field; a number opens as shown.
    page.tap("recorder2d_x_min");
    EXPECT_EQ(page.dialogs.textField()->text(), "");
    page.dialogs.cancel();
    page.tap("recorder2d_y_min");
    EXPECT_EQ(page.dialogs.textField()->text(), "-1.00");
}

TEST(TwoDPanel, AutoscaleHidesTheLimitsAndTogglesThroughThePage)
{
    auto values = twoDValues();
    values.yAutoscale = true;
    ViewPanelPage<Recorder2DSettings> page(values);
    EXPECT_FALSE(page.shows("recorder2d_y_max"));
    EXPECT_FALSE(page.shows("recorder2d_y_min"));
    EXPECT_TRUE(page.shows("recorder2d_x_max"));
    EXPECT_TRUE(page.group("recorder2d_y_autoscale")->value());
    EXPECT_FALSE(page.group("recorder2d_x_autoscale")->value());
    page.tap("recorder2d_y_autoscale");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"yAutoscale", "false"}}));
    EXPECT_TRUE(page.shows("recorder2d_y_max"));
    EXPECT_EQ(page.rowValue("recorder2d_y_max"), "1.00") << "the last range";
    page.tap("recorder2d_x_autoscale");
    EXPECT_EQ(page.reports.back(), (Report{"xAutoscale", "true"}));
    EXPECT_FALSE(page.shows("recorder2d_x_min"));
}

TEST(TwoDPanel, TitlesShowADashWhenEmptyAndGoOutWhole)
{
    auto values = twoDValues();
    values.xAxisTitle = "Frequency";
    ViewPanelPage<Recorder2DSettings> page(values);
    EXPECT_EQ(page.rowValue("recorder2d_x_axis_title"), "Frequency");
    EXPECT_EQ(page.rowValue("recorder2d_y_axis_title"), "-");
    page.tap("recorder2d_x_axis_title");
    EXPECT_EQ(page.dialogs.textField()->text(), "Frequency");
    page.dialogs.type("");
    page.dialogs.confirm();
    EXPECT_EQ(page.reports, (std::vector<Report>{{"xAxisTitle", ""}}));
    EXPECT_EQ(page.rowValue("recorder2d_x_axis_title"), "-");
    page.enter("recorder2d_y_axis_title", QString(40, 'y'));
    EXPECT_EQ(page.values.yAxisTitle, std::string(30, 'y')) << "at most 30 characters";
    // The page hands over another title: the field follows it.
    page.values.yAxisTitle = "Amplitude";
    page.rebuild();
    EXPECT_EQ(page.panel->titleField(Axis::y)->text(), "Amplitude");
}

TEST(TwoDPanel, TheColourGoesOutOnlyWhenChanged)
{
    ViewPanelPage<Recorder2DSettings> page(twoDValues());
    page.tap("recorder2d_signal_color");
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_TRUE(page.reports.empty()) << "confirmed unchanged";
    page.tap("recorder2d_signal_color");
    page.dialogs.colorPicker()->setColor(QColor(255, 0, 0));
    EXPECT_EQ(page.find<panels::ColorRow>("recorder2d_signal_color")->shownColor().rgba(),
              0xFFFFFFFF)
        << "the circle shows the received colour";
    page.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_TRUE(page.reports.empty());
    page.tap("recorder2d_signal_color");
    page.dialogs.colorPicker()->setColor(QColor(255, 0, 0));
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(page.reports, (std::vector<Report>{{"lineColor", "ffff0000"}}));
    EXPECT_EQ(page.find<panels::ColorRow>("recorder2d_signal_color")->shownColor().rgba(),
              0xFFFF0000);
}

// --- the vector scope ----------------------------------------------------------

common::SignalInfo scopeSignal(const std::string& id, const std::string& displayName, int phase)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id.substr(id.rfind('/') + 1);
    info.unit = "V";
    info.tags = {"DisplayName:" + displayName};
    if (phase > 0)
        info.tags.push_back("Phase:" + std::to_string(phase));
    return info;
}

VectorScopeSettingsValues scopeValues(int phases, bool frequency, std::vector<std::string> ids)
{
    VectorScopeSettingsValues values;
    values.signalIds = std::move(ids);
    values.signalCatalogue = {
        scopeSignal("/d/U1", "U_H1_L1", 1), scopeSignal("/d/I1", "I_H1_L1", 1),
        scopeSignal("/d/phi1", "phi_L1", 1), scopeSignal("/d/U2", "U_H1_L2", 2),
        scopeSignal("/d/Unone", "U_H1_L9", 0)};
    values.voltageScale = 200;
    values.currentScale = 8;
    values.gridDivisions = 4;
    values.phaseCount = phases;
    values.showFrequencyInfo = frequency;
    return values;
}

TEST(ScopePanel, RoleLabelsFollowPhasesAndFrequency)
{
    EXPECT_EQ(VectorScopeSettings::roleLabels(1, false),
              (QStringList{"U (Voltage)", "I (Current)", "φ (Phase)"}));
    EXPECT_EQ(VectorScopeSettings::roleLabels(1, true),
              (QStringList{"U (Voltage)", "I (Current)", "φ (Phase)", "f (Frequency)"}));
    const QStringList three = VectorScopeSettings::roleLabels(3, false);
    EXPECT_EQ(three, (QStringList{"U1 (Voltage)", "I1 (Current)", "φ1 (Phase)", "U2 (Voltage)",
                                  "I2 (Current)", "φ2 (Phase)", "U3 (Voltage)", "I3 (Current)",
                                  "φ3 (Phase)", "φU2 (Voltage Angle)", "φU3 (Voltage Angle)"}));
    const QStringList withFrequency = VectorScopeSettings::roleLabels(3, true);
    EXPECT_EQ(withFrequency.size(), 12);
    EXPECT_EQ(withFrequency.back(), "f (Frequency)");
}

TEST(ScopePanel, SlotsShowTheirSignalsAndNotAssignedPastTheList)
{
    ViewPanelPage<VectorScopeSettings> page(
        scopeValues(3, true, {"/d/U1", "/d/I1", "/d/phi1", "/d/U2", "/d/unknown"}));
    ASSERT_EQ(page.panel->slotRows().size(), 12u);
    EXPECT_EQ(page.row("vector_scope_role_0")->title(), "U1 (Voltage)");
    EXPECT_EQ(page.rowValue("vector_scope_role_0"), "U1 (V)");
    EXPECT_EQ(page.rowValue("vector_scope_role_4"), "/d/unknown") << "an id the catalogue lacks";
    for (int slot = 5; slot < 12; ++slot)
        EXPECT_EQ(page.rowValue(QString("vector_scope_role_%1").arg(slot)), "Not assigned");
    EXPECT_LE(page.row("vector_scope_role_0")->valueLabel()->maximumWidth(), 200);
    EXPECT_FALSE(page.row("vector_scope_role_5")->isInert()) << "dimmed but tappable";

    // Three phases to one keeps the list: U, I, φ, then the frequency slot shows the fourth.
    page.tap("vector_scope_phase_count");
    page.dialogs.choose("1");
    EXPECT_EQ(page.values.signalIds.size(), 5u);
    ASSERT_EQ(page.panel->slotRows().size(), 4u);
    EXPECT_EQ(page.row("vector_scope_role_0")->title(), "U (Voltage)");
    EXPECT_EQ(page.rowValue("vector_scope_role_3"), "U2 (V)");
    EXPECT_EQ(page.row("vector_scope_role_4"), nullptr);
}

TEST(ScopePanel, AssigningSwapsAndASlotPastTheListKeepsTheOrder)
{
    const std::vector<std::string> ids{"/d/I1", "/d/phi1", "/d/U2", "/d/Unone", "/d/U1"};
    ViewPanelPage<VectorScopeSettings> page(scopeValues(3, false, ids));
    page.tap("vector_scope_role_0");
    // U1 is slot 0's recommendation: it leads the list.
    ASSERT_EQ(page.dialogs.options().value(0), "U1 (V)");
    EXPECT_EQ(page.dialogs.marked(), "I1 (V)") << "the slot's current signal";
    page.dialogs.choose("U1 (V)");
    EXPECT_EQ(page.values.signalIds,
              (std::vector<std::string>{"/d/U1", "/d/phi1", "/d/U2", "/d/Unone", "/d/I1"}));

    page.tap("vector_scope_role_7");
    EXPECT_EQ(page.dialogs.marked(), std::nullopt);
    page.dialogs.choose("U2 (V)");
    EXPECT_EQ(page.values.signalIds,
              (std::vector<std::string>{"/d/U1", "/d/phi1", "/d/U2", "/d/Unone", "/d/I1"}));
    EXPECT_EQ(page.reportsOf("signalIds").size(), 2u);
}

TEST(ScopePanel, ASignalWithoutPhaseIsNeverRecommended)
{
    // One phase: slot 0 expects U of phase 1; "Unone" is a U without a phase tag.
    ViewPanelPage<VectorScopeSettings> page(scopeValues(1, false, {"/d/Unone", "/d/I1"}));
    page.tap("vector_scope_role_0");
    EXPECT_EQ(page.dialogs.options(), (QStringList{"Unone (V)", "I1 (V)"})) << "list order";
    page.dialogs.press("CANCEL");
    page.tap("vector_scope_role_1");
    EXPECT_EQ(page.dialogs.options().value(0), "I1 (V)");
}

TEST(ScopePanel, WithoutSignalsTheSlotsIgnoreTaps)
{
    ViewPanelPage<VectorScopeSettings> page(scopeValues(1, false, {}));
    page.tap("vector_scope_role_0");
    EXPECT_FALSE(page.dialogs.isOpen());
    EXPECT_EQ(page.rowValue("vector_scope_role_0"), "Not assigned");
}

struct ScaleCase
{
    QString key;
    QString text;
    QString error;
    std::vector<Report> reports;
};

TEST(ScopePanel, ScalesTakePositiveFiniteNumbers)
{
    const std::vector<ScaleCase> cases{
        {"vector_scope_voltage_scale", "0", "Voltage scale must be a positive number!", {}},
        {"vector_scope_voltage_scale", "-5", "Voltage scale must be a positive number!", {}},
        {"vector_scope_voltage_scale", "abc", "Voltage scale must be a positive number!", {}},
        {"vector_scope_current_scale", "NaN", "Current scale must be a positive number!", {}},
        {"vector_scope_current_scale", "Infinity", "Current scale must be a positive number!", {}},
        {"vector_scope_current_scale", "2,5", "", {{"currentScale", "2.5"}}},
        {"vector_scope_voltage_scale", "400", "", {{"voltageScale", "400"}}},
    };
    for (const auto& entry : cases) {
        ViewPanelPage<VectorScopeSettings> page(scopeValues(1, false, {}));
        page.enter(entry.key, entry.text);
        EXPECT_EQ(page.dialogs.error(), entry.error) << entry.text.toStdString();
        EXPECT_EQ(page.reports, entry.reports) << entry.text.toStdString();
    }
}

TEST(ScopePanel, ConfirmingTheShownScaleStoresItRounded)
{
    auto values = scopeValues(1, false, {});
    values.voltageScale = 230.4;
    values.currentScale = 8.04;
    ViewPanelPage<VectorScopeSettings> page(values);
    EXPECT_EQ(page.rowValue("vector_scope_voltage_scale"), "230");
    EXPECT_EQ(page.rowValue("vector_scope_current_scale"), "8.0");
    page.tap("vector_scope_voltage_scale");
    EXPECT_EQ(page.dialogs.textField()->text(), "230");
    page.dialogs.confirm();
    EXPECT_EQ(page.reports, (std::vector<Report>{{"voltageScale", "230"}}));
}

struct SmallScaleCase
{
    double voltage;
    double current;
    QString voltageText;
    QString currentText;
};

TEST(ScopePanel, SmallScalesAreShownWholeAndConfirmedUnchanged)
{
    for (const auto& one : std::vector<SmallScaleCase>{{0.25, 0.03125, "0.25", "0.03125"},
                                                       {0.375, 0.015625, "0.375", "0.015625"}}) {
        auto values = scopeValues(1, false, {});
        values.voltageScale = one.voltage;
        values.currentScale = one.current;
        ViewPanelPage<VectorScopeSettings> page(values);
        EXPECT_EQ(page.rowValue("vector_scope_voltage_scale"), one.voltageText);
        EXPECT_EQ(page.rowValue("vector_scope_current_scale"), one.currentText);
        page.tap("vector_scope_voltage_scale");
        EXPECT_EQ(page.dialogs.textField()->text(), one.voltageText);
        EXPECT_EQ(page.dialogs.error(), "");
        page.dialogs.confirm();
        page.tap("vector_scope_current_scale");
        EXPECT_EQ(page.dialogs.textField()->text(), one.currentText);
        page.dialogs.confirm();
        EXPECT_EQ(page.reports, (std::vector<Report>{{"voltageScale", one.voltageText},
                                                     {"currentScale", one.currentText}}))
            << one.voltage;
    }
}

TEST(ScopePanel, SwitchesAndGridDivisions)
{
    ViewPanelPage<VectorScopeSettings> page(scopeValues(1, false, {"/d/U1"}));
    page.tap("vector_scope_show_results");
    page.tap("vector_scope_show_frequency_info");
    page.tap("vector_scope_grid_divisions");
    EXPECT_EQ(page.dialogs.options(), (QStringList{"2", "4", "6", "8"}));
    EXPECT_EQ(page.dialogs.marked(), "4");
    page.dialogs.choose("8");
    EXPECT_EQ(page.reports,
              (std::vector<Report>{
                  {"showResults", "true"}, {"showFrequencyInfo", "true"}, {"gridDivisions", "8"}}));
    EXPECT_TRUE(page.panel->showResults());
    EXPECT_EQ(page.panel->slotRows().size(), 4u) << "the frequency slot";
}

// --- the map ---------------------------------------------------------------------

MapSettingsValues mapValues(std::vector<std::string> groups)
{
    MapSettingsValues values;
    std::uint32_t colour = 0xFF000010;
    for (const auto& group : groups) {
        values.colors.insert({group, colour++});
        values.lineThickness.insert({group, 1});
        values.showPaths.insert({group, true});
    }
    return values;
}

int dividersIn(QWidget* column)
{
    return static_cast<int>(
        column->findChildren<QWidget*>("SettingsPanelDivider", Qt::FindDirectChildrenOnly).size());
}

TEST(MapPanel, DividersForNoneOneAndTwoGroups)
{
    const std::vector<std::pair<std::vector<std::string>, int>> cases{
        {{}, 0}, {{"Navigation0"}, 1}, {{"Navigation0", "Navigation1"}, 3}};
    for (const auto& [groups, dividers] : cases) {
        ViewPanelPage<MapSettings> page(mapValues(groups));
        EXPECT_EQ(dividersIn(page.panel->groupsColumn()), dividers) << groups.size() << " groups";
    }
}

TEST(MapPanel, AGroupsRowsChangeItsEntries)
{
    auto values = mapValues({"Navigation0", "Navigation1"});
    values.lineThickness["Navigation1"] = 7;
    ViewPanelPage<MapSettings> page(values);
    EXPECT_EQ(page.row("map_Navigation0_name")->title(), "Navigation0");
    EXPECT_EQ(page.rowValue("map_Navigation1_line_thickness"), "7");
    page.tap("map_Navigation1_line_thickness");
    EXPECT_EQ(page.dialogs.options(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(page.dialogs.marked(), std::nullopt);
    page.dialogs.choose("3");
    EXPECT_EQ(page.reports,
              (std::vector<Report>{{"lineThickness", "Navigation0=1,Navigation1=3"}}));

    page.tap("map_Navigation0_show_path");
    EXPECT_EQ(page.reports.back(), (Report{"showPaths", "Navigation0=false,Navigation1=true"}));
    EXPECT_FALSE(page.shows("map_Navigation0_line_thickness")) << "inside SHOW PATH";
    EXPECT_TRUE(page.shows("map_Navigation1_line_thickness"));
}

TEST(MapPanel, PickingWritesTheEntryLiveAndCancelPutsItBack)
{
    ViewPanelPage<MapSettings> page(mapValues({"Navigation0", "Navigation1"}));
    page.tap("map_Navigation1_color");
    ASSERT_NE(page.dialogs.colorPicker(), nullptr);
    page.dialogs.colorPicker()->setColor(QColor(0, 255, 0));
    EXPECT_EQ(page.panel->colors().at("Navigation1"), QColor(0, 255, 0).rgba());
    page.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(page.panel->colors().at("Navigation1"), 0xFF000011u);
    EXPECT_TRUE(page.reports.empty());

    page.tap("map_Navigation1_color");
    page.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(page.reports,
              (std::vector<Report>{{"colors", "Navigation0=ff000010,Navigation1=ff0000ff"}}));
}

TEST(MapPanel, AGroupThePageAddsShowsAndStaysInLaterChanges)
{
    ViewPanelPage<MapSettings> page(mapValues({"Navigation0"}));
    // The signal section adds a group with its three entries.
    page.values.colors.insert({"Navigation1", 0xFF00FF00});
    page.values.lineThickness.insert({"Navigation1", 1});
    page.values.showPaths.insert({"Navigation1", true});
    page.rebuild();
    ASSERT_NE(page.row("map_Navigation1_color"), nullptr);
    EXPECT_EQ(dividersIn(page.panel->groupsColumn()), 3);
    page.tap("map_Navigation0_show_path");
    EXPECT_EQ(page.reports,
              (std::vector<Report>{{"showPaths", "Navigation0=false,Navigation1=true"}}));
    // And a removed one goes.
    page.values = mapValues({"Navigation1"});
    page.rebuild();
    EXPECT_EQ(page.row("map_Navigation0_color"), nullptr);
    EXPECT_EQ(dividersIn(page.panel->groupsColumn()), 1);
}

TEST(ViewPanelOptions, ScopeAndMapDialogsPaintTheirLabelsWhole)
{
    ViewPanelPage<VectorScopeSettings> scope(scopeValues(1, false, {"/d/U1"}));
    EXPECT_EQ(expectOptionLabelsWhole(scope, "vector_scope_panel_options"), 2);
    ViewPanelPage<MapSettings> map(mapValues({"Navigation0"}));
    EXPECT_EQ(expectOptionLabelsWhole(map, "map_panel_options"), 1);
}

// --- the image panel ---------------------------------------------------------------

ImageSettingsValues imageValues(const std::string& path)
{
    ImageSettingsValues values;
    values.imagePath = path;
    return values;
}

TEST(ImagePanel, RowsFollowTheSourceAndKeepThePath)
{
    ViewPanelPage<ImageSettings> page(imageValues("/pictures/plant.png"));
    EXPECT_EQ(page.row("image_path")->title(), "IMAGE FILE");
    EXPECT_EQ(page.rowValue("image_path"), "/pictures/plant.png");
    EXPECT_EQ(page.rowValue("image_source"), "FILE");
    EXPECT_EQ(page.rowValue("image_fit"), "CONTAIN");
    page.tap("image_source");
    EXPECT_EQ(page.dialogs.options(), (QStringList{"FILE", "NETWORK"}));
    page.dialogs.choose("NETWORK");
    EXPECT_EQ(page.row("image_path")->title(), "IMAGE PATH");
    EXPECT_EQ(page.rowValue("image_path"), "/pictures/plant.png")
        << "a source change keeps the path";
    page.enter("image_path", "https://example.org/plant.png");
    EXPECT_EQ(page.rowValue("image_path"), "https://example.org/plant.png");
    page.tap("image_fit");
    EXPECT_EQ(page.dialogs.options(), (QStringList{"FILL", "CONTAIN", "COVER", "FITWIDTH",
                                                   "FITHEIGHT", "NONE", "SCALEDOWN"}));
    page.dialogs.choose("SCALEDOWN");
    EXPECT_EQ(page.reports, (std::vector<Report>{{"imageSource", "1"},
                                                 {"imagePath", "https://example.org/plant.png"},
                                                 {"imageFit", "6"}}));
    EXPECT_EQ(page.panel->fit(), instruments::ImageFit::scaleDown);
    page.tap("image_source");
    page.dialogs.choose("FILE");
    EXPECT_EQ(page.row("image_path")->title(), "IMAGE FILE");
}

TEST(ImagePanel, ALongPathKeepsItsFileNameInSightAndTheOptionsShowWhole)
{
    const QString path = "/home/operator/Documents/QuorvaneM/widget_images/plant.png";
    ViewPanelPage<ImageSettings> page(imageValues(path.toStdString()));
    QLabel* value = page.row("image_path")->valueLabel();
    EXPECT_LE(value->width(), 180);
    EXPECT_TRUE(value->text().startsWith(QChar(0x2026))) << value->text().toStdString();
    EXPECT_TRUE(value->text().endsWith("/plant.png")) << value->text().toStdString();
    EXPECT_EQ(value->toolTip(), path);
    testing_support::grabWidgetToPng(page.window, "image_panel_long_path");

    // So does an address.
    page.tap("image_source");
    page.dialogs.choose("NETWORK");
    page.enter("image_path", "https://pictures.example.org/plants/north/wing/plant.png");
    EXPECT_TRUE(value->text().startsWith(QChar(0x2026))) << value->text().toStdString();
    EXPECT_TRUE(value->text().endsWith("/plant.png")) << value->text().toStdString();

    EXPECT_EQ(expectOptionLabelsWhole(page, "image_panel_options"), 2);
}

TEST(ImagePanel, TheFileRowStoresAPickedPictureThroughAnEmptyGallery)
{
    QTemporaryDir folder;
    const QString images = folder.filePath("widget_images");
    const QString picked = folder.filePath("photo.png");
    QImage(4, 4, QImage::Format_RGB32).save(picked);
    platform::ScriptedFileDialogs dialogs;
    dialogs.answer(picked);
    ViewPanelPage<ImageSettings> page(imageValues(""), {640, 800}, {}, [&](PanelContext& context) {
        context.fileDialogs = &dialogs;
        context.imagesDirectory = [images] {
            return images;
        };
    });
    page.tap("image_path");
    EXPECT_EQ(page.values.imagePath, (images + "/photo.png").toStdString());
    EXPECT_EQ(page.rowValue("image_path"), images + "/photo.png");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::ScriptedFileDialogs::Kind::image);

    // A cancelled dialog leaves the instrument as it was.
    QDir(images).removeRecursively();
    page.tap("image_path");
    EXPECT_EQ(page.reportsOf("imagePath").size(), 1u);
    EXPECT_EQ(page.rowValue("image_path"), images + "/photo.png");
}

} // namespace
