/*
 * Tests the helpers around a device connection: address checks, property write outcomes,
 * one-at-a-time calls, catalogue order, lock state, error texts and delayed refreshes. Helpers
 * that compute a value at once are checked by direct calls, several of them against tables of
 * inputs and expected results. The asynchronous ones run as coroutines that need Qt's event loop,
 * which the tests turn through runToEnd or QTest::qWaitFor. Two kinds of time are in play: writes
 * and chained calls wait on real timers, while the refresher's delay runs on a manual clock that
 * the test advances by hand.
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/call_chain.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_utilities.h"
#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/connection/property_write_result.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/common/async.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace {

using namespace connection;
using testing_support::runToEnd;

TEST(ConnectionUtilitiesTest, ConnectionStringsNeedAKnownSchemeAndAValidAddress)
{
    // The rows pin the edges of the rule: the scheme matches in either case, the port may be
    // absent but must be a number from 1 to 65535 when its colon is there, and an IPv6 host needs
    // brackets, since in "::1:7420" the port could not be told from the address. Spaces are
    // refused rather than trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"daq.nd://127.0.0.1:7420", true},
        {"daq.nd://127.0.0.1", true},
        {"daq.opcua://device.local:4840", true},
        {"daqref://device0", true},
        {"DAQ.ND://10.0.0.1:1", true},
        {"daq.nd://[::1]:7420", true},
        {"daq.nd://[fe80::1%eth0]:7420", true},
        {"daq.nd://[::1]", true},
        {"daq.nd://::1:7420", false},
        {"daq.nd://[::1]7420", false},
        {"daq.nd://127.0.0.1:0", false},
        {"daq.nd://127.0.0.1:65535", true},
        {"daq.nd://127.0.0.1:65536", false},
        {"daq.nd://127.0.0.1:port", false},
        {"daq.nd://127.0.0.1:", false},
        {"daq.nd://", false},
        {"http://127.0.0.1", false},
        {"127.0.0.1:7420", false},
        {"daq.nd:/127.0.0.1", false},
        {"daq.nd://127.0.0.1 :7420", false},
        {" daq.nd://127.0.0.1", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ConnectionUtilities::isValidConnectionString(text), valid) << text;
}

// Answers still to come; the test waits for them so that none outlives it.
int pendingAnswers = 0;

// Stands in for a device write: it gives `answer` after `ms` milliseconds, or throws `error`
// instead when one is passed, in which case `answer` has no effect.
QCoro::Task<bool> answerAfter(int ms, bool answer, const char* error = nullptr)
{
    // Lives in the coroutine frame, so the count drops however the coroutine ends: by return, by
    // throw or by destruction of the frame.
    struct Pending
    {
        Pending() { ++pendingAnswers; }
        ~Pending() { --pendingAnswers; }
    } pending;
    QTimer timer;
    timer.start(ms);
    co_await timer;
    if (error)
        throw std::runtime_error(error);
    co_return answer;
}

// Sleeps before throwing, so the error reaches the awaiting code from a resumed coroutine and not
// from the initial call.
QCoro::Task<bool> raiseTimeout()
{
    const std::chrono::milliseconds pause(1);
    co_await QCoro::sleepFor(pause);
    throw common::TimeoutError("no reply");
}

TEST(PropertyWriteResultTest, WritesMapToTheirOutcomeAndNeverRaise)
{
    struct Case
    {
        const char* name;
        // A function rather than a ready task, because a QCoro task starts running when it is
        // created. Tasks stored in the table would all start together while it is built, instead
        // of each at its own case.
        std::function<QCoro::Task<bool>()> write;
        std::chrono::milliseconds limit;
        std::optional<QString> message; // nothing: PropertyWriteOk
        bool timedOut;
        bool sameAsDefault;
    };
    const std::chrono::milliseconds longLimit(20000);
    // Two different sources give the same "Operation timed out": the 20 ms limit passing before a
    // 500 ms answer, and a TimeoutError from the write, whose own "no reply" is not shown. Other
    // errors keep their text, and the flags come from that text: "Request Timed Out on device"
    // counts as a timeout despite its capitals.
    const Case cases[] = {
        {"accepted", [] { return answerAfter(1, true); }, longLimit, std::nullopt, false, false},
        {"rejected", [] { return answerAfter(1, false); }, longLimit,
         QString("Device rejected the value"), false, false},
        {"app limit", [] { return answerAfter(500, true); }, std::chrono::milliseconds(20),
         QString("Operation timed out"), true, false},
        {"bridge limit", [] { return raiseTimeout(); }, longLimit, QString("Operation timed out"),
         true, false},
        {"mixed case", [] { return answerAfter(1, true, "Request Timed Out on device"); },
         longLimit, QString("Request Timed Out on device"), true, false},
        {"default",
         [] { return answerAfter(1, true, "Rejected: value is the same as the default"); },
         longLimit, QString("Rejected: value is the same as the default"), false, true},
        {"other", [] { return answerAfter(1, true, "Property is read-only"); }, longLimit,
         QString("Property is read-only"), false, false},
    };
    for (const Case& c : cases) {
        std::optional<PropertyWriteResult> result;
        // The lambda is a temporary and its coroutine reaches the captures through it, so the task
        // has to finish within this expression.
        ASSERT_TRUE(runToEnd([&]() -> QCoro::Task<> {
            result = co_await propertyWriteOutcome(c.write(), c.limit);
        }()))
            << c.name;
        // Stays empty if propertyWriteOutcome throws, so this check also covers the promise that a
        // failed write comes back as a value.
        ASSERT_TRUE(result) << c.name;
        if (!c.message) {
            ASSERT_TRUE(std::holds_alternative<PropertyWriteOk>(*result)) << c.name;
            EXPECT_EQ(std::get<PropertyWriteOk>(*result).value, QVariant(true));
            continue;
        }
        // Must be fatal: std::get on the wrong alternative would throw instead of reporting which
        // case failed.
        ASSERT_TRUE(std::holds_alternative<PropertyWriteFailed>(*result)) << c.name;
        const auto& failed = std::get<PropertyWriteFailed>(*result);
        EXPECT_EQ(failed.message, *c.message) << c.name;
        EXPECT_EQ(failed.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(failed.sameAsDefault, c.sameAsDefault) << c.name;
    }
    // The write that outlived its limit ends before the test does.
    EXPECT_TRUE(QTest::qWaitFor([] { return pendingAnswers == 0; }, 20000));
}

TEST(CallChainTest, ChainedCallsStartAfterThePreviousOneEndsAndRaiseOnlyTheirOwnError)
{
    CallChain chain;
    QStringList log;
    // Builds a callable that logs its start and end around a real pause. The inner lambda copies
    // name, ms and fail, because it runs after this outer call has returned; only the log is
    // shared by reference.
    const auto call = [&](QString name, int ms, bool fail) {
        return [&log, name, ms, fail]() -> QCoro::Task<QString> {
            log << "start " + name;
            const std::chrono::milliseconds pause(ms);
            co_await QCoro::sleepFor(pause);
            log << "end " + name;
            if (fail)
                throw std::runtime_error("failed " + name.toStdString());
            co_return name;
        };
    };
    QStringList outcomes;
    // Takes the callable by value, which keeps it in this coroutine's frame while the call is
    // awaited; a coroutine lambda reads its captures from the closure object, not from its own
    // frame. An error is recorded as an outcome, so the three tasks themselves end normally.
    const auto runOne = [&](auto callable) -> QCoro::Task<> {
        try {
            outcomes << co_await chain.run<QString>(callable);
        } catch (const std::exception& error) {
            outcomes << QString::fromUtf8(error.what());
        }
    };
    // All three are handed to the chain before any is waited for. The pauses shrink from 30 to 5
    // to 1 ms, so calls running side by side would end as c, b, a and the log check would fail.
    auto first = runOne(call("a", 30, false));
    auto second = runOne(call("b", 5, true));
    auto third = runOne(call("c", 1, false));
    EXPECT_TRUE(chain.busy());
    ASSERT_TRUE(runToEnd(std::move(first)));
    ASSERT_TRUE(runToEnd(std::move(second)));
    ASSERT_TRUE(runToEnd(std::move(third)));
    EXPECT_EQ(log, (QStringList{"start a", "end a", "start b", "end b", "start c", "end c"}));
    // The failure of b reaches only its own caller: a keeps its result and c still runs.
    EXPECT_EQ(outcomes, (QStringList{"a", "failed b", "c"}));
    EXPECT_FALSE(chain.busy());
}

common::SignalInfo signal(const char* id, const char* localId)
{
    common::SignalInfo info;
    info.id = id;
    info.localId = localId;
    return info;
}

TEST(OpenDAQRepositoryTest, TheCatalogueOrderIsAnalogThenCanThenNavigationThenTheRest)
{
    // The groups are mixed on purpose, with capitals varied in "AI" and "CAN".
    // "/Dev/Navigation/Sig/x" has no number after Navigation and so belongs to the rest, while
    // Navigation1 and Navigation22 form the navigation group.
    const std::vector<common::SignalInfo> records = {
        signal("/Dev/x/Sig/temp", "temp"),      signal("/Dev/Navigation1/Sig/lat", "lat"),
        signal("/Dev/c1/Sig/can", "can"),       signal("/Dev/ai1/Sig/AI", "AI"),
        signal("/Dev/Navigation/Sig/x", "x"),   signal("/Dev/ai2/Sig/ai", "ai"),
        signal("/Dev/Navigation22/Sig/y", "y"), signal("/Dev/c2/Sig/CAN", "CAN")};
    std::vector<std::string> ids;
    for (const auto& record : OpenDAQRepository::orderCatalogue(records))
        ids.push_back(record.id);
    // Within a group the input order stays: temp comes before x although "/Dev/x" sorts after
    // "/Dev/Navigation".
    EXPECT_EQ(ids, (std::vector<std::string>{"/Dev/ai1/Sig/AI", "/Dev/ai2/Sig/ai",
                                             "/Dev/c1/Sig/can", "/Dev/c2/Sig/CAN",
                                             "/Dev/Navigation1/Sig/lat", "/Dev/Navigation22/Sig/y",
                                             "/Dev/x/Sig/temp", "/Dev/Navigation/Sig/x"}));
    EXPECT_TRUE(OpenDAQRepository::isConfigurationMutator("Configuration.Delete"));
    EXPECT_FALSE(OpenDAQRepository::isConfigurationMutator("Configuration.GetConfigurations"));
}

TEST(OpenDAQDeviceRepositoryTest, TheRootIsLockedWhenAnyDeviceIsAndOthersByTheirEntry)
{
    OpenDAQRepository repository(OpenDAQRepository::makeFacade());
    OpenDAQDeviceRepository devices(repository);
    struct Case
    {
        QMap<QString, bool> locked;
        const char* id;
        bool expected;
    };
    // The root "/quorvanem" is locked as soon as one entry is true, its own included. Another
    // device depends on its own entry alone, and a missing entry means unlocked: with only B
    // locked, A is not.
    const Case cases[] = {
        {{}, "/quorvanem", false},
        {{{"/quorvanem/Dev/A", false}}, "/quorvanem", false},
        {{{"/quorvanem/Dev/A", false}, {"/quorvanem/Dev/B", true}}, "/quorvanem", true},
        {{{"/quorvanem/Dev/B", true}}, "/quorvanem/Dev/B", true},
        {{{"/quorvanem/Dev/B", true}}, "/quorvanem/Dev/A", false},
        {{{"/quorvanem", true}}, "/quorvanem", true},
    };
    for (const Case& c : cases) {
        devices.setDevicesLocked(c.locked);
        EXPECT_EQ(devices.isDeviceLocked(c.id), c.expected) << c.id;
        // Does not depend on the id asked about: in the fifth case A is unlocked, yet this is true
        // because of B.
        EXPECT_EQ(devices.areAnyDevicesLocked(), c.locked.values().contains(true));
    }
    EXPECT_FALSE(devices.isViewOnlySession()) << "no device counts as a control client";
    OpenDAQDevice device;
    device.clientType = ClientType::viewOnly;
    const auto before = devices.revision();
    devices.setDevice(device);
    EXPECT_TRUE(devices.isViewOnlySession());
    devices.clearDevice();
    // Setting and clearing the device move the revision by two between them, and the lock entry
    // left by the last case is gone afterwards.
    EXPECT_EQ(devices.revision(), before + 2);
    EXPECT_TRUE(devices.devicesLocked().isEmpty());
}

TEST(ConnectBlocTest, RefusalTextsFollowTheBridgeErrors)
{
    EXPECT_EQ(connectRefusalText(bridge::ConnectionError::tooManyClients),
              "Too many clients connected to the device.");
    EXPECT_EQ(connectRefusalText(bridge::ConnectionError::connectionLimitReached),
              "The device's connection limit is reached.");
    // The leading exception type name is cut from the detail. With no detail, as in the next
    // check, the name of the error code takes its place.
    EXPECT_EQ(connectRefusalText(bridge::ConnectionError::undefined,
                                 "OpenDAQGeneralException: Connection refused"),
              "Failed to connect to the device. Error: Connection refused");
    EXPECT_EQ(connectRefusalText(bridge::ConnectionError::undefined),
              "Failed to connect to the device. Error: ConnectionError.undefined");
    // An answered failure shows its text form, the plug-in's message included.
    EXPECT_EQ(connectFailureText({bridge::ConnectionError::undefined,
                                  "OpenDAQFailedToConnectException: Failed to connect to the "
                                  "device. Error: Error connecting to device: No answer"}),
              "Failed to connect to the device. Error: Error connecting to device: No answer");
    EXPECT_EQ(connectFailureText({bridge::ConnectionError::tooManyClients, QString()}),
              "Too many clients connected to the device.");
}

// Gives each test a refresher with a 500 ms delay whose runs can be counted, held open or made to
// fail. The delay follows m_clock, but a held run waits on a real QTimer and so needs the event
// loop.
class DebouncedRefresherTest : public ::testing::Test
{
protected:
    common::ManualClock m_clock;
    int m_runs = 0;
    bool m_fail = false;
    // Each run waits for release() while `m_hold` is set.
    bool m_hold = false;
    // Holds a run open. The run starts it with an hour to go, and release() restarts it at zero so
    // that it fires on the next turn of the event loop.
    std::shared_ptr<QTimer> m_gate = std::make_shared<QTimer>();
    // Declared before the log that writes into it, so the folder is removed only after the log has
    // been destroyed.
    QTemporaryDir m_folder;
    shell::ErrorLog m_log{m_folder.path()};

    DebouncedRefresher make()
    {
        return DebouncedRefresher(
            [this]() -> QCoro::Task<> {
                ++m_runs;
                if (m_hold) {
                    m_gate->setSingleShot(true);
                    m_gate->start(std::chrono::hours(1));
                    co_await *m_gate;
                }
                // Read after the gate, so a held run can still be made to fail while it waits.
                if (m_fail)
                    throw std::runtime_error("refresh failed");
            },
            std::chrono::milliseconds(500), m_clock);
    }
    // Ends the held run and lets it finish.
    static void release(DebouncedRefresher& refresher, const std::shared_ptr<QTimer>& gate)
    {
        gate->start(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !refresher.isRunning(); }, 20000));
    }
};

TEST_F(DebouncedRefresherTest, ABurstRunsOnceAfterTheLastTrigger)
{
    auto refresher = make();
    // Triggers fall at 0, 400, 800, 1200 and 1600 ms, each before the previous 500 ms are up, so
    // each restarts the delay. The loop leaves the clock at 2000 and the run is due at 2100.
    for (int i = 0; i < 5; ++i) {
        refresher.trigger();
        m_clock.advance(std::chrono::milliseconds(400));
    }
    EXPECT_EQ(m_runs, 0);
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(m_runs, 1);
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(m_runs, 1);
}

TEST_F(DebouncedRefresherTest, TriggersDuringARunGiveOneMoreRunAfterItsOwnDelay)
{
    m_hold = true;
    auto refresher = make();
    refresher.trigger();
    m_clock.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(m_runs, 1);
    ASSERT_TRUE(refresher.isRunning());
    refresher.trigger();
    refresher.trigger();
    m_clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(m_runs, 1) << "nothing starts while a run is out";
    // Cleared before the release, so the follow-up run passes straight through; the held run is
    // already past this check.
    m_hold = false;
    release(refresher, m_gate);
    EXPECT_FALSE(refresher.isRunning());
    EXPECT_TRUE(refresher.isPending());
    // The delay counts from the end of the held run, not from the triggers made during it. The run
    // ends with the clock at 2500 ms, so nothing happens at 2999 and the next run starts at 3000.
    m_clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(m_runs, 1);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_runs, 2);
    m_clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(m_runs, 2) << "exactly one more";
}

TEST_F(DebouncedRefresherTest, AFailedRunIsLoggedAndStillRunsAgain)
{
    m_hold = true;
    m_fail = true;
    // The log is installed by pointer and belongs to the fixture, which is why the test finishes
    // by installing null.
    shell::ErrorLog::install(&m_log);
    auto refresher = make();
    refresher.trigger();
    m_clock.advance(std::chrono::milliseconds(500));
    // Made while the first run is held, this trigger is what brings the second run; the test does
    // not expect a failure to cause a retry by itself.
    refresher.trigger();
    m_hold = false;
    release(refresher, m_gate);
    m_clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(m_runs, 2);
    m_log.flush();
    QFile file(m_log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One entry for each of the two failed runs; the flush above puts them in the file before it
    // is read.
    EXPECT_EQ(file.readAll().count("refresh failed"), 2);
    shell::ErrorLog::install(nullptr);
}

TEST_F(DebouncedRefresherTest, DisposeCancelsTheDelayAndLaterTriggers)
{
    auto refresher = make();
    refresher.trigger();
    refresher.dispose();
    m_clock.advance(std::chrono::seconds(1));
    refresher.trigger();
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(m_runs, 0);
    // Shows that nothing is left waiting on the clock, either from the cancelled delay or from the
    // trigger after dispose().
    EXPECT_EQ(m_clock.pendingTimers(), 0);
}

} // namespace
