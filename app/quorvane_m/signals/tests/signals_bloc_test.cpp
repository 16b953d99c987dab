/*
 * Checks the signals bloc by sending it events and recording what comes out: states, published
 * messages, reported errors and debug lines. The fixture's loader stands in for the device; it can
 * be held or made to fail, and otherwise refills the repository that the bloc searches and
 * filters. Events go in through add, which leaves them running, or through handle, whose task is
 * run to its end. Tests that overlap two reloads need the first way, together with release().
 */
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvanem/common/clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using common::SignalInfo;
using signals_feature::SignalEventMessage;
using signals_feature::SignalExistenceMessage;
using signals_feature::SignalInfoList;
using signals_feature::SignalsBloc;
using signals_feature::SignalsRepository;
using signals_feature::SignalsState;
using signals_feature::SignalsUpdateMessage;

SignalInfo record(std::string id, std::string name, bool used = true,
                  std::optional<std::string> label = std::nullopt,
                  common::SignalInfoStatus status = common::SignalInfoStatus::ok)
{
    SignalInfo info;
    info.id = std::move(id);
    info.name = std::move(name);
    info.used = used;
    info.deviceLabel = std::move(label);
    info.status = status;
    return info;
}

std::vector<std::string> idsOf(const SignalInfoList& list)
{
    std::vector<std::string> ids;
    for (const auto& info : list)
        ids.push_back(info.id);
    return ids;
}

// Collects the debug console's lines while it lives.
class DebugLines
{
public:
    // The Qt handler is a plain function without captures, so it finds the current object through
    // the static pointer. This allows one DebugLines at a time; a second would take over the
    // pointer and clear it when it ends.
    DebugLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                               const QString& text) { s_lines->push_back(text); });
    }
    ~DebugLines()
    {
        // The previous handler returns before the pointer is cleared; in the other order a message
        // in between would go through a null pointer.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    // Counts lines that match at both ends, which lets a test skip the varying duration in the
    // middle. The default empty suffix fits any line.
    int count(const QString& prefix, const QString& suffix = {}) const
    {
        int n = 0;
        for (const auto& line : m_lines)
            n += line.startsWith(prefix) && line.endsWith(suffix) ? 1 : 0;
        return n;
    }

private:
    static inline std::vector<QString>* s_lines = nullptr;
    std::vector<QString> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// A device catalogue the test answers when it chooses.
struct Fixture
{
    // The members used by the loader and the callbacks are declared before the bloc, so they exist
    // when it is built and are destroyed after it.
    SignalsRepository repository;
    SignalInfoList device;
    // The held loader waits on this clock until release().
    common::ManualClock gate;
    bool held = false;
    bool fail = false;
    int loads = 0;
    std::vector<std::size_t> stateKinds;
    std::vector<SignalInfoList> stateLists;
    std::vector<SignalEventMessage> messages;
    std::vector<std::string> errors;
    QObject context;
    SignalsBloc bloc{[this]() -> QCoro::Task<SignalInfoList> {
                         ++loads;
                         // Read when the load starts, so held has to be set before the event is
                         // added. The coroutine then sleeps on the manual clock, and no real time
                         // passes.
                         if (held) {
                             const std::chrono::milliseconds pause(1);
                             co_await gate.sleep(pause);
                         }
                         if (fail)
                             throw std::runtime_error("no catalogue");
                         // addAllSignals appends, so without the clearing a second load would
                         // leave every signal in the repository twice.
                         repository.clearSignals();
                         repository.addAllSignals(device);
                         // A copy: g++ 12 moves from a member named in co_return.
                         co_return SignalInfoList(device);
                     },
                     repository};

    Fixture()
    {
        // Kind and list are pushed together, so the same index in both vectors means the same
        // state.
        bloc.listen(&context, [this](const SignalsState& state) {
            stateKinds.push_back(state.index());
            stateLists.push_back(signals_feature::signalListOf(state));
        });
        QObject::connect(
            &bloc, &SignalsBloc::signalEvents, &context,
            [this](const SignalEventMessage& message) { messages.push_back(message); });
        bloc.setErrorSink([this](const std::exception_ptr& error) {
            errors.push_back(common::describeException(error));
        });
    }

    // Advancing by the loader's 1 ms sleep makes it due, and processing events then lets the
    // waiting reload continue to its end.
    void release()
    {
        gate.advance(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }

    // Gives the variant index of a state type by wrapping a default-constructed one, so the
    // expectations don't depend on the order of the alternatives.
    template <typename State>
    static std::size_t kind()
    {
        return SignalsState(State{}).index();
    }
};

// The second event arrives while the first load is held at the gate. It is dropped rather than
// queued, so after the release there is one load, one loading and one success state, and one
// message.
TEST(SignalsBloc, AReloadRequestedWhileOneRunsIsSkippedWithAPerfLine)
{
    Fixture f;
    f.device = {record("a", "AI0"), record("b", "AI1")};
    f.held = true;
    DebugLines lines;
    f.bloc.add(signals_feature::GetSignalsEvent{});
    f.bloc.add(signals_feature::GetSignalsEvent{});
    EXPECT_TRUE(f.bloc.getSignalsInFlight());
    f.release();

    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(lines.count("[perf] SignalsBloc.getSignals skipped:inFlight"), 1);
    // The duration lies between prefix and suffix and is left open, while the signal count is
    // checked.
    EXPECT_EQ(lines.count("[perf] SignalsBloc.getSignals took ", "ms signals=2"), 1);
    ASSERT_EQ(f.stateKinds.size(), 2u);
    EXPECT_EQ(f.stateKinds[0], Fixture::kind<signals_feature::SignalsGetLoadingState>());
    EXPECT_EQ(f.stateKinds[1], Fixture::kind<signals_feature::SignalsGetSuccessState>());
    EXPECT_EQ(idsOf(f.stateLists[1]), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(f.messages.size(), 1u);
    const auto* update = std::get_if<SignalsUpdateMessage>(&f.messages[0]);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(idsOf(update->signalList), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(f.bloc.getSignalsInFlight());
}

// Both lists have the same ids and names, so a comparison that overlooked the status would swallow
// the second success. Two reloads give loading and success twice, four states in all, and index 3
// is the second success.
TEST(SignalsBloc, AReloadThatChangedOnlyAStatusStillPublishesItsSuccess)
{
    Fixture f;
    f.device = {record("a", "AI0")};
    testing_support::runToEnd(f.bloc.handle(signals_feature::GetSignalsEvent{}));
    f.device[0].status = common::SignalInfoStatus::error;
    testing_support::runToEnd(f.bloc.handle(signals_feature::GetSignalsEvent{}));
    ASSERT_EQ(f.stateKinds.size(), 4u);
    EXPECT_EQ(f.stateLists[3][0].status, common::SignalInfoStatus::error);
    EXPECT_EQ(f.messages.size(), 2u);
}

// The loader throws, so no success state or message follows. The in-flight flag must still be
// cleared, or later reloads would be skipped, and the duration line is written on this path too.
TEST(SignalsBloc, AFailedReloadStaysLoadingClearsTheFlagAndReportsTheError)
{
    Fixture f;
    f.fail = true;
    DebugLines lines;
    f.bloc.add(signals_feature::GetSignalsEvent{});
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.bloc.holds<signals_feature::SignalsGetLoadingState>());
    EXPECT_FALSE(f.bloc.getSignalsInFlight());
    EXPECT_EQ(lines.count("[perf] SignalsBloc.getSignals took "), 1);
    EXPECT_TRUE(f.messages.empty());
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("no catalogue"), std::string::npos);
}

// Unlike a reload, an update loads the catalogue without showing a loading state; listeners learn
// of the new list through the message alone.
TEST(SignalsBloc, UpdateEmitsNoStateAndPublishesTheFetchedList)
{
    Fixture f;
    f.device = {record("a", "AI0")};
    testing_support::runToEnd(f.bloc.handle(signals_feature::UpdateSignalsEvent{}));
    EXPECT_TRUE(f.stateKinds.empty());
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(idsOf(std::get<SignalsUpdateMessage>(f.messages[0]).signalList),
              std::vector<std::string>{"a"});
}

TEST(SignalsBloc, SearchAndUsedFilterCombineAndEachClearGivesTheWholeCatalogue)
{
    Fixture f;
    // The records differ in what the cases probe: blanks around a name, an unused signal, a device
    // label, and a label that is present but empty.
    f.repository.addAllSignals({record("1", "  Voltage "), record("2", "voltmeter", false),
                                record("3", "Current", true, "B"),
                                record("4", "ampere", true, "")});
    struct Case
    {
        std::string text;
        std::vector<std::string> found;
    };
    // The text is looked up in the trimmed name, preceded by label and slash if the label isn't
    // empty. Record 3 is thus searched as "B/Current", which "b/cur" finds, while record 4 stays
    // "ampere" and has no slash to match.
    const std::vector<Case> cases{
        {"VOLT", {"1", "2"}}, // case ignored on both sides, blanks around the name ignored
        {" volt", {}},        // the search text keeps its blanks
        {"b/cur", {"3"}},     // the member letter takes part
        {"amp", {"4"}},
        {"/amp", {}}, // an empty label adds no prefix
        {"", {"1", "2", "3", "4"}},
    };
    for (const auto& c : cases) {
        testing_support::runToEnd(f.bloc.handle(signals_feature::SearchSignalsByNameEvent{c.text}));
        EXPECT_EQ(idsOf(signals_feature::signalListOf(f.bloc.state())), c.found) << c.text;
    }

    testing_support::runToEnd(f.bloc.handle(signals_feature::SearchSignalsByNameEvent{"volt"}));
    // "volt" alone finds 1 and 2; the filter then removes 2, which is unused.
    testing_support::runToEnd(f.bloc.handle(signals_feature::FilterSignalsByUsedEvent{}));
    EXPECT_TRUE(f.bloc.holds<signals_feature::FilterSignalsByUsedSuccessState>());
    EXPECT_EQ(idsOf(signals_feature::signalListOf(f.bloc.state())), std::vector<std::string>{"1"});

    // Clearing one criterion shows the whole catalogue but doesn't forget the other: the text
    // "volt" stays stored although four signals are listed.
    testing_support::runToEnd(f.bloc.handle(signals_feature::ClearFilterSignalsByUsedEvent{}));
    EXPECT_EQ(idsOf(signals_feature::signalListOf(f.bloc.state())).size(), 4u);
    EXPECT_EQ(f.bloc.searchText(), std::optional<std::string>("volt"));
    EXPECT_FALSE(f.bloc.usedFilter().has_value());

    // The same in the other direction: after the search is cleared all four signals are listed,
    // while the used filter remains set to true.
    testing_support::runToEnd(f.bloc.handle(signals_feature::FilterSignalsByUsedEvent{}));
    testing_support::runToEnd(f.bloc.handle(signals_feature::ClearSearchSignalsByNameEvent{}));
    EXPECT_TRUE(f.bloc.holds<signals_feature::SearchSignalsByNameSuccessState>());
    EXPECT_EQ(idsOf(signals_feature::signalListOf(f.bloc.state())).size(), 4u);
    EXPECT_EQ(f.bloc.usedFilter(), std::optional<bool>(true));
}

// An id missing from the catalogue is reported as not known, and a signal with error status as
// known but not ok. Its used flag is reported independently of the fault.
TEST(SignalsBloc, ExistenceOfAnUnknownIdHasThreeElementsAndAFaultyOneIsNotOk)
{
    Fixture f;
    f.repository.addAllSignals(
        {record("bad", "AI0", false, std::nullopt, common::SignalInfoStatus::error),
         record("good", "AI1")});
    // Each check runs to its end before the next, so the messages stand in the order of these ids.
    for (const char* id : {"missing", "bad", "good"})
        testing_support::runToEnd(f.bloc.handle(signals_feature::CheckSignalExistenceEvent{id}));
    ASSERT_EQ(f.messages.size(), 3u);
    const auto& missing = std::get<SignalExistenceMessage>(f.messages[0]);
    EXPECT_EQ(missing.id, "missing");
    EXPECT_FALSE(missing.known());
    EXPECT_FALSE(missing.ok);
    const auto& bad = std::get<SignalExistenceMessage>(f.messages[1]);
    EXPECT_TRUE(bad.known());
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.used, std::optional<bool>(false));
    const auto& good = std::get<SignalExistenceMessage>(f.messages[2]);
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.used, std::optional<bool>(true));
    EXPECT_EQ(f.stateKinds.back(),
              Fixture::kind<signals_feature::CheckSignalExistenceSuccessState>());
    // This state carries no signals, so signalListOf gives an empty list although the repository
    // holds two.
    EXPECT_TRUE(signals_feature::signalListOf(f.bloc.state()).empty());
    EXPECT_STREQ(signals_feature::messageKind(f.messages[0]), "existence");
}

TEST(SignalsBloc, SystemMonitorSignalsComeInCatalogueOrder)
{
    Fixture f;
    auto monitor = [](std::string id) {
        SignalInfo info = record(std::move(id), "m");
        info.isSystemMonitor = true;
        return info;
    };
    // "m2" is added before "m1" so that sorting by id would show up, and the ordinary signal
    // between them has to be left out.
    f.repository.addAllSignals({monitor("m2"), record("a", "AI0"), monitor("m1")});
    testing_support::runToEnd(f.bloc.handle(signals_feature::GetSystemMonitorSignalsEvent{}));
    ASSERT_EQ(f.stateKinds.size(), 2u);
    EXPECT_EQ(f.stateKinds[0],
              Fixture::kind<signals_feature::GetSystemMonitorSignalsLoadingState>());
    EXPECT_EQ(idsOf(f.stateLists[1]), (std::vector<std::string>{"m2", "m1"}));
}

} // namespace
