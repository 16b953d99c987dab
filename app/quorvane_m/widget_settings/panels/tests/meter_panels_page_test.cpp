// The five panels on the settings page itself: the page makes each from its
// bundle, keeps it across its rebuilds and turns every report into the
// preview's copy.

#include "quorvane/button/button_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/panels/number_entry_row.h"
#include "settings_page_stand.h"

namespace {

using namespace panel_tests;
using instruments::ButtonState;

// Fills in only the panels, as the page looks its panel up there; the other dependencies keep
// their defaults.
widget_settings::WidgetSettingsDeps pageDeps()
{
    widget_settings::WidgetSettingsDeps deps;
    addMeterSettingsPanels(deps.panels);
    return deps;
}

// The id serves as the name as well, so a single letter is enough to tell the records apart.
instruments::MeterCommon pageMeterCommon(const char* id)
{
    instruments::MeterCommon common;
    common.id = id;
    common.name = id;
    common.signalIds = {"QV-1001/IO/AI0/Sig/AI0"};
    return common;
}

// Starts from the fields of a new button, which is where the untouched colours and titles expected
// further down come from. The callbacks are left empty.
std::shared_ptr<instruments::ButtonWidget> pageButton()
{
    return std::make_shared<instruments::ButtonWidget>(instruments::ButtonWidget::newButtonFields(),
                                                       instruments::ControlWidgetCallbacks{},
                                                       instruments::ButtonCallbacks{}, false);
}

// A page of 1280 × 800 around the record.
struct OnPage : OnSettingsPage
{
    explicit OnPage(instruments::ControlWidgetRecord record)
        : OnSettingsPage(std::move(record), pageDeps(), {1280, 800})
    {}
};

TEST(MeterPanelsOnThePage, EachKindShowsItsPanel)
{
    // Each record is paired with the object name its panel must carry, which shows that the page
    // chose by the kind of record.
    const std::vector<std::pair<instruments::ControlWidgetRecord, const char*>> cases{
        {std::make_shared<instruments::AnalogMeter>(pageMeterCommon("a"),
                                                    instruments::AnalogMeter::Fields{},
                                                    instruments::ControlWidgetCallbacks{}),
         "AnalogMeterSettings"},
        {std::make_shared<instruments::Bar>(pageMeterCommon("b"), instruments::Bar::Fields{},
                                            instruments::ControlWidgetCallbacks{}),
         "BarSettings"},
        {std::make_shared<instruments::DigitalMeter>(pageMeterCommon("d"),
                                                     instruments::DigitalMeter::Fields{},
                                                     instruments::ControlWidgetCallbacks{}),
         "DigitalMeterSettings"},
        {std::make_shared<instruments::Led>(pageMeterCommon("l"), instruments::Led::Fields{},
                                            instruments::ControlWidgetCallbacks{}),
         "LedSettings"},
        {pageButton(), "ButtonSettings"}};
    for (const auto& [record, name] : cases) {
        OnPage on(record);
        ASSERT_NE(on.page->panel(), nullptr) << name;
        EXPECT_EQ(on.page->panel()->objectName(), name);
        // Asks whether the panel would be seen once the window is, so the check does not depend on
        // the window being on screen.
        EXPECT_TRUE(on.page->panel()->isVisibleTo(&on.window)) << name;
    }
}

TEST(MeterPanelsOnThePage, TheButtonsMapsKeepTheOtherTwoEntries)
{
    OnPage on(pageButton());
    // Kept so that it can be compared after the edits: a panel made anew by a rebuild would have
    // another address.
    SettingsPanel* panel = on.page->panel();
    on.tap("button_on_color");
    ASSERT_NE(on.dialogs.colorPicker(), nullptr);
    on.dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    on.dialogs.press(ui_kit::kColorPickerConfirmName);
    on.tap("button_off_label");
    on.dialogs.type("");
    on.dialogs.confirm();
    // Read after both edits, so the one record has to hold the new colour and the new title
    // together. An edit that started from the original fields would have lost the other.
    const auto& button = on.preview<instruments::ButtonWidget>();
    // Only the entry for on changes, to opaque blue. The maps are compared whole, so a lost or
    // altered entry for off or idle fails as well.
    EXPECT_EQ(button.fields().buttonColors,
              (instruments::ButtonColors{{ButtonState::on, QColor(0, 0, 255).rgba()},
                                         {ButtonState::off, 0xFFF44336},
                                         {ButtonState::idle, 0xFF9E9E9E}}));
    // An empty title is a value of its own: the entry stays in the map with empty text and does
    // not fall back to the former title.
    EXPECT_EQ(button.fields().buttonTitles,
              (instruments::ButtonTitles{{ButtonState::on, "START"},
                                         {ButtonState::off, ""},
                                         {ButtonState::idle, "LOADING"}}));
    EXPECT_EQ(on.page->panel(), panel) << "the same panel across the rebuilds";
    EXPECT_EQ(on.find<panels::SettingsRow>("button_off_label")->valueText(), "");
}

TEST(MeterPanelsOnThePage, ARebuildKeepsTheOpenSectionTheFieldsAndTheColours)
{
    OnPage on(std::make_shared<instruments::DigitalMeter>(pageMeterCommon("d"),
                                                          instruments::DigitalMeter::Fields{},
                                                          instruments::ControlWidgetCallbacks{}));
    SettingsPanel* panel = on.page->panel();
    // Opened before the edits, so that each rebuild after it has an open section to preserve.
    on.tap("digital_coloring");
    on.tap("digital_enable_upper_limit");
    on.tap("digital_upper_limit_value");
    // Typed with a decimal comma. It is read as 42.5, and the field later shows it with a point.
    on.dialogs.type("42,5");
    on.dialogs.confirm();
    // An edit to another setting after the limit was entered, so the limit and its switch have to
    // survive one more rebuild.
    on.tap("digital_resolution");
    on.dialogs.choose("4");
    const auto& meter = on.preview<instruments::DigitalMeter>();
    EXPECT_EQ(meter.resolution(), 4);
    EXPECT_TRUE(meter.limits().enableUpperLimit);
    EXPECT_EQ(meter.limits().upperLimit, 42.5);
    EXPECT_EQ(on.page->panel(), panel);
    // The group's value is its open state, true since the first tap.
    EXPECT_TRUE(on.find<GroupingWidget>("digital_coloring")->value());
    EXPECT_EQ(on.find<panels::NumberEntryRow>("digital_upper_limit_value")->field()->text(),
              "42.5");

    // A moved and cancelled limit colour leaves the preview's colour.
    on.tap("digital_upper_limit_color");
    // Moves the picker without confirming it, so there is a changed colour for the cancel to
    // discard.
    on.dialogs.colorPicker()->setColor(QColor(1, 2, 3));
    on.dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_EQ(on.preview<instruments::DigitalMeter>().limits().upperLimitColor,
              instruments::kDefaultUpperLimitColor);
    // The row is checked apart from the preview, because it could still show the moved colour
    // while the record holds the default.
    EXPECT_EQ(on.find<panels::ColorRow>("digital_upper_limit_color")->shownColor().rgba(),
              instruments::kDefaultUpperLimitColor);
}

} // namespace
