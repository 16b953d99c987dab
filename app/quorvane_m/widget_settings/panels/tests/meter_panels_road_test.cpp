// The digital meter panel over the running app's live data hub, the real
// bridge, plug-in and simulated bench (QV-1001 on the manual clock): a preview
// digital meter wired with the app's subscription routine, whose record every
// panel report replaces by a copy, as the settings page does.
// One road per process: the bench is read once.

#include "panel_harness.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_feature.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/signals/signals_feature.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/fixed_text.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

namespace {

using namespace std::chrono_literals;
using namespace panel_tests;
using instruments::DigitalMeter;
using instruments::detail::DigitalMeterState;

struct PanelRoad
{
    QTemporaryDir folder;
    std::unique_ptr<shell::QuorvaneMApp> app;
    std::unique_ptr<connection::ConnectionFeature> connection;
    std::unique_ptr<signals_feature::SignalsFeature> signalsLayer;
    bool connected = false;

    PanelRoad()
    {
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        QDir(folder.path()).mkpath("documents");
        QDir(folder.path()).mkpath("support");
        app = shell::buildQuorvaneMApp({},
                                       {folder.filePath("documents"), folder.filePath("support")});
        connection = connection::ConnectionFeature::install(*app);
        signalsLayer = signals_feature::SignalsFeature::install(*app, *connection);
        connection::ConnectToDeviceEvent event;
        event.connectionString = "daq.nd://127.0.0.1:7420";
        connected = testing_support::runToEnd(connection->connectBloc().add(event), 30s) &&
                    connection->connectBloc().isConnected();
    }
    ~PanelRoad()
    {
        signalsLayer.reset();
        connection.reset();
        app.reset();
    }

    signals_feature::SignalsRepository& catalogue() { return connection->signalsRepository(); }
    signals_feature::SignalDataRepository& hub() { return signalsLayer->signalData(); }

    std::string signalId(std::string_view suffix)
    {
        for (const auto& info : catalogue().signalList())
            if (info.id.ends_with(suffix))
                return info.id;
        return {};
    }
    // Moves the bench on and runs one fetch of the live poller.
    void step(std::chrono::milliseconds by = 250ms)
    {
        ASSERT_TRUE(bridge_test::advanceBenchClock(by));
        QSignalSpy fetched(&connection->repository().facade(),
                           &bridge::OpenDAQFlutter::fetchDataStream);
        signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                           catalogue().signalList(), hub().polledSignals());
        // A poll while one is out is answered with nothing; the next step asks again.
        static_cast<void>(QTest::qWaitFor([&] { return fetched.count() > 0; }, 5000));
        QTest::qWait(20);
    }
};

// The settings page in small: the preview digital meter and its panel. A
// report replaces the preview record by its copy with the one field, the
// preview adopts it and the panel gets the new bundle.
class DigitalMeterPreview
{
public:
    DigitalMeterPreview(PanelRoad& road, const std::string& signal) : m_road(road), dialogs(window)
    {
        instruments::MeterCommon common;
        common.id = "previewWidget";
        common.name = "Preview";
        common.signalIds = {signal};
        common.state = instruments::ControlWidgetState::previewing;
        instruments::ControlWidgetCallbacks callbacks;
        callbacks.signalsBlocListener = road.signalsLayer->signalEvents();
        callbacks.initializeWidgetFunction = [&road](common::InstrumentDataController& controller,
                                                     const instruments::ControlWidget& record) {
            return widget_settings::sendControllerAndSubscribe(controller, record, road.catalogue(),
                                                               road.hub());
        };
        m_record = std::make_shared<DigitalMeter>(common, DigitalMeter::Fields{}, callbacks);

        window.resize(1280, 800);
        auto* row = new QHBoxLayout(&window);
        preview = new DigitalMeterState(m_record, &window);
        row->addWidget(preview, 1);
        PanelContext context;
        context.screen = &window;
        panel = new DigitalMeterSettings(bundle(), context, &window);
        row->addWidget(panel, 1);
        QObject::connect(&preview->dataChannel(), &common::InstrumentDataController::delivered,
                         [this, signal](const common::InstrumentData& data) {
                             for (const auto& [id, value] : std::get<common::LiveData>(data))
                                 if (const auto* number =
                                         std::get_if<std::optional<double>>(&value);
                                     id == signal && number && *number)
                                     lastDelivered = **number;
                         });
        window.show();
    }
    ~DigitalMeterPreview()
    {
        while (ui_kit::ModalOverlay* overlay = dialogs.openOverlay())
            overlay->cancel();
        m_road.hub().removeWidget("previewWidget");
        testing_support::drainEvents();
    }

    const DigitalMeter& record() const { return *m_record; }
    gauges::DigitalMeter* gauge() const
    {
        return preview->findChild<gauges::DigitalMeter*>("digitalMeterGauge");
    }
    void tap(const QString& key)
    {
        auto* row = panel->findChild<panels::SettingsRow*>(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        Dialogs::settle();
    }

    QWidget window;
    DigitalMeterState* preview = nullptr;
    DigitalMeterSettings* panel = nullptr;
    Dialogs dialogs;
    std::optional<double> lastDelivered;

private:
    void replace(const instruments::ControlWidgetCopy& changes, const instruments::MeterCopy& own)
    {
        m_record = m_record->copyWith(changes, own);
        preview->setRecord(m_record);
        panel->setValues(PanelValues{bundle()});
    }

    DigitalMeterSettingsValues bundle()
    {
        const DigitalMeter& meter = *m_record;
        DigitalMeterSettingsValues values;
        values.textColor = meter.textColor();
        values.resolution = meter.resolution();
        values.dataType = meter.dataType();
        values.lowerLimit = meter.limits().lowerLimit;
        values.lowerLimitColor = meter.limits().lowerLimitColor;
        values.upperLimit = meter.limits().upperLimit;
        values.upperLimitColor = meter.limits().upperLimitColor;
        values.enableLowerLimit = meter.limits().enableLowerLimit;
        values.enableUpperLimit = meter.limits().enableUpperLimit;
        values.displayWindowInMicroseconds = meter.displayWindowInMicroseconds();
        values.onTextColorChanged = [this](Argb color) {
            instruments::MeterCopy own;
            own.textColor = color;
            replace({}, own);
        };
        values.onResolutionChanged = [this](std::int64_t resolution) {
            instruments::MeterCopy own;
            own.resolution = resolution;
            replace({}, own);
        };
        values.onDataTypeChanged = [this](common::DataType type) {
            instruments::ControlWidgetCopy changes;
            changes.dataType = type;
            replace(changes, {});
        };
        values.onDisplayWindowChanged = [this](std::int64_t microseconds) {
            instruments::ControlWidgetCopy changes;
            changes.displayWindowInMicroseconds = microseconds;
            replace(changes, {});
        };
        return values;
    }

    PanelRoad& m_road;
    std::shared_ptr<const DigitalMeter> m_record;
};

TEST(DigitalMeterPanelRoad, ResolutionColourAndRmsReachThePreview)
{
    PanelRoad road;
    ASSERT_TRUE(road.connected);
    // A 5 Hz sine of amplitude 2.5 at 1 kS/s.
    const std::string ai0 = road.signalId("/AI0/Sig/AI0");
    ASSERT_FALSE(ai0.empty());
    DigitalMeterPreview page(road, ai0);
    const QString id = QString::fromStdString(ai0);

    page.tap("digital_resolution");
    EXPECT_EQ(page.dialogs.marked(), "2");
    page.dialogs.choose("3");
    page.tap("digital_text_color");
    ASSERT_NE(page.dialogs.colorPicker(), nullptr);
    const QColor amber(255, 193, 7);
    page.dialogs.colorPicker()->setColor(amber);
    page.dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(page.record().resolution(), 3);
    EXPECT_EQ(page.record().textColor(), amber.rgba());
    EXPECT_EQ(page.panel->findChild<panels::ColorRow*>("digital_text_color")->shownColor(), amber);

    for (int i = 0; i < 20 && !page.lastDelivered; ++i)
        road.step();
    ASSERT_TRUE(page.lastDelivered.has_value());
    road.step();
    ASSERT_NE(page.gauge(), nullptr);
    const QString act = page.gauge()->cellText(id);
    EXPECT_TRUE(act.contains(common::toFixed(*page.lastDelivered, 3))) << act.toStdString();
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
        10000));
    // A whole window of samples, then the statistics worker's RMS.
    for (int i = 0; i < 6; ++i)
        road.step();
    page.lastDelivered.reset();
    for (int i = 0; i < 10 && !page.lastDelivered; ++i)
        road.step();
    ASSERT_TRUE(page.lastDelivered.has_value());
    road.step();
    const double rms = *page.lastDelivered;
    EXPECT_NEAR(rms, 2.5 / std::sqrt(2.0), 0.02);
    const QString shown = page.gauge()->cellText(id);
    EXPECT_TRUE(shown.contains(common::toFixed(rms, 3))) << shown.toStdString();
    EXPECT_EQ(page.gauge()->cellColor(id), amber);
}

} // namespace
