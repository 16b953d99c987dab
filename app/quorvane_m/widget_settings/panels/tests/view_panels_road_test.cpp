// The general property and map panels on their settings pages over the
// running app's layers, the real bridge, plug-in and simulated bench on its
// manual clock: a binding picked on the real property picker, a callable's
// argument list read from the device, and a GPS group added in the page's
// signal section. One road per process: the bench is read once.

#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane_m/property_picker/property_picker_page.h"
#include "quorvane_m/signals/testing/app_road.h"
#include "quorvane_m/signals_page/signal_list.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/theme.h"
#include "view_panels_harness.h"

#include <QLineEdit>

namespace {

using namespace std::chrono_literals;
using namespace view_panel_tests;
using namespace instruments;

struct ViewPanelRoad : signals_feature::testing::AppRoad
{
    QWidget window;
    ui_kit::NavigationStack* stack = nullptr;
    bool connected = false;
    QString deviceId;

    explicit ViewPanelRoad(const QString& connectionString)
    {
        ui_kit::applyDarkTheme(*qApp);
        connected = connect(connectionString) && connection->devices().device() &&
                    connection->devices().device()->id;
        if (connected)
            deviceId = *connection->devices().device()->id;
        stack = new ui_kit::NavigationStack(new QWidget, &window);
        window.resize(1280, 1000);
        stack->resize(1280, 1000);
        window.show();
    }
    ~ViewPanelRoad()
    {
        stack->replaceAll(new QWidget);
        testing_support::drainEvents();
    }

    widget_settings::WidgetSettingsDeps deps()
    {
        widget_settings::WidgetSettingsDeps deps;
        deps.signalsBloc = &signalsLayer->signalsBloc();
        deps.signalCatalogue = &connection->signalsRepository();
        deps.liveData = &signalsLayer->signalData();
        deps.deviceService = &connection->repository();
        addViewSettingsPanels(deps.panels);
        return deps;
    }
    WidgetSettingsPage* open(ControlWidgetRecord record)
    {
        auto* page = new WidgetSettingsPage(std::move(record), deps());
        common::runDetached(
            [](QCoro::Task<QVariant> push) -> QCoro::Task<> {
                co_await std::move(push);
            }(stack->push(page)),
            nullptr);
        Dialogs::settle();
        return page;
    }
};

template <typename T = QWidget>
T* inPanel(WidgetSettingsPage* page, const QString& key)
{
    return page->panel() ? page->panel()->findChild<T*>(key) : nullptr;
}

bool shownInPanel(WidgetSettingsPage* page, const QString& key)
{
    QWidget* widget = inPanel(page, key);
    return widget && widget->isVisibleTo(page);
}

// The picker's row of `title` under the hit tile of the component whose id ends with `idEnd`.
QWidget* pickerRow(QWidget* picker, const QString& idEnd, const QString& title)
{
    for (auto* tile : picker->findChildren<ui_kit::CollapsibleSection*>("PropertyPickerHitTile")) {
        if (!tile->property("componentId").toString().endsWith(idEnd))
            continue;
        for (auto* row : tile->body()->findChildren<QWidget*>("PropertyPickerPropertyRow"))
            if (row->property("title").toString() == title && row->parentWidget() == tile->body())
                return row;
    }
    return nullptr;
}

TEST(ViewPanelsRoad, APickedWaveformOffersItsSelectionAndNoOrientation)
{
    ViewPanelRoad road("daqref://device0");
    ASSERT_TRUE(road.connected);
    const QString channel = road.deviceId + "/IO/AI/RefCh0";

    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_road";
    fields.binding = {PropertyBindingKind::property, road.deviceId.toStdString(), "Name"};
    fields.valueType = "string";
    fields.numericDisplay = NumericDisplayStyle::slider;
    auto* page = road.open(std::make_shared<GeneralPropertyWidget>(
        fields, ControlWidgetCallbacks{}, GeneralPropertyCallbacks{}, false));
    ASSERT_NE(inPanel(page, "general_property_binding"), nullptr);

    QTest::mouseClick(inPanel(page, "general_property_binding"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<property_picker::PropertyPickerPage*>(road.stack->top()); },
        20000));
    auto* picker = qobject_cast<property_picker::PropertyPickerPage*>(road.stack->top());
    picker->searchField()->setText("Waveform");
    picker->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerRow(picker, channel, "Waveform"); }, 20000))
        << channel.toStdString();
    QWidget* row = pickerRow(picker, channel, "Waveform");
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* shown =
                dynamic_cast<const GeneralPropertyWidget*>(page->previewWidget().get());
            return road.stack->top() == page && shown && shown->binding().bindingPath == "Waveform";
        },
        20000));

    const auto& preview = dynamic_cast<const GeneralPropertyWidget&>(*page->previewWidget());
    EXPECT_EQ(preview.binding().componentGlobalId, channel.toStdString());
    EXPECT_EQ(preview.binding().bindingPath, "Waveform");
    EXPECT_EQ(preview.fields().valueType, "int");
    EXPECT_TRUE(preview.fields().procedureArguments.empty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownInPanel(page, "general_property_indicator"); }, 20000));
    EXPECT_FALSE(shownInPanel(page, "general_property_slider_axis"));
    EXPECT_EQ(inPanel<panels::SettingsRow>(page, "general_property_display")->valueText(),
              "TEXT FIELD");
    EXPECT_EQ(inPanel<panels::SettingsRow>(page, "general_property_binding")->valueText(),
              "RefCh0 / Waveform");
}

TEST(ViewPanelsRoad, TheConfigurationSaveShowsItsNameAndTheDevicesArgument)
{
    ViewPanelRoad road("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(road.connected);
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_road";
    fields.binding = {PropertyBindingKind::property, road.deviceId.toStdString(),
                      "Configuration.Save"};
    fields.valueType = "proc";
    auto* page = road.open(std::make_shared<GeneralPropertyWidget>(
        fields, ControlWidgetCallbacks{}, GeneralPropertyCallbacks{}, false));
    auto* panel = qobject_cast<GeneralPropertySettings*>(page->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(inPanel<panels::SettingsRow>(page, "general_property_button_text")->valueText(),
              "Save");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return panel->argumentRequest() != GeneralPropertySettings::ArgumentRequest::pending;
        },
        30000));
    ASSERT_EQ(panel->argumentRequest(), GeneralPropertySettings::ArgumentRequest::finished);
    ASSERT_EQ(panel->argumentList().size(), 1);
    EXPECT_EQ(panel->argumentList()[0].name, "configurationName");
    auto* argument =
        inPanel<panels::SettingsRow>(page, "general_property_argument_configurationName");
    ASSERT_NE(argument, nullptr);
    EXPECT_TRUE(argument->isVisibleTo(page));
    EXPECT_EQ(argument->title(), "configurationName (" + panel->argumentList()[0].type + ")");
    EXPECT_EQ(argument->valueText(), "—");
    EXPECT_FALSE(shownInPanel(page, "general_property_callable_result")) << "a procedure";
}

TEST(ViewPanelsRoad, ANavigationGroupAddedOnThePageShowsInItsFirstSignalsColour)
{
    ViewPanelRoad road("daq.nd://127.0.0.1:7420");
    ASSERT_TRUE(road.connected);
    map::MapWidget::Fields fields;
    fields.id = "map_road";
    auto* page = road.open(std::make_shared<map::MapWidget>(
        fields, std::make_shared<map::MapRepository>(), ControlWidgetCallbacks{}));
    auto* panel = qobject_cast<MapSettings*>(page->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->colors().empty());

    auto* section = page->findChild<signals_page::UsedSignalGroupList*>("signals_section");
    ASSERT_NE(section, nullptr);
    common::runDetached(section->addSignals(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<signals_page::SignalsPage*>(road.stack->top()); }, 20000));
    auto* groups = qobject_cast<signals_page::SignalsPage*>(road.stack->top());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !groups->isLoading() && !groups->gpsGroups().empty(); }, 20000));
    const std::string group = groups->gpsGroups().begin()->first;
    const std::string firstSignal = groups->gpsGroups().begin()->second.front();
    groups->tapGroup(group);
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.stack->top() == page; }, 20000));

    const QString key = QString::fromStdString(group);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownInPanel(page, "map_" + key + "_color"); }, 20000));
    const auto* info = road.connection->signalsRepository().findSignal(firstSignal);
    ASSERT_NE(info, nullptr);
    auto* circle = inPanel(page, "map_" + key + "_color")->findChild<panels::ColorCircle*>();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->color().rgba(), info->color);
    EXPECT_EQ(panel->colors().at(group), info->color);
    EXPECT_TRUE(inPanel<GroupingWidget>(page, "map_" + key + "_show_path")->value());
    EXPECT_EQ(inPanel<panels::SettingsRow>(page, "map_" + key + "_line_thickness")->valueText(),
              "1");
}

} // namespace
