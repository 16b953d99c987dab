// The meter family over the real live data hub, bridge, plug-in and bench
// device QV-1001 on its manual clock, subscribed as the settings' subscription
// routine does it; the LED's beep through the real alert plug-in.

#include "live_road.h"
#include "quorvane/gauges/analog_meter.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane/platform/plugin_host.h"
#include "quorvane_alert/quorvane_alert.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/testing/sim_module.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using bridge_test::advanceBenchClock;
using live_road::Road;
using live_road::waitFor;
using namespace instruments;
using instruments::detail::AnalogMeterState;
using instruments::detail::DigitalMeterState;
using instruments::detail::LedState;
using namespace std::chrono_literals;

// AI3 counts its samples, so its newest value is known.
const std::string kMeterBench =
    signals_feature::testing::quenbyBench(std::string(signals_feature::testing::kTwoSines) + R"(,
        {"id": "AI3", "kind": "AI", "waveform": "Counter", "sampleRate": 1000})",
                                          R"("functionBlockTypes": [], "functionBlocks": [])");

// The creator's callbacks over the road: the catalogue's lookup and the hub's
// subscriptions, as the subscription routine of the settings does them.
ControlWidgetCallbacks roadCallbacks(Road& road)
{
    ControlWidgetCallbacks callbacks;
    callbacks.signalsBlocListener = road.signalsLayer->signalEvents();
    callbacks.checkExistence = [&road](const std::string& id) {
        road.bloc().add(signals_feature::CheckSignalExistenceEvent{id});
    };
    callbacks.initializeWidgetFunction = [&road](common::InstrumentDataController& controller,
                                                 const ControlWidget& record) {
        auto& hub = road.hub();
        hub.sendController(record.id(), &controller);
        const auto& list = road.catalogue().signalList();
        std::vector<common::SignalInfo> used;
        std::vector<common::SignalInfo> unused;
        for (const auto& id : record.signalIds()) {
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&](const auto& info) { return info.id == id; });
            if (found != list.end())
                (found->used ? used : unused).push_back(*found);
        }
        std::vector<std::string> usedIds;
        for (const auto& info : used)
            usedIds.push_back(info.id);
        for (const auto& dropped : hub.addWidgetSignals(usedIds, record.id()))
            common::runDetached(hub.unsubscribeFromSignal(dropped, record.id()), {});
        for (const auto& id : usedIds)
            common::runDetached(hub.subscribeToSignal(id, record.id(), record.dataType(),
                                                      record.displayWindowInMicroseconds()),
                                {});
        used.insert(used.end(), unused.begin(), unused.end());
        return used;
    };
    return callbacks;
}

MeterCommon roadCommon(const std::string& id, std::vector<std::string> ids)
{
    MeterCommon common;
    common.id = id;
    common.name = id;
    common.signalIds = std::move(ids);
    common.state = ControlWidgetState::viewing;
    return common;
}

// One fetch of the live poller, and its delivery when it brought data.
void poll(Road& road, const common::InstrumentDataController& controller)
{
    QSignalSpy fetched(&road.facade(), &bridge::OpenDAQFlutter::fetchDataStream);
    QSignalSpy delivered(&controller, &common::InstrumentDataController::delivered);
    road.signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                            road.catalogue().signalList(),
                                            road.hub().polledSignals());
    ASSERT_TRUE(waitFor([&] { return fetched.count() > 0; }));
    if (!fetched.at(0).at(0).value<bridge::FetchData>().data.isEmpty())
        EXPECT_TRUE(waitFor([&] { return delivered.count() > 0; }));
}

// The newest value each signal brought the instrument.
struct Delivered
{
    std::map<std::string, double> values;

    void follow(common::InstrumentDataController& controller)
    {
        QObject::connect(&controller, &common::InstrumentDataController::delivered,
                         [this](const common::InstrumentData& data) {
                             for (const auto& [id, value] : std::get<common::LiveData>(data))
                                 if (const auto* number =
                                         std::get_if<std::optional<double>>(&value);
                                     number && *number)
                                     values[id] = **number;
                         });
    }
};

TEST(MetersRoad, AnAnalogMeterFollowsTheActValue)
{
    Road road(false, kMeterBench);
    ASSERT_TRUE(road.connected);
    const std::string ai3 = road.signalEndingWith("/AI3/Sig/AI3");
    ASSERT_FALSE(ai3.empty());
    AnalogMeter::Fields fields;
    fields.minValue = 0.0;
    fields.maxValue = 1e9;
    AnalogMeterState state(std::make_shared<AnalogMeter>(roadCommon("analog_meter_road", {ai3}),
                                                         fields, roadCallbacks(road)));
    Delivered delivered;
    delivered.follow(state.dataChannel());
    state.resize(300, 300);
    state.show();
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    QTest::qWait(0);
    // The first fetch makes the readers.
    poll(road, state.dataChannel());
    // The meter builds its content again when the catalogue is refreshed after the connect's
    // core events, which a busy machine delays past the first deliveries; a gauge built after a
    // delivery waits for the next one. So values come until the gauge shown has taken one.
    const auto shownGauge = [&]() -> gauges::AnalogMeter* {
        for (auto* gauge : state.findChildren<gauges::AnalogMeter*>("analogMeterGauge"))
            if (gauge->isVisible())
                return gauge;
        return nullptr;
    };
    const auto shows = [&](gauges::AnalogMeter* gauge) {
        return gauge && delivered.values.contains(ai3) &&
               gauge->currentValue() == delivered.values[ai3];
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (shows(shownGauge()))
                return true;
            EXPECT_TRUE(advanceBenchClock(100ms));
            poll(road, state.dataChannel());
            return false;
        },
        20000));

    std::vector<double> seen{shownGauge()->currentValue()};
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(advanceBenchClock(100ms));
        poll(road, state.dataChannel());
        auto* gauge = shownGauge();
        ASSERT_NE(gauge, nullptr);
        // The gauge takes the value on its next update, which a busy machine can delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows(gauge); }, 20000))
            << gauge->currentValue() << " shown, " << delivered.values[ai3] << " delivered";
        seen.push_back(gauge->currentValue());
    }
    // The counter's newest sample: 100 more after every 100 ms at 1 kS/s.
    EXPECT_NEAR(seen[1] - seen[0], 100, 1);
    EXPECT_NEAR(seen[2] - seen[1], 100, 1);
    road.hub().removeWidget("analog_meter_road");
}

TEST(MetersRoad, ADigitalMeterShowsTwoValuesAndOneMissingCell)
{
    Road road(false, kMeterBench);
    ASSERT_TRUE(road.connected);
    const std::string ai0 = road.signalEndingWith("/AI0/Sig/AI0");
    const std::string ai1 = road.signalEndingWith("/AI1/Sig/AI1");
    const std::string unknown = "QV-1001/IO/AI9/Sig/AI9";
    DigitalMeter::Fields fields;
    fields.resolution = 3;
    DigitalMeterState state(std::make_shared<DigitalMeter>(
        roadCommon("digital_meter_road", {ai0, ai1, unknown}), fields, roadCallbacks(road)));
    Delivered delivered;
    delivered.follow(state.dataChannel());
    state.resize(600, 200);
    state.show();
    ASSERT_TRUE(road.waitForTheConnectsRefresh());
    QTest::qWait(0);
    // The first fetch makes the readers.
    poll(road, state.dataChannel());
    ASSERT_TRUE(advanceBenchClock(100ms));
    poll(road, state.dataChannel());

    auto* gauge = state.findChild<gauges::DigitalMeter*>("digitalMeterGauge");
    ASSERT_NE(gauge, nullptr);
    ASSERT_EQ(gauge->cellCount(), 3);
    EXPECT_FALSE(gauge->cell(0).missing);
    EXPECT_FALSE(gauge->cell(1).missing);
    EXPECT_TRUE(gauge->cell(2).missing);
    for (const auto& id : {ai0, ai1}) {
        ASSERT_TRUE(delivered.values.contains(id)) << id;
        EXPECT_TRUE(gauge->cellText(QString::fromStdString(id))
                        .contains(QString::number(delivered.values[id], 'f', 3)))
            << gauge->cellText(QString::fromStdString(id)).toStdString();
    }
    road.hub().removeWidget("digital_meter_road");
}

// The app's channel to the real plug-in, with every answer kept.
class RecordingAlert final : public quorvane_alert::QuorvaneAlertPlatform
{
public:
    explicit RecordingAlert(platform::BinaryMessenger* messenger) : m_channel(messenger) {}

    QCoro::Task<> playShortBeep() override
    {
        ++started;
        try {
            co_await m_channel.playShortBeep();
            ++played;
        } catch (const quorvane_alert::AlertChannelError& error) {
            failures.push_back(error.what());
            throw;
        }
    }

    int started = 0;
    int played = 0;
    std::vector<std::string> failures;

private:
    quorvane_alert::MethodChannelQuorvaneAlert m_channel;
};

// USER latches until a tap; TIME until its latch time has passed.
class LedLatchRoad : public ::testing::TestWithParam<gauges::AlertReset>
{};

TEST_P(LedLatchRoad, AnLedLatchesBeepsThroughThePlugInAndIsReleased)
{
    const gauges::AlertReset reset = GetParam();
    platform::BinaryMessenger messenger;
    platform::PluginHost plugins(&messenger);
    ASSERT_TRUE(
        plugins.loadPlugin(QCoreApplication::applicationDirPath() + "/libquorvane_alert_plugin.so",
                           "QuorvaneAlertPluginCApiRegisterWithRegistrar"));
    auto alert = std::make_unique<RecordingAlert>(&messenger);
    auto* recording = alert.get();
    quorvane_alert::QuorvaneAlert::closeWindow();
    quorvane_alert::QuorvaneAlertPlatform::setInstance(std::move(alert));

    {
        Road road(false, kMeterBench);
        ASSERT_TRUE(road.connected);
        const std::string ai1 = road.signalEndingWith("/AI1/Sig/AI1");
        auto common = roadCommon("led_road", {ai1});
        common.limits.enableUpperLimit = true;
        common.limits.upperLimit = 0.5;
        Led::Fields fields;
        fields.enableSoundAlert = true;
        fields.resetType = reset;
        fields.timeoutInMs = 300;
        LedState state(std::make_shared<Led>(common, fields, roadCallbacks(road)));
        state.resize(300, 200);
        state.show();
        ASSERT_TRUE(road.waitForTheConnectsRefresh());
        QTest::qWait(0);
        poll(road, state.dataChannel());

        // A 3 Hz sine of amplitude 2 passes 0.5 within the first 100 ms.
        for (int step = 0; step < 5 && !(state.ledWidget() &&
                                         state.ledWidget()->isHeld(QString::fromStdString(ai1)));
             ++step) {
            ASSERT_TRUE(advanceBenchClock(100ms));
            poll(road, state.dataChannel());
        }
        auto* led = state.ledWidget();
        ASSERT_NE(led, nullptr);
        ASSERT_TRUE(led->isHeld(QString::fromStdString(ai1)));
        EXPECT_TRUE(waitFor([&] { return recording->played > 0 || !recording->failures.empty(); }));
        EXPECT_GE(recording->played, 1);
        EXPECT_EQ(recording->failures, std::vector<std::string>{});

        if (reset == gauges::AlertReset::user) {
            QTest::mouseClick(led, Qt::LeftButton, {}, led->rect().center());
            EXPECT_FALSE(led->isHeld(QString::fromStdString(ai1)));
        } else {
            // No more values: the latch lets go by itself after its time.
            EXPECT_TRUE(waitFor([&] { return !led->isHeld(QString::fromStdString(ai1)); }));
        }
        // A beep asked for just before the release is answered before the road goes.
        EXPECT_TRUE(waitFor([&] {
            return recording->started == recording->played + int(recording->failures.size());
        }));
        road.hub().removeWidget("led_road");
    }
    quorvane_alert::QuorvaneAlert::closeWindow();
    quorvane_alert::QuorvaneAlertPlatform::setInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(MetersRoad, LedLatchRoad,
                         ::testing::Values(gauges::AlertReset::user, gauges::AlertReset::time),
                         [](const ::testing::TestParamInfo<gauges::AlertReset>& info) {
                             return info.param == gauges::AlertReset::user ? std::string("User")
                                                                           : std::string("Time");
                         });

} // namespace
