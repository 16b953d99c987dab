/*
 * Runs the views of the four meters as real widgets and reads back what their gauges show.
 * Catalogue plays the creator's side: it resolves signal ids for a record, counts those
 * resolutions and notes which ids a view asked to have checked. A typical test builds a record
 * from it, shows the state with showAt(), pushes values into dataChannel() and inspects the gauge,
 * the card or the noted ids. The sound tests also swap the alert platform for a counter. The
 * callbacks point back at the Catalogue, so it has to outlive the states.
 */
#include "quorvane/gauges/analog_meter.h"
#include "quorvane/gauges/bar_widget.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/instruments/control_widget_visibility.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane_alert/quorvane_alert.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace instruments;
using detail::AnalogMeterState;
using detail::BarState;
using detail::DigitalMeterState;
using detail::LedState;

// With `used` false the signal is known but inactive, which the analog meter and the bar report as
// an error text, and the digital meter and the LED as a cell marked [Unused].
common::SignalInfo catalogued(const std::string& id, bool used = true)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id;
    info.unit = "V";
    info.used = used;
    info.color = 0xFF2196F3;
    return info;
}

// The creator's side: a catalogue that resolves the ids it knows, and the
// existence checks asked for.
struct Catalogue
{
    Catalogue()
    {
        // The lambdas below capture `this`, so a copied or moved Catalogue would carry callbacks
        // that still write to the first one. Use it in place.
        callbacks.signalsBlocListener = channel;
        callbacks.initializeWidgetFunction = [this](common::InstrumentDataController&,
                                                    const ControlWidget& record) {
            ++initializations;
            std::vector<common::SignalInfo> used;
            std::vector<common::SignalInfo> unused;
            // Used signals come before unused ones, each group in the order of the requested ids,
            // and unknown ids are dropped: b, x, a gives a, b. A view can notice x only by its
            // absence.
            for (const auto& id : record.signalIds())
                for (const auto& info : known)
                    if (info.id == id)
                        (info.used ? used : unused).push_back(info);
            used.insert(used.end(), unused.begin(), unused.end());
            return used;
        };
        callbacks.checkExistence = [this](const std::string& id) {
            checked.push_back(id);
        };
    }

    MeterCommon common(std::vector<std::string> ids,
                       ControlWidgetState state = ControlWidgetState::viewing) const
    {
        MeterCommon result;
        result.id = "meter_1";
        result.name = "Meter";
        result.signalIds = std::move(ids);
        result.state = state;
        return result;
    }

    std::shared_ptr<common::SignalEventChannel> channel =
        std::make_shared<common::SignalEventChannel>();
    ControlWidgetCallbacks callbacks;
    std::vector<common::SignalInfo> known{catalogued("a"), catalogued("b", false), catalogued("c")};
    int initializations = 0;
    std::vector<std::string> checked;
};

common::LiveData values(std::initializer_list<std::pair<const char*, std::optional<double>>> list)
{
    common::LiveData data;
    for (const auto& [id, value] : list)
        data.insert({id, common::LiveValue(value)});
    return data;
}

template <typename State>
void showAt(State& state, QSize size)
{
    // The size is set before showing so that the first layout can use it, and qWait(0) runs the
    // pending events. Checks that follow, such as the bar's divisions, depend on that layout.
    state.resize(size);
    state.show();
    QTest::qWait(0);
}

TEST(AnalogMeterView, TheNeedleFollowsTheFirstValueAndStaysOnAnEmptyOne)
{
    Catalogue c;
    AnalogMeter::Fields fields;
    fields.minValue = 0.0;
    fields.maxValue = 100.0;
    AnalogMeterState state(std::make_shared<AnalogMeter>(c.common({"a"}), fields, c.callbacks));
    showAt(state, {300, 300});
    auto* gauge = state.findChild<gauges::AnalogMeter*>("analogMeterGauge");
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->currentValue(), 0);
    // The expected angles fit 130 + 280 * value / 100 with the value held to 0..100: 25 gives 130
    // + 70 = 200, 150 counts as 100 and gives 410, and -5 counts as 0 and gives 130.
    for (const auto& [value, angle] :
         std::vector<std::pair<double, double>>{{150, 410}, {-5, 130}, {25, 200}}) {
        state.dataChannel().add(values({{"a", value}}));
        EXPECT_DOUBLE_EQ(gauge->needleAngle(), angle) << value;
    }
    EXPECT_TRUE(c.checked.empty());
    // An empty value asks for the signal and leaves the needle.
    state.dataChannel().add(values({{"a", std::nullopt}}));
    EXPECT_DOUBLE_EQ(gauge->needleAngle(), 200);
    EXPECT_EQ(c.checked, std::vector<std::string>{"a"});
}

TEST(AnalogMeterView, ValueColoursFollowTheEnabledLimits)
{
    MeterLimits limits;
    limits.enableUpperLimit = true;
    limits.enableLowerLimit = true;
    limits.upperLimit = 80.0;
    limits.lowerLimit = 20.0;
    // Both switches are on, so 90 is over the upper limit of 80 and 10 is under the lower limit of
    // 20, while 50 lies between them and stays white.
    const auto dial = dialLimits(limits);
    EXPECT_EQ(gauges::needleValueColor(90, dial), QColor::fromRgba(kDefaultUpperLimitColor));
    EXPECT_EQ(gauges::needleValueColor(10, dial), QColor::fromRgba(kDefaultLowerLimitColor));
    EXPECT_EQ(gauges::needleValueColor(50, dial), QColor(Qt::white));
}

TEST(MeterViews, ErrorTextsOfTheMeters)
{
    Catalogue c;
    const auto errorText = [](QWidget& state) {
        auto* text = state.findChild<AutoFitText*>();
        // Without an error text the result is an empty string, so a view that shows its gauge
        // fails the comparison and does not crash the test.
        return text ? text->label()->text() : QString();
    };
    struct Case
    {
        std::vector<std::string> ids;
        QString text;
    };
    // With no ids the name is blank, which leaves two spaces in the text. The analog meter and the
    // bar name just the first id, so y is not mentioned, and an inactive signal has its own
    // wording.
    for (const auto& [ids, text] : std::vector<Case>{
             {{}, "Signal  not found!"},
             {{"x", "y"}, "Signal x not found!"},
             {{"b"}, "Signal b not active!"},
         }) {
        AnalogMeterState analog(
            std::make_shared<AnalogMeter>(c.common(ids), AnalogMeter::Fields{}, c.callbacks));
        showAt(analog, {200, 200});
        EXPECT_EQ(errorText(analog), text);
        BarState bar(std::make_shared<Bar>(c.common(ids), Bar::Fields{}, c.callbacks));
        showAt(bar, {200, 200});
        EXPECT_EQ(errorText(bar), text);
    }
    DigitalMeterState digital(
        std::make_shared<DigitalMeter>(c.common({"x", "y"}), DigitalMeter::Fields{}, c.callbacks));
    showAt(digital, {200, 200});
    // The digital meter and the LED list both missing ids, joined by a comma, where the other two
    // stop at the first.
    EXPECT_EQ(errorText(digital), "Signal x, y not found!");
    LedState led(std::make_shared<Led>(c.common({"x", "y"}), Led::Fields{}, c.callbacks));
    showAt(led, {200, 200});
    EXPECT_EQ(errorText(led), "Signal x, y not found!");
}

TEST(BarView, DivisionsFollowTheExtentAlongTheBar)
{
    // The later pairs sit on edges where the count steps up: 299 still gives 2 and 300 gives 3,
    // 449 gives 4 and 450 gives 5.
    for (const auto& [extent, divisions] :
         std::vector<std::pair<double, int>>{{250, 2}, {299, 2}, {300, 3}, {449, 4}, {450, 5}})
        EXPECT_EQ(barDivisions(extent), divisions) << extent;

    Catalogue c;
    Bar::Fields fields;
    fields.axis = Qt::Horizontal;
    BarState state(std::make_shared<Bar>(c.common({"a"}), fields, c.callbacks));
    showAt(state, {700, 200});
    auto* gauge = state.findChild<gauges::BarWidget*>("barGauge");
    ASSERT_NE(gauge, nullptr);
    // A horizontal bar takes its extent from the width of the widget around the gauge, not from
    // the height. The floor of 6 below keeps the comparison from passing on a container that was
    // not laid out wide.
    EXPECT_EQ(gauge->scale().properties().divisions, barDivisions(gauge->parentWidget()->width()));
    EXPECT_GE(gauge->scale().properties().divisions, 6);
    // The bar hands values on and asks for nothing.
    state.dataChannel().add(values({{"a", 42.0}}));
    EXPECT_EQ(gauge->currentValue(), 42.0);
    state.dataChannel().add(values({{"a", std::nullopt}}));
    EXPECT_EQ(gauge->currentValue(), 42.0);
    EXPECT_TRUE(c.checked.empty());
}

TEST(DigitalMeterView, UsedAndUnusedCellsAndTheLegend)
{
    Catalogue c;
    auto common = c.common({"a", "b"});
    common.showTitle = true;
    common.limits.enableUpperLimit = true;
    common.limits.enableLowerLimit = true;
    // The limits cross, so 85 breaks both: it is above 80 and below 90. The colour check below can
    // then show which limit wins.
    common.limits.upperLimit = 80.0;
    common.limits.lowerLimit = 90.0;
    DigitalMeterState state(
        std::make_shared<DigitalMeter>(common, DigitalMeter::Fields{}, c.callbacks));
    std::vector<gauges::SignalValues> published;
    // Connected before the state is shown, so anything published at start-up would be counted too.
    // The size of 1 after the first add shows that there was nothing.
    QObject::connect(&state.valueStream(), &gauges::SignalValueStream::valuesAdded,
                     [&](const gauges::SignalValues& v) { published.push_back(v); });
    showAt(state, {400, 250});
    auto* gauge = state.findChild<gauges::DigitalMeter*>("digitalMeterGauge");
    ASSERT_NE(gauge, nullptr);
    ASSERT_EQ(gauge->cellCount(), 2);
    EXPECT_EQ(gauge->cell(1).name, "b [Unused]");
    EXPECT_EQ(state.card()->legendBelow(), nullptr);

    state.dataChannel().add(values({{"a", 85.0}}));
    ASSERT_EQ(published.size(), 1u);
    ASSERT_EQ(published[0].size(), 2);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(published[0][0], (QPair<QString, double>("a", 85.0)));
    // The unused signal keeps its place in the published values, with NaN as its number. NaN does
    // not equal itself, so an equality check could not be used.
    EXPECT_TRUE(std::isnan(published[0][1].second));
    // The lower limit wins.
    EXPECT_EQ(gauge->cellColor("a"), QColor::fromRgba(kDefaultLowerLimitColor));
    EXPECT_TRUE(c.checked.empty());
    // Without the used signal: one check, and the map still goes out.
    state.dataChannel().add(values({}));
    EXPECT_EQ(c.checked, std::vector<std::string>{"a"});
    EXPECT_EQ(published.size(), 2u);

    DigitalMeterState single(
        std::make_shared<DigitalMeter>(c.common({"a"}), DigitalMeter::Fields{}, c.callbacks));
    showAt(single, {400, 250});
    EXPECT_NE(single.card()->legendBelow(), nullptr);
}

TEST(LedView, LabelsAndExistenceChecks)
{
    Catalogue c;
    LedState one(std::make_shared<Led>(c.common({"a"}), Led::Fields{}, c.callbacks));
    showAt(one, {300, 200});
    ASSERT_NE(one.ledWidget(), nullptr);
    EXPECT_NE(one.card()->legendBelow(), nullptr);

    LedState two(std::make_shared<Led>(c.common({"a", "b", "x"}), Led::Fields{}, c.callbacks));
    showAt(two, {500, 200});
    auto* led = two.ledWidget();
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(two.card()->legendBelow(), nullptr);
    ASSERT_EQ(led->cellCount(), 3);
    EXPECT_EQ(led->cell(0).name, "a");
    EXPECT_EQ(led->cell(1).name, "b [Unused]");
    // The unknown id still gets a cell, placed after the used and the unused one, although the
    // catalogue returned nothing for it.
    EXPECT_TRUE(led->cell(2).missing);

    // The unused signal never asks; the used and the unknown one do.
    two.dataChannel().add(values({{"b", 1.0}}));
    EXPECT_EQ(c.checked, (std::vector<std::string>{"a", "x"}));
}

TEST(LedView, AnUnsupportedResetReachesTheErrorSinkOnce)
{
    Catalogue c;
    std::vector<QString> reports;
    // The sink refers to the local `reports` and is not tied to one state, so it has to be taken
    // off before the test returns.
    setMeterErrorSink([&](const QString& message) { reports.push_back(message); });
    for (const auto reset : {gauges::AlertReset::none, gauges::AlertReset::undefined}) {
        reports.clear();
        Led::Fields fields;
        fields.resetType = reset;
        LedState state(std::make_shared<Led>(c.common({"a"}), fields, c.callbacks));
        showAt(state, {200, 200});
        // Three values arrive but one report is expected, so the report must not be repeated for
        // each value.
        for (const double value : {1.0, 2.0, 3.0})
            state.dataChannel().add(values({{"a", value}}));
        EXPECT_EQ(reports.size(), 1u) << gauges::alertResetText(reset).toStdString();
    }
    setMeterErrorSink({});
}

TEST(MeterViews, TheSameRecordResolvesAgainOnlyForTheAnalogMeterAndTheBar)
{
    Catalogue c;
    const auto analog =
        std::make_shared<AnalogMeter>(c.common({"a"}), AnalogMeter::Fields{}, c.callbacks);
    const auto bar = std::make_shared<Bar>(c.common({"a"}), Bar::Fields{}, c.callbacks);
    const auto digital =
        std::make_shared<DigitalMeter>(c.common({"a"}), DigitalMeter::Fields{}, c.callbacks);
    const auto led = std::make_shared<Led>(c.common({"a"}), Led::Fields{}, c.callbacks);
    for (const auto& [record, again] : std::vector<std::pair<ControlWidgetRecord, int>>{
             {analog, 1}, {bar, 1}, {digital, 0}, {led, 0}}) {
        std::unique_ptr<ControlWidgetLiveState> state(createMeterView(record));
        ASSERT_TRUE(state);
        showAt(*state, {200, 200});
        // Taken after the view is up, so the resolution done at start-up is not counted. The
        // totals are 2 for the analog meter and the bar, the second from the copy, and 1 for the
        // other two.
        const int before = c.initializations;
        state->setRecord(record);
        EXPECT_EQ(c.initializations - before, again) << record->id();
        // A copy with equal values resolves again in every kind.
        state->setRecord(record->copyWith({}));
        EXPECT_EQ(c.initializations - before, again + 1);
    }
}

// Counts the beeps that reach the plug-in's side.
class CountingAlert final : public quorvane_alert::QuorvaneAlertPlatform
{
public:
    // The counter belongs to the fixture and is held by plain pointer, so the alert must be
    // removed before the fixture goes, which TearDown() does.
    explicit CountingAlert(int* count) : m_count(count) {}
    QCoro::Task<> playShortBeep() override
    {
        ++*m_count;
        co_return;
    }

private:
    int* m_count;
};

class LedSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The alert state is static and shared by the whole program, so it is reset here and again
        // in TearDown() to keep one test from affecting the next.
        quorvane_alert::QuorvaneAlert::closeWindow();
        quorvane_alert::QuorvaneAlertPlatform::setInstance(std::make_unique<CountingAlert>(&beeps));
    }
    void TearDown() override
    {
        quorvane_alert::QuorvaneAlert::closeWindow();
        quorvane_alert::QuorvaneAlertPlatform::setInstance(nullptr);
    }

    std::shared_ptr<Led> alarmingLed(ControlWidgetState state)
    {
        auto common = c.common({"a"}, state);
        common.limits.enableUpperLimit = true;
        common.limits.upperLimit = 0.5;
        Led::Fields fields;
        fields.enableSoundAlert = true;
        return std::make_shared<Led>(common, fields, c.callbacks);
    }

    // Puts the LED in alarm; the beeps it caused.
    int alarm(LedState& state)
    {
        // The count runs on over the whole test, so the difference is returned. isHeld is checked
        // as well, so that 0 means a muted alarm and not an alarm that failed to start.
        const int before = beeps;
        state.dataChannel().add(values({{"a", 1.0}}));
        QTest::qWait(0);
        EXPECT_TRUE(state.ledWidget()->isHeld("a"));
        return beeps - before;
    }

    Catalogue c;
    int beeps = 0;
};

TEST_F(LedSoundTest, BeepsOnlyOnAVisiblePageOutsideThePreviewAndTheSettings)
{
    {
        LedState state(alarmingLed(ControlWidgetState::viewing));
        showAt(state, {200, 200});
        EXPECT_TRUE(state.soundEnabled());
        EXPECT_EQ(alarm(state), 1);
    }
    quorvane_alert::QuorvaneAlert::closeWindow();
    {
        LedState preview(alarmingLed(ControlWidgetState::previewing));
        showAt(preview, {200, 200});
        EXPECT_FALSE(preview.soundEnabled());
        EXPECT_EQ(alarm(preview), 0);
    }
    {
        QWidget page;
        // The state is not handed this object; the page they share as parent is their link. It
        // turns invisible only after the page is shown, so the state has to follow a change made
        // while it is running.
        auto* visibility = new ControlWidgetVisibility(&page);
        auto* state = new LedState(alarmingLed(ControlWidgetState::viewing), &page);
        page.resize(200, 200);
        state->resize(200, 200);
        page.show();
        QTest::qWait(0);
        visibility->setVisible(false);
        EXPECT_FALSE(state->soundEnabled());
        EXPECT_EQ(alarm(*state), 0);
    }
    {
        // Has to come before alarmingLed(), which passes c.callbacks to the record it builds.
        c.callbacks.settingsWidget = [](const ControlWidget&) {
            return new QWidget;
        };
        auto* state = new LedState(alarmingLed(ControlWidgetState::editing));
        ui_kit::NavigationStack stack(state);
        stack.resize(200, 200);
        stack.show();
        QTest::qWait(0);
        auto* settings = state->card()->settingsButton();
        ASSERT_NE(settings, nullptr);
        settings->click();
        // The LED must still hold its alarm under the open settings, without a beep. After the pop
        // and a turn of the event loop, the same state has its sound enabled again.
        EXPECT_TRUE(state->settingsOpen());
        EXPECT_FALSE(state->soundEnabled());
        EXPECT_EQ(alarm(*state), 0);
        stack.pop();
        QTest::qWait(0);
        EXPECT_FALSE(state->settingsOpen());
        EXPECT_TRUE(state->soundEnabled());
    }
}

} // namespace
