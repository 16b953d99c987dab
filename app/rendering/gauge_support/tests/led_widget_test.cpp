#include "quorvane/gauges/led_widget.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>
#include <quorvanem/common/clock.h>

using namespace gauges;
using namespace std::chrono_literals;
using common::ManualClock;

namespace {

// Stands in for the app's alert client with its process-wide 250 ms throttle.
class FakeAlert final : public AlertSoundClient
{
public:
    explicit FakeAlert(ManualClock& clock) : m_clock(clock) {}

    // Milliseconds since the manual clock's start.
    std::int64_t now() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   m_clock.now().time_since_epoch())
            .count();
    }

    void playShortBeep(std::function<void(bool)> onResult) override
    {
        requests.push_back(now());
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("SOUND_PLAY_ERROR");
        }
        const bool throttled = lastPlayed >= 0 && now() - lastPlayed < 250;
        if (!throttled) {
            lastPlayed = now();
            played.push_back(now());
        }
        onResult(!throttled);
    }

    std::vector<std::int64_t> requests;
    std::vector<std::int64_t> played;
    std::int64_t lastPlayed = -1;
    bool throwNext = false;

private:
    ManualClock& m_clock;
};

const QColor normal(Qt::green);
const QColor upperColor(Qt::red);
const QColor lowerColor(Qt::blue);

LedWidgetOptions options(AlertReset reset)
{
    LedWidgetOptions o;
    o.meterSignals = {{"ai0", {QStringLiteral("AI 0"), "V"}},
                      {"ai1", {QStringLiteral("AI 1"), "V"}}};
    o.constraints = {400, 200};
    o.color = normal;
    o.enableUpperLimit = true;
    o.upperLimit = 10;
    o.upperLimitColor = upperColor;
    o.lowerLimitColor = lowerColor;
    o.enableSoundAlert = true;
    o.timeoutInMs = 2000;
    o.resetType = reset;
    return o;
}

struct Fixture
{
    explicit Fixture(AlertReset reset, LedWidgetOptions o = {})
    {
        if (o.meterSignals.isEmpty())
            o = options(reset);
        auto fake = std::make_unique<FakeAlert>(clock);
        alert = fake.get();
        led = std::make_unique<LedWidget>(&stream, o, std::move(fake), &clock);
        led->resize(400, 200);
    }

    void value(double v, const char* id = "ai0") { stream.add({{id, v}}); }

    void tap()
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(50, 50),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(led.get(), &release);
    }

    ManualClock clock;
    SignalValueStream stream;
    FakeAlert* alert = nullptr;
    std::unique_ptr<LedWidget> led;
};

} // namespace

TEST(LedGauge, AutoFollowsEachValueAndBeepsPerViolation)
{
    Fixture f(AlertReset::automatic);
    const std::pair<double, QColor> steps[] = {
        {9, normal}, {10, upperColor}, {11, upperColor}, {9, normal}};
    for (const auto& [v, color] : steps) {
        f.value(v);
        EXPECT_EQ(f.led->lightColor("ai0"), color) << v;
        f.clock.advance(100ms);
    }
    EXPECT_EQ(f.alert->requests, (std::vector<std::int64_t>{100, 200}));
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{100})); // 200 is inside the throttle
    EXPECT_FALSE(f.led->isAlarmSounding());
}

TEST(LedGauge, UserResetLatchesAndBeepsUntilTapped)
{
    Fixture f(AlertReset::user);
    f.value(9);
    EXPECT_EQ(f.led->lightColor("ai0"), normal);
    f.value(11);
    f.value(9);
    EXPECT_EQ(f.led->lightColor("ai0"), upperColor);
    EXPECT_TRUE(f.led->isHeld("ai0"));
    f.clock.advance(1600ms);
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{0, 500, 1000, 1500}));
    f.tap();
    EXPECT_EQ(f.led->lightColor("ai0"), normal);
    EXPECT_FALSE(f.led->isAlarmSounding());
    f.clock.advance(2000ms);
    EXPECT_EQ(f.alert->played.size(), 4u);
}

TEST(LedGauge, ANewViolationReplacesTheHeldColour)
{
    LedWidgetOptions o = options(AlertReset::user);
    o.enableLowerLimit = true;
    o.lowerLimit = 0;
    Fixture f(AlertReset::user, o);
    f.value(11);
    f.value(-1);
    f.value(5);
    EXPECT_EQ(f.led->lightColor("ai0"), lowerColor);
}

TEST(LedGauge, TimeResetReleasesAfterTheLastViolation)
{
    Fixture f(AlertReset::time);
    f.value(11);
    f.clock.advance(1500ms);
    f.value(12);
    f.value(5);
    f.clock.advance(1999ms); // t = 3499
    EXPECT_TRUE(f.led->isHeld("ai0"));
    EXPECT_TRUE(f.led->isAlarmSounding());
    f.clock.advance(1ms); // t = 3500
    EXPECT_FALSE(f.led->isHeld("ai0"));
    EXPECT_EQ(f.led->lightColor("ai0"), normal);
    EXPECT_FALSE(f.led->isAlarmSounding());
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(LedGauge, EachLightHasItsOwnHoldTime)
{
    Fixture f(AlertReset::time);
    f.value(11, "ai0");
    f.clock.advance(1000ms);
    f.value(11, "ai1");
    f.clock.advance(1000ms); // ai0 released at 2000
    EXPECT_FALSE(f.led->isHeld("ai0"));
    EXPECT_TRUE(f.led->isHeld("ai1"));
    EXPECT_TRUE(f.led->isAlarmSounding());
    f.clock.advance(1000ms);
    EXPECT_FALSE(f.led->isAlarmSounding());
}

TEST(LedGauge, SoundCanBeSwitchedWhileHeld)
{
    LedWidgetOptions o = options(AlertReset::user);
    o.enableSoundAlert = false;
    Fixture f(AlertReset::user, o);
    f.value(11);
    f.clock.advance(1000ms);
    EXPECT_TRUE(f.led->isHeld("ai0"));
    EXPECT_TRUE(f.alert->requests.empty());
    o.enableSoundAlert = true;
    f.led->setOptions(o);
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{1000}));
    EXPECT_TRUE(f.led->isHeld("ai0"));
    o.enableSoundAlert = false;
    f.led->setOptions(o);
    EXPECT_FALSE(f.led->isAlarmSounding());
}

TEST(LedGauge, ChangingALimitReleasesAllLights)
{
    LedWidgetOptions o = options(AlertReset::user);
    Fixture f(AlertReset::user, o);
    f.value(11);
    o.upperLimit = 20;
    f.led->setOptions(o);
    EXPECT_FALSE(f.led->isHeld("ai0"));
    EXPECT_EQ(f.led->lightColor("ai0"), normal);
    EXPECT_FALSE(f.led->isAlarmSounding());

    f.value(21);
    o.upperLimitColor = Qt::magenta; // a colour alone keeps the hold
    f.led->setOptions(o);
    EXPECT_TRUE(f.led->isHeld("ai0"));
}

TEST(LedGauge, ADroppedFirstBeepIsRetriedOnceAfter251Ms)
{
    Fixture f(AlertReset::user);
    f.alert->lastPlayed = 0; // another gauge just beeped
    f.clock.advance(100ms);
    f.value(11); // t = 100: throttled
    EXPECT_TRUE(f.alert->played.empty());
    f.clock.advance(251ms);
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{351}));
    f.clock.advance(250ms); // the periodic beep at 600 is dropped by the throttle, not retried
    EXPECT_EQ(f.alert->requests, (std::vector<std::int64_t>{100, 351, 600}));
    f.clock.advance(500ms);
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{351, 1100}));
}

TEST(LedGauge, AFailingClientCountsAsADroppedBeep)
{
    Fixture f(AlertReset::user);
    f.alert->throwNext = true;
    f.value(11);
    f.clock.advance(251ms);
    EXPECT_EQ(f.alert->played, (std::vector<std::int64_t>{251}));
}

TEST(LedGauge, UnsupportedResetKindIsReportedOncePerGauge)
{
    Fixture f(AlertReset::none);
    QSignalSpy reports(f.led.get(), &LedWidget::errorReported);
    for (int i = 0; i < 5; ++i)
        f.value(11);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(f.led->lightColor("ai0"), normal);
    EXPECT_TRUE(f.alert->requests.empty());
}

TEST(LedGauge, ASignalLeavingDropsItsHold)
{
    LedWidgetOptions o = options(AlertReset::user);
    Fixture f(AlertReset::user, o);
    f.value(11, "ai1");
    o.meterSignals.removeLast();
    f.led->setOptions(o);
    EXPECT_FALSE(f.led->isHeld("ai1"));
    EXPECT_FALSE(f.led->isAlarmSounding());
}

TEST(LedGauge, DestroyingTheGaugeStopsEveryTimer)
{
    Fixture f(AlertReset::time);
    f.value(11);
    f.value(12, "ai1");
    EXPECT_GT(f.clock.pendingTimers(), 0);
    f.led.reset();
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(LedGauge, ResetKindsReadFromTheirStoredText)
{
    EXPECT_EQ(getAlertResetFromString("AlertReset.time"), AlertReset::time);
    EXPECT_EQ(getAlertResetFromString("AlertReset.auto"), AlertReset::automatic);
    EXPECT_EQ(getAlertResetFromString("AlertReset.undefined"), AlertReset::undefined);
    EXPECT_FALSE(getAlertResetFromString("time"));
    EXPECT_FALSE(getAlertResetFromString("AlertReset.Time"));
}

TEST(LedGauge, ANaNIsOutsideTheLimitsAndAlarms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        Fixture f(AlertReset::automatic); // upper limit only
        f.value(nan);
        EXPECT_EQ(f.led->lightColor("ai0"), upperColor);
        EXPECT_EQ(f.alert->requests.size(), 1u);
    }
    {
        LedWidgetOptions o = options(AlertReset::user);
        o.enableUpperLimit = false;
        o.enableLowerLimit = true;
        o.lowerLimit = 0;
        Fixture f(AlertReset::user, o);
        f.value(nan);
        EXPECT_EQ(f.led->lightColor("ai0"), lowerColor);
        EXPECT_TRUE(f.led->isHeld("ai0"));
        EXPECT_TRUE(f.led->isAlarmSounding());
    }
    {
        LedWidgetOptions o = options(AlertReset::automatic);
        o.enableUpperLimit = false; // no limit to be outside of
        Fixture f(AlertReset::automatic, o);
        f.value(nan);
        EXPECT_EQ(f.led->lightColor("ai0"), normal);
        EXPECT_TRUE(f.alert->requests.empty());
    }
}
