// The XCP status holder and its repository over scripted device queries on a
// manual clock: one timer, the cache hit and the in-flight skip, overlapping
// resolutions, the cleared ids after a disconnect, a failure spell logged
// once, and no tick piling onto a pending query.

#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/storing_xcp/xcp_status_bloc.h>
#include <quorvane_m/storing_xcp/xcp_status_repository.h>
#include <quorvanem/common/async.h>
#include <stdexcept>

namespace storing_xcp {
namespace {

using namespace std::chrono_literals;

// Repeated ids collapse into one entry, since the ids go into a set.
bridge::FunctionBlockIdSet idSet(std::initializer_list<const char*> ids)
{
    bridge::FunctionBlockIdSet set;
    for (const char* id : ids)
        set.insert(QString::fromLatin1(id));
    return set;
}

// Keeps the set's own iteration order, so the list comparisons in the tests also depend on that
// order.
QStringList listOf(const bridge::FunctionBlockIdSet& ids)
{
    return QStringList(ids.begin(), ids.end());
}

bridge::XcpStatus statusOf(const QString& name)
{
    bridge::XcpStatus status;
    status.xcpStoringStatusList.push_back({"5555", "10.0.0.1", name, "/r/" + name, {}});
    return status;
}

// The device queries the repository is given, scripted per device, each held
// back for its device's delay on a clock of its own.
struct ScriptedXcp
{
    // A device absent from this map makes its query throw, while one present with an empty set
    // answers normally with no ids.
    std::map<QString, bridge::FunctionBlockIdSet> idsByDevice;
    // A device without an entry answers at once, without suspending.
    std::map<QString, std::chrono::milliseconds> delays;
    std::vector<QString> idQueries;
    std::vector<QStringList> statusQueries;
    // Failures of the next status queries, in order (true: the query fails).
    std::vector<bool> statusFailures;
    // Read when a status query begins: a query already held stays held after this turns false,
    // until the gate has advanced by 10 s.
    bool holdStatus = false;
    // Separate from the repository's clock, so poll ticks can pass without releasing a held query,
    // and a query can be released without causing a tick.
    common::ManualClock gate;
    common::ManualClock clock;
    // Declared after the members its callbacks and clock reference use, so those outlive it. The
    // callbacks capture this, so a ScriptedXcp must stay where it was built.
    XcpStatusRepository repository{
        [this](QString deviceId) -> QCoro::Task<bridge::FunctionBlockIdSet> {
            // Recorded before any wait or failure, so the count covers queries that are still held
            // or that end in an exception.
            idQueries.push_back(deviceId);
            const auto delay = delays.count(deviceId) ? delays[deviceId] : 0ms;
            if (delay > 0ms)
                co_await gate.sleep(delay);
            // Checked after the wait, so a scripted failure arrives as late as an answer would.
            if (!idsByDevice.count(deviceId))
                throw std::runtime_error("Failed getting device xcp function block ids: " +
                                         deviceId.toStdString());
            bridge::FunctionBlockIdSet answer = idsByDevice[deviceId];
            co_return answer;
        },
        [this](bridge::FunctionBlockIdSet ids) -> QCoro::Task<bridge::XcpStatus> {
            statusQueries.push_back(listOf(ids));
            if (holdStatus)
                co_await gate.sleep(10s);
            // The flag is read before its entry is erased, and after any hold. Each query that
            // gets this far uses up one entry; once the list is empty, queries succeed.
            const bool fail = !statusFailures.empty() && statusFailures.front();
            if (!statusFailures.empty())
                statusFailures.erase(statusFailures.begin());
            if (fail)
                throw std::runtime_error("device does not answer");
            // The status is named after the first id asked for; the empty check avoids
            // dereferencing the end iterator.
            bridge::XcpStatus answer = statusOf(ids.empty() ? QString() : *ids.begin());
            co_return answer;
        },
        clock};

    ScriptedXcp()
    {
        idsByDevice["/r/Dev1"] = idSet({"/r/Dev1/FB/Xcp1", "/r/Dev1/FB/Xcp2"});
        idsByDevice["/r/Dev2"] = idSet({"/r/Dev2/FB/Xcp9"});
        idsByDevice["/r/Bare"] = {};
    }
};

QString stateName(const XcpStatusState& state)
{
    // Must follow the order of the alternatives in XcpStatusState, because the variant's index
    // selects the name. A further alternative without a name here would read past the array.
    static const char* names[] = {"initial",    "idsLoading",  "idsSuccess",
                                  "startFetch", "dataLoading", "data"};
    return names[state.index()];
}

class XcpStatusTest : public ::testing::Test
{
protected:
    XcpStatusTest()
    {
        // Listening starts after the bloc is built, so the tests' expected lists do not begin with
        // "initial".
        bloc.listen(&listener, [this](const XcpStatusState& state) { states << stateName(state); });
    }
    // Closed in the destructor body, while the listener and the state list still exist; as members
    // declared after the bloc, they are destroyed before it.
    ~XcpStatusTest() override { bloc.close(); }

    ScriptedXcp xcp;
    // Holds on to the repository inside xcp, so it has to be declared after xcp and destroyed
    // before it.
    XcpStatusBloc bloc{xcp.repository};
    QObject listener;
    QStringList states;
};

TEST_F(XcpStatusTest, ASecondStartNeitherStartsATimerNorEmits)
{
    bloc.add(XcpStatusStartFetchEvent{});
    bloc.add(XcpStatusStartFetchEvent{});
    EXPECT_EQ(states, QStringList({"startFetch"}));
    EXPECT_EQ(xcp.clock.pendingTimers(), 1);
    EXPECT_TRUE(bloc.isFetchStarted());
}

TEST_F(XcpStatusTest, TheSameDeviceIsACacheHitOrSkippedWhileResolving)
{
    // The delay keeps the first query open, so the second event meets a resolution in flight
    // rather than held ids.
    xcp.delays["/r/Dev1"] = 100ms;
    bloc.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev1"});
    bloc.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev1"});
    EXPECT_TRUE(bloc.isResolving());
    EXPECT_EQ(states, QStringList({"idsLoading"}));
    xcp.gate.advance(100ms);
    testing_support::drainEvents();
    EXPECT_EQ(xcp.idQueries.size(), 1u);
    EXPECT_EQ(listOf(*bloc.functionBlockIds()),
              QStringList({"/r/Dev1/FB/Xcp1", "/r/Dev1/FB/Xcp2"}));
    EXPECT_EQ(listOf(xcp.repository.functionBlockIds()), listOf(*bloc.functionBlockIds()));

    // Held ids: no query, yet a success, which hides the card until the next poll.
    bloc.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev1"});
    EXPECT_EQ(xcp.idQueries.size(), 1u);
    EXPECT_EQ(states, QStringList({"idsLoading", "idsSuccess", "idsSuccess"}));
}

TEST_F(XcpStatusTest, OverlappingResolutionsKeepTheLaterDevice)
{
    struct Case
    {
        std::chrono::milliseconds first;
        std::chrono::milliseconds second;
    };
    // The earlier device answers last, then first.
    for (const Case& c : {Case{300ms, 100ms}, Case{100ms, 300ms}}) {
        // A fresh script and bloc for each case, so ids held from the first order cannot satisfy
        // the second.
        ScriptedXcp script;
        XcpStatusBloc overlapping(script.repository);
        script.delays["/r/Dev1"] = c.first;
        script.delays["/r/Dev2"] = c.second;
        overlapping.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev1"});
        overlapping.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev2"});
        // Past both delays in either case. With 300 ms and 100 ms, the answer for Dev1 is due
        // after the one for Dev2 and must not replace it.
        script.gate.advance(400ms);
        testing_support::drainEvents();
        EXPECT_EQ(overlapping.deviceId(), QStringLiteral("/r/Dev2")) << c.first.count();
        ASSERT_TRUE(overlapping.functionBlockIds()) << c.first.count();
        EXPECT_EQ(listOf(*overlapping.functionBlockIds()), QStringList({"/r/Dev2/FB/Xcp9"}));
        EXPECT_EQ(listOf(script.repository.functionBlockIds()), QStringList({"/r/Dev2/FB/Xcp9"}));
        EXPECT_FALSE(overlapping.isResolving());
        overlapping.close();
    }
}

TEST_F(XcpStatusTest, TicksPollTheHeldIdsAndADisconnectLetsThemIdle)
{
    bloc.add(XcpStatusStartFetchEvent{});
    xcp.clock.advance(1s);
    EXPECT_TRUE(xcp.statusQueries.empty()) << "no ids, no query";

    EXPECT_TRUE(testing_support::runToEnd(bloc.resolve("/r/Dev1"), 5s));
    xcp.clock.advance(1s);
    testing_support::drainEvents();
    ASSERT_EQ(xcp.statusQueries.size(), 1u);
    EXPECT_EQ(xcp.statusQueries.front(), QStringList({"/r/Dev1/FB/Xcp1", "/r/Dev1/FB/Xcp2"}));
    // The last two states belong to the poll; the earlier ones come from starting the fetch and
    // resolving the ids.
    EXPECT_EQ(states.mid(states.size() - 2), QStringList({"dataLoading", "data"}));
    ASSERT_TRUE(bloc.holds<XcpStatusDataSuccessState>());

    bloc.clear();
    EXPECT_FALSE(bloc.deviceId());
    EXPECT_FALSE(bloc.functionBlockIds());
    EXPECT_TRUE(xcp.repository.functionBlockIds().empty());
    // Three intervals pass with no ids held, so the query count stays at the one made before the
    // clear.
    xcp.clock.advance(3s);
    testing_support::drainEvents();
    EXPECT_EQ(xcp.statusQueries.size(), 1u);
    EXPECT_EQ(xcp.clock.pendingTimers(), 1) << "the timer stays, idle";

    // The same device resolves afresh after the clear.
    EXPECT_TRUE(testing_support::runToEnd(bloc.resolve("/r/Dev1"), 5s));
    // A second query shows that the clear also forgot the device; otherwise this would have been a
    // cache hit.
    EXPECT_EQ(xcp.idQueries.size(), 2u);
}

TEST_F(XcpStatusTest, AResolutionClearedMeanwhileStoresNothing)
{
    xcp.delays["/r/Dev1"] = 100ms;
    bloc.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/r/Dev1"});
    bloc.clear();
    // The held query still gets its answer, but after the clear, so neither the bloc nor the
    // repository may take it.
    xcp.gate.advance(100ms);
    testing_support::drainEvents();
    EXPECT_FALSE(bloc.functionBlockIds());
    EXPECT_TRUE(xcp.repository.functionBlockIds().empty());
}

TEST_F(XcpStatusTest, ADeviceWhoseQueryFailsAddsNothing)
{
    bridge::FunctionBlockIdSet devices = idSet({"/r/Missing", "/r/Dev2", "/r/Bare"});
    bridge::FunctionBlockIdSet found;
    // The coroutine lambda captures nothing: its parameters live in the coroutine frame or refer
    // to locals that outlast the run.
    EXPECT_TRUE(testing_support::runToEnd(
        [](XcpStatusRepository& repository, bridge::FunctionBlockIdSet devices,
           bridge::FunctionBlockIdSet& found) -> QCoro::Task<> {
            found = co_await repository.getXcpFunctionBlockIdListFromDeviceList(devices);
        }(xcp.repository, devices, found),
        5s));
    EXPECT_EQ(listOf(found), QStringList({"/r/Dev2/FB/Xcp9"}));
    // All three devices are asked although one throws; the empty answer and the failed one both
    // leave the result with the single id of Dev2.
    EXPECT_EQ(xcp.idQueries.size(), 3u);
}

TEST_F(XcpStatusTest, AFailureSpellIsLoggedOnceAndTicksDoNotPileUp)
{
    std::vector<bool> firsts;
    xcp.repository.setReportFailure(
        [&firsts](const std::exception_ptr&, bool first) { firsts.push_back(first); });
    xcp.idsByDevice["/r/Dev1"] = idSet({"/r/Dev1/FB/Xcp1"});
    EXPECT_TRUE(testing_support::runToEnd(bloc.resolve("/r/Dev1"), 5s));
    xcp.repository.startTimer();

    // Ticks 1 to 3 fail and report true, false, false. Tick 4 succeeds, which reports nothing and
    // ends the spell, so the failure on tick 5 reports true again.
    xcp.statusFailures = {true, true, true, false, true};
    for (int tick = 0; tick < 5; ++tick) {
        xcp.clock.advance(1s);
        // Lets the query finish before the next tick, which would otherwise skip because one is
        // pending.
        testing_support::drainEvents();
    }
    EXPECT_EQ(firsts, std::vector<bool>({true, false, false, true}));
    EXPECT_EQ(xcp.statusQueries.size(), 5u);

    // A query that takes longer than a tick: the next ticks skip.
    xcp.holdStatus = true;
    // Starts the sixth query, which now waits on the gate; the two ticks after it add none.
    xcp.clock.advance(1s);
    EXPECT_TRUE(xcp.repository.isQueryPending());
    xcp.clock.advance(1s);
    xcp.clock.advance(1s);
    EXPECT_EQ(xcp.statusQueries.size(), 6u);
    // Cleared before the release so that the seventh query, on the next tick, is not held as well.
    xcp.holdStatus = false;
    xcp.gate.advance(10s);
    testing_support::drainEvents();
    EXPECT_FALSE(xcp.repository.isQueryPending());
    xcp.clock.advance(1s);
    testing_support::drainEvents();
    EXPECT_EQ(xcp.statusQueries.size(), 7u);
}

} // namespace
} // namespace storing_xcp
