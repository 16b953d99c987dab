// The five panels on the settings page itself: the page makes each from its
// bundle, keeps it across its rebuilds and turns every report into the
// preview's copy (or, for the 2-D recorder's data, the preview's repository).

#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "settings_page_stand.h"
#include "view_panels_harness.h"

#include <QRegularExpression>

namespace {

using namespace view_panel_tests;
using namespace instruments;

// Fills just the panel table; the other dependencies keep their defaults.
widget_settings::WidgetSettingsDeps viewPageDeps()
{
    widget_settings::WidgetSettingsDeps deps;
    addViewSettingsPanels(deps.panels);
    return deps;
}

// Needs no device: adding a signal reports success without doing anything, and removal is an empty
// function. The ranges are set in the repository and not in the fields, since that is where the
// page's edits of them go.
std::shared_ptr<Recorder2DWidget> pageRecorder2D()
{
    auto repository = std::make_shared<Recorder2DRepository>(
        [](common::SignalInfo, std::shared_ptr<Recorder2DRepository>) -> QCoro::Task<bool> {
            co_return true;
        },
        [](const std::string&) {});
    repository->xRange = {0.0, 10.0};
    repository->yRange = {-1.0, 1.0};
    Recorder2DWidget::Fields fields;
    fields.id = "recorder2d_page";
    return std::make_shared<Recorder2DWidget>(fields, repository, ControlWidgetCallbacks{});
}

// An empty list is allowed and used by the first test. The order of the ids matters, because the
// panel's role rows refer to positions in it.
std::shared_ptr<VectorScopeWidget> pageScope(std::vector<std::string> ids)
{
    VectorScopeWidget::Fields fields;
    fields.id = "vector_scope_page";
    fields.signalIds = std::move(ids);
    fields.phaseCount = 3;
    return std::make_shared<VectorScopeWidget>(fields, ControlWidgetCallbacks{});
}

// The group name "Navigation0" is a part of the signal's path and must be the same in all three
// maps; the rows' object names, such as map_Navigation0_color, contain it too.
std::shared_ptr<map::MapWidget> pageMap()
{
    map::MapWidget::Fields fields;
    fields.id = "map_page";
    fields.signalIds = {"/d/IO/Navigation0/Sig/Latitude"};
    fields.colors.insert({"Navigation0", 0xFFBB7DE8});
    fields.lineThickness.insert({"Navigation0", 1});
    fields.showPaths.insert({"Navigation0", true});
    return std::make_shared<map::MapWidget>(fields, std::make_shared<map::MapRepository>(),
                                            ControlWidgetCallbacks{});
}

std::shared_ptr<ImageWidget> pageImage()
{
    auto fields = ImageWidget::newImageFields("/pictures/plant.png");
    fields.id = "image_page";
    return std::make_shared<ImageWidget>(fields, ControlWidgetCallbacks{});
}

// The type text decides which choices the panel has to offer: the tests pass "bool" to see the
// panel and "int" to reach the numeric display.
std::shared_ptr<GeneralPropertyWidget> pageProperty(const std::string& type)
{
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_page";
    fields.binding = {PropertyBindingKind::property, "/root/Dev/QV-1001", "Gain"};
    fields.valueType = type;
    return std::make_shared<GeneralPropertyWidget>(fields, ControlWidgetCallbacks{},
                                                   GeneralPropertyCallbacks{}, false);
}

// A page of 1280 × 1000 around the record.
struct OnViewPage : OnSettingsPage
{
    explicit OnViewPage(ControlWidgetRecord record)
        : OnSettingsPage(std::move(record), viewPageDeps(), {1280, 1000})
    {}
};

// Builds a separate page for each record, gone before the next begins. The object name identifies
// the panel, so a wrong entry in the panel table shows up as a mismatch and not just as a missing
// panel.
TEST(ViewPanelsOnThePage, EachKindShowsItsPanel)
{
    const std::vector<std::pair<ControlWidgetRecord, const char*>> cases{
        {pageProperty("bool"), "GeneralPropertySettings"},
        {pageRecorder2D(), "Recorder2DSettings"},
        {pageScope({}), "VectorScopeSettings"},
        {pageMap(), "MapSettings"},
        {pageImage(), "ImageSettings"}};
    for (const auto& [record, name] : cases) {
        OnViewPage on(record);
        ASSERT_NE(on.page->panel(), nullptr) << name;
        EXPECT_EQ(on.page->panel()->objectName(), name);
        // Asked relative to the window, so the answer depends on the panel and the widgets between
        // them and not on the window being on screen.
        EXPECT_TRUE(on.page->panel()->isVisibleTo(&on.window)) << name;
    }
}

TEST(ViewPanelsOnThePage, TheTwoDRecordersLimitsAndFlagsGoToThePreviewsRepository)
{
    const auto edited = pageRecorder2D();
    OnViewPage on(edited);
    // Kept from before the edits for the comparison below: each report causes a rebuild, and the
    // panel must be updated and not replaced.
    SettingsPanel* panel = on.page->panel();
    // Both axes start on autoscale.
    on.tap("recorder2d_x_autoscale");
    // A comma is accepted as the decimal sign, so this enters 2.5; the row then shows it with two
    // decimals as "2.50".
    on.enter("recorder2d_x_min", "2,5");
    on.enter("recorder2d_y_axis_title", "Volts");
    on.tap("recorder2d_y_autoscale");
    // Fetched after the edits, because a reference taken earlier could belong to a copy that a
    // rebuild has replaced.
    const auto& preview = on.preview<Recorder2DWidget>();
    // The lower limit alone was entered, so the upper one must still be the 10 from the
    // repository's start values.
    EXPECT_EQ(preview.recorder2DRepository()->xRange, (ValueRange{2.5, 10.0}));
    EXPECT_FALSE(preview.recorder2DRepository()->xAutoscale);
    EXPECT_FALSE(preview.recorder2DRepository()->yAutoscale);
    EXPECT_EQ(preview.fields().yAxisTitle, "Volts");
    EXPECT_EQ(on.page->panel(), panel) << "the same panel across the rebuilds";
    EXPECT_EQ(on.find<panels::SettingsRow>("recorder2d_x_min")->valueText(), "2.50");
    EXPECT_EQ(edited->recorder2DRepository()->xRange, (ValueRange{0.0, 10.0}))
        << "the edited instrument keeps its own until saved";
}

TEST(ViewPanelsOnThePage, TheScopesSwapAndScaleReachThePreview)
{
    OnViewPage on(pageScope({"/d/a", "/d/b", "/d/c", "/d/d", "/d/e"}));
    // Role 0 holds /d/a. Choosing /d/e, which sits at position 4, makes the two trade places,
    // while b, c and d keep theirs; no signal is lost or listed twice.
    on.tap("vector_scope_role_0");
    on.dialogs.choose("/d/e");
    EXPECT_EQ(on.preview<VectorScopeWidget>().signalIds(),
              (std::vector<std::string>{"/d/e", "/d/b", "/d/c", "/d/d", "/d/a"}));
    on.enter("vector_scope_current_scale", "2,5");
    EXPECT_EQ(on.preview<VectorScopeWidget>().fields().currentScale, 2.5);
    on.tap("vector_scope_phase_count");
    on.dialogs.choose("1");
    EXPECT_EQ(on.preview<VectorScopeWidget>().fields().phaseCount, 1);
    // findChildren counts hidden children as well, so going from three phases to one has to take
    // the surplus role rows away and not just hide them.
    EXPECT_EQ(on.page->panel()
                  ->findChildren<panels::SettingsRow*>(QRegularExpression("^vector_scope_role_"))
                  .size(),
              3);
}

TEST(ViewPanelsOnThePage, TheMapsMapsReachThePreview)
{
    const auto edited = pageMap();
    OnViewPage on(edited);
    on.tap("map_Navigation0_line_thickness");
    on.dialogs.choose("4");
    on.tap("map_Navigation0_color");
    // Setting the colour changes the open picker; it reaches the preview through the confirm
    // button pressed next.
    on.dialogs.colorPicker()->setColor(QColor(1, 2, 3));
    on.dialogs.press(ui_kit::kColorPickerConfirmName);
    const auto& preview = on.preview<map::MapWidget>();
    EXPECT_EQ(preview.lineThickness().at("Navigation0"), 4);
    // rgba() includes the alpha, 255 for a colour made from three parts, so the stored value is
    // 0xFF010203.
    EXPECT_EQ(preview.colors().at("Navigation0"), QColor(1, 2, 3).rgba());
    EXPECT_EQ(edited->colors().at("Navigation0"), 0xFFBB7DE8u) << "nothing reaches the stored map";
}

TEST(ViewPanelsOnThePage, TheImagesSourcePathAndFitReachThePreview)
{
    OnViewPage on(pageImage());
    // Source, path and fit are changed one after the other and checked together at the end, which
    // also shows that a later rebuild does not undo an earlier report.
    on.tap("image_source");
    on.dialogs.choose("NETWORK");
    on.enter("image_path", "https://example.org/a.png");
    on.tap("image_fit");
    on.dialogs.choose("FILL");
    const auto& preview = on.preview<ImageWidget>();
    EXPECT_EQ(preview.fields().imageSource, ImageSource::network);
    EXPECT_EQ(preview.fields().imagePath, "https://example.org/a.png");
    EXPECT_EQ(preview.fields().imageFit, ImageFit::fill);
}

TEST(ViewPanelsOnThePage, TheGeneralPropertysChoicesReachThePreview)
{
    OnViewPage on(pageProperty("int"));
    SettingsPanel* panel = on.page->panel();
    // The display is switched to the slider first, so the axis is chosen for a slider that is
    // already in use.
    on.tap("general_property_display");
    on.dialogs.choose("SLIDER");
    on.tap("general_property_slider_axis");
    on.dialogs.choose("VERTICAL");
    on.tap("general_property_decoration");
    on.dialogs.choose("NONE");
    const auto& preview = on.preview<GeneralPropertyWidget>();
    EXPECT_EQ(preview.fields().numericDisplay, NumericDisplayStyle::slider);
    EXPECT_EQ(preview.fields().sliderAxis, SliderAxis::vertical);
    EXPECT_EQ(preview.fields().valueDecoration, ValueDecoration::none);
    EXPECT_EQ(on.page->panel(), panel);
    // The lookup still finds the row after NONE was chosen: it remains in the panel and is hidden,
    // so the check is on visibility and not on a null.
    EXPECT_FALSE(on.find("general_property_decoration_color")->isVisibleTo(&on.window));
}

} // namespace
