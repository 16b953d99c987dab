// The digital meter panel on its settings page over the running app's live
// data hub, the real bridge, plug-in and simulated bench (QV-1001 on the
// manual clock): the page's preview is wired with the app's subscription
// routine, and every panel report replaces it by a copy.
// One road per process: the bench is read once.

#include "panel_harness.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/recorder/frame_source.h"
#include "quorvane_m/signals/testing/app_road.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvane_m/widget_settings/panels/color_row.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/fixed_text.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <cmath>

namespace {

using namespace std::chrono_literals;
using namespace panel_tests;
using instruments::DigitalMeter;
using instruments::detail::DigitalMeterState;

struct PanelRoad : signals_feature::testing::AppRoad
{
    bool connected = false;

    PanelRoad() { connected = connect(); }
};

// The settings page of a digital meter over the road, with the app's panels
// and the preview's live display.
class DigitalMeterPage
{
public:
    DigitalMeterPage(PanelRoad& road, const std::string& signal)
        : dialogs(window), m_road(road), m_signal(signal)
    {
        instruments::MeterCommon common;
        common.id = "digital_meter_road";
        common.name = "Meter";
        common.signalIds = {signal};
        instruments::ControlWidgetCallbacks callbacks;
        callbacks.signalsBlocListener = road.signalsLayer->signalEvents();
        callbacks.initializeWidgetFunction = [&road](common::InstrumentDataController& controller,
                                                     const instruments::ControlWidget& record) {
            return widget_settings::sendControllerAndSubscribe(controller, record, road.catalogue(),
                                                               road.hub());
        };
        auto meter = std::make_shared<DigitalMeter>(common, DigitalMeter::Fields{}, callbacks);

        widget_settings::WidgetSettingsDeps deps;
        deps.signalsBloc = &road.signalsLayer->signalsBloc();
        deps.signalCatalogue = &road.catalogue();
        deps.liveData = &road.hub();
        deps.makeDisplay = [](instruments::ControlWidgetRecord record, QWidget* parent) {
            widget_settings::InstrumentDisplayServices services;
            services.recorder = instruments::recorder::RecorderPlatform::system();
            return widget_settings::makeInstrumentDisplay(std::move(record), services, parent);
        };
        addMeterSettingsPanels(deps.panels);
        window.resize(1280, 800);
        page = new widget_settings::WidgetSettingsPage(meter, std::move(deps), &window);
        page->resize(1280, 800);
        window.show();
        Dialogs::settle();
    }
    ~DigitalMeterPage()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        delete page;
        testing_support::drainEvents();
    }

    const DigitalMeter& preview() const
    {
        return dynamic_cast<const DigitalMeter&>(*page->previewWidget());
    }
    gauges::DigitalMeter* gauge() const
    {
        return page->previewDisplay()
                   ? page->previewDisplay()->findChild<gauges::DigitalMeter*>("digitalMeterGauge")
                   : nullptr;
    }
    void tap(const QString& key)
    {
        ASSERT_NE(page->panel(), nullptr);
        auto* row = page->panel()->findChild<panels::SettingsRow*>(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        Dialogs::settle();
    }
    // The newest value the preview's display was handed; follows a new display.
    std::optional<double> lastDelivered()
    {
        follow();
        return m_last;
    }
    void forget()
    {
        follow();
        m_last.reset();
    }
    // Steps the bench until the display got a value.
    bool stepUntilDelivered()
    {
        forget();
        for (QDeadlineTimer deadline(30000); !lastDelivered() && !deadline.hasExpired();)
            m_road.step();
        return lastDelivered().has_value();
    }

    QWidget window;
    widget_settings::WidgetSettingsPage* page = nullptr;
    Dialogs dialogs;

private:
    void follow()
    {
        auto* display = page->previewDisplay();
        if (!display || display == m_followed)
            return;
        m_followed = display;
        QObject::connect(&display->dataChannel(), &common::InstrumentDataController::delivered,
                         display, [this](const common::InstrumentData& data) {
                             for (const auto& [id, value] : std::get<common::LiveData>(data))
                                 if (const auto* number =
                                         std::get_if<std::optional<double>>(&value);
                                     id == m_signal && number && *number)
                                     m_last = **number;
                         });
    }

    PanelRoad& m_road;
    std::string m_signal;
    QPointer<instruments::ControlWidgetLiveState> m_followed;
    std::optional<double> m_last;
};

TEST(DigitalMeterPanelRoad, ResolutionColourAndRmsReachThePreview)
{
    PanelRoad road;
    ASSERT_TRUE(road.connected);
    // A 5 Hz sine of amplitude 2.5 at 1 kS/s.
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    ASSERT_FALSE(ai0.empty());
    DigitalMeterPage page(road, ai0);
    const QString id = QString::fromStdString(ai0);

    page.tap("digital_resolution");
    EXPECT_EQ(page.dialogs.marked(), "2");
    page.dialogs.choose("3");
    page.tap("digital_text_color");
    ASSERT_NE(page.dialogs.colorPicker(), nullptr);
    const QColor amber(255, 193, 7);
    page.dialogs.colorPicker()->setColor(amber);
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(page.preview().resolution(), 3);
    EXPECT_EQ(page.preview().textColor(), amber.rgba());
    EXPECT_EQ(page.page->panel()->findChild<panels::ColorRow*>("digital_text_color")->shownColor(),
              amber);

    ASSERT_TRUE(page.stepUntilDelivered());
    ASSERT_NE(page.gauge(), nullptr);
    const QString act = page.gauge()->cellText(id);
    EXPECT_TRUE(act.contains(common::toFixed(*page.lastDelivered(), 3))) << act.toStdString();
    EXPECT_EQ(page.gauge()->cellColor(id), amber);

    page.tap("digital_display_type");
    page.dialogs.choose("RMS");
    page.tap("digital_display_window");
    EXPECT_EQ(page.dialogs.marked(), "500");
    page.dialogs.choose("1000");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* record = road.hub().record(ai0);
            return record && record->meterListeners.contains("previewWidget") &&
                   record->meterListeners.at("previewWidget") ==
                       std::make_pair(common::DataType::rms, std::int64_t{1000000});
        },
        20000));
    // A whole window of samples, then the statistics worker's RMS.
    for (int i = 0; i < 6; ++i)
        road.step();
    ASSERT_TRUE(page.stepUntilDelivered());
    const double rms = *page.lastDelivered();
    EXPECT_NEAR(rms, 2.5 / std::sqrt(2.0), 0.02);
    const QString shown = page.gauge()->cellText(id);
    EXPECT_TRUE(shown.contains(common::toFixed(rms, 3))) << shown.toStdString();
    EXPECT_EQ(page.gauge()->cellColor(id), amber);
}

} // namespace
