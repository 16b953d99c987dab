/*
 * Tests the lookup from a bundle to its panel, and the section widget with the clickable header.
 * The panel test registers a small probe panel, builds it through the makers table and then feeds
 * it bundles of its own and of a foreign kind. The section test sends mouse clicks to the header
 * and plays the caller's part by handing the new flag back through setValue().
 */
#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using instruments::ControlWidgetType;
using widget_settings::PanelContext;
using widget_settings::PanelValues;

// Records what reaches a typed panel. The initial colour is taken in the constructor and not
// through setPanelValues(), so updates stays 0 until a later bundle of the right type gets
// through.
class ProbeLedPanel : public widget_settings::TypedSettingsPanel<widget_settings::LedSettingsValues>
{
public:
    ProbeLedPanel(const widget_settings::LedSettingsValues& initial, const PanelContext& context,
                  QWidget* parent)
        : TypedSettingsPanel(context, parent), shownColor(initial.color)
    {}

    widget_settings::Argb shownColor = 0;
    int updates = 0;

protected:
    void setPanelValues(const widget_settings::LedSettingsValues& values) override
    {
        shownColor = values.color;
        ++updates;
    }
};

TEST(PanelValuesTest, EveryBundleNamesItsKind)
{
    // One row for each type panelKindOf() tells apart. The static_assert there catches a type
    // without a branch, but a branch that returns the wrong kind shows up only here, so a new type
    // needs a new row.
    const std::vector<std::pair<PanelValues, ControlWidgetType>> cases{
        {widget_settings::LedSettingsValues{}, ControlWidgetType::led},
        {widget_settings::BarSettingsValues{}, ControlWidgetType::bar},
        {widget_settings::AnalogMeterSettingsValues{}, ControlWidgetType::analogMeter},
        {widget_settings::DigitalMeterSettingsValues{}, ControlWidgetType::digitalMeter},
        {widget_settings::RecorderSettingsValues{}, ControlWidgetType::recorder},
        {widget_settings::ButtonSettingsValues{}, ControlWidgetType::button},
        {widget_settings::MapSettingsValues{}, ControlWidgetType::map},
        {widget_settings::FFTMeterSettingsValues{}, ControlWidgetType::fft},
        {widget_settings::VectorScopeSettingsValues{}, ControlWidgetType::vectorScope},
        {widget_settings::Recorder2DSettingsValues{}, ControlWidgetType::recorder2D},
        {widget_settings::ImageSettingsValues{}, ControlWidgetType::image},
        {widget_settings::GeneralPropertySettingsValues{}, ControlWidgetType::generalProperty},
    };
    for (const auto& [values, kind] : cases)
        EXPECT_EQ(widget_settings::panelKindOf(values), kind);
}

TEST(PanelValuesTest, MakersGiveTheKindsPanelAndNothingForOthers)
{
    widget_settings::SettingsPanelMakers makers;
    makers.set(ControlWidgetType::led, widget_settings::panelMakerOf<ProbeLedPanel>());
    QWidget parent;
    widget_settings::LedSettingsValues led;
    // Differs from the probe's default of 0 and from the later 0xFF445566, so each check shows
    // which step set the colour.
    led.color = 0xFF112233;

    // Declared after the parent, so the panel is destroyed first and leaves the parent's child
    // list. In the reverse order the parent would delete its child and the pointer would delete it
    // again.
    std::unique_ptr<widget_settings::SettingsPanel> panel(makers.make(led, {}, &parent));
    ASSERT_NE(panel, nullptr);
    auto* probe = dynamic_cast<ProbeLedPanel*>(panel.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->shownColor, 0xFF112233u);
    EXPECT_EQ(probe->updates, 0);

    // A bundle of another kind is not this panel's.
    panel->setValues(widget_settings::BarSettingsValues{});
    EXPECT_EQ(probe->updates, 0);
    led.color = 0xFF445566;
    panel->setValues(led);
    EXPECT_EQ(probe->shownColor, 0xFF445566u);
    EXPECT_EQ(probe->updates, 1);

    EXPECT_EQ(makers.make(widget_settings::BarSettingsValues{}, {}, &parent), nullptr);
    // No bundle type maps to storing, and no maker was set for it.
    EXPECT_FALSE(makers.contains(ControlWidgetType::storing));
    makers.set(ControlWidgetType::led, {});
    EXPECT_FALSE(makers.contains(ControlWidgetType::led));
}

TEST(GroupingWidgetTest, ReportsTheNegatedFlagAndKeepsTheCallersFlag)
{
    std::vector<bool> reports;
    // Created without a parent: the section adopts it in setContent() and deletes it along with
    // itself.
    auto* content = new QLabel("body");
    widget_settings::GroupingWidget section(
        false, "SHOW LEGEND", [&](bool value) { reports.push_back(value); }, content);
    // isVisible() is true only when the ancestors are shown too, so the later check for visible
    // content depends on this call.
    section.show();
    EXPECT_EQ(section.iconLabel()->text(), "check_box_outline_blank");
    EXPECT_FALSE(content->isVisible());

    // Without a position the click lands in the header's centre, which passes the event filter's
    // bounds check.
    QTest::mouseClick(section.header(), Qt::LeftButton);
    EXPECT_EQ(reports, std::vector<bool>{true});
    // Stateless: nothing changes until the caller hands the new flag.
    EXPECT_FALSE(section.value());
    EXPECT_FALSE(content->isVisible());

    section.setValue(true);
    EXPECT_EQ(section.iconLabel()->text(), "check_box");
    EXPECT_TRUE(content->isVisible());
    QTest::mouseClick(section.header(), Qt::LeftButton);
    // The flag is now true, so the second click reports false. Two entries also show that
    // setValue() does not call the callback itself.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

} // namespace
