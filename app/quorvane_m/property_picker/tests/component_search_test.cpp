// The search holder and the page over a scripted search: each query's answer
// is completed by the test, change events come from a facade of its own and
// time from a manual clock.

#include "quorvane_m/property_picker/component_search_bloc.h"
#include "quorvane_m/property_picker/property_picker_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvanem/bridge/detail/completion.h>
#include <quorvanem/bridge/opendaq_flutter.h>
#include <stdexcept>

namespace property_picker {
namespace {

using namespace std::chrono_literals;
using Answer = bridge::detail::Completion<bridge::ComponentSearchResultList>;

// Marks the component itself as matched and derives the id from the name, so a test can tell hits
// apart by name alone.
bridge::ComponentSearchResult hitNamed(const QString& name)
{
    bridge::ComponentSearchResult result;
    result.component.globalId = "/Dev/" + name;
    result.component.name = name;
    result.matchedComponent = true;
    return result;
}

// Holds everything the search holder depends on and records what it does. It must outlive any
// holder made from it, so each test declares it first.
struct ScriptedSearch
{
    bridge::OpenDAQFlutter events{{}};
    common::ManualClock clock;
    QStringList queries;
    std::vector<std::shared_ptr<Answer>> answers;
    // "I", "L", "S:<names>" or "F:<message>" per state.
    QStringList states;
    QObject listener;

    ComponentSearchBloc::Search search()
    {
        // Each call parks on its own Answer until the test completes or fails it. The shared
        // pointer is copied into the coroutine because a later query can reallocate the vector
        // while this one waits.
        return [this](QString query) -> QCoro::Task<bridge::ComponentSearchResultList> {
            queries << query;
            answers.push_back(std::make_shared<Answer>());
            auto answer = answers.back();
            co_return co_await answer->wait();
        };
    }
    std::unique_ptr<ComponentSearchBloc> makeBloc()
    {
        auto bloc = std::make_unique<ComponentSearchBloc>(search(), events, clock);
        // Records changes only: the tests expect the list to begin with "L", so the starting state
        // is not reported.
        bloc->listen(&listener, [this](const ComponentSearchState& state) {
            if (std::holds_alternative<ComponentSearchInitialState>(state))
                states << "I";
            else if (std::holds_alternative<ComponentSearchLoadingState>(state))
                states << "L";
            else if (const auto* ok = std::get_if<ComponentSearchSuccessState>(&state)) {
                QStringList names;
                for (const auto& result : ok->results)
                    names << result.component.name;
                states << "S:" + names.join(",");
            } else
                states << "F:" + std::get<ComponentSearchFailureState>(state).message;
        });
        return bloc;
    }
    // The index counts queries in the order they were sent, refreshes included, so answers can be
    // given out of order. An index with no query yet makes at() throw and fails the test.
    void answer(std::size_t index, const QStringList& names)
    {
        bridge::ComponentSearchResultList list;
        for (const auto& name : names)
            list << hitNamed(name);
        answers.at(index)->complete(list);
    }
    void valueChanged() { Q_EMIT events.onCorePropertyValueChanged(bridge::PropertyWriteEvent{}); }
};

// Blanks around a query are cut off before it is sent. The checks directly after each answer run
// without an event loop, so the holder must react synchronously when the answer completes.
TEST(ComponentSearchBlocTest, AQueryStoresItselfAndAFailureForgetsIt)
{
    ScriptedSearch s;
    auto bloc = s.makeBloc();
    auto task = bloc->add(ComponentSearchQueryEvent{"  gain "});
    EXPECT_EQ(s.queries, QStringList{"gain"});
    s.answer(0, {"Gain"});
    EXPECT_EQ(bloc->lastQuery(), QString("gain"));

    // The earlier "gain" must not survive this failure, or the change event below would schedule a
    // refresh of a query whose results are no longer shown.
    auto failing = bloc->add(ComponentSearchQueryEvent{"x"});
    s.answers.at(1)->fail(std::make_exception_ptr(std::runtime_error("worker gone")));
    EXPECT_FALSE(bloc->lastQuery());
    EXPECT_EQ(s.states, (QStringList{"L", "S:Gain", "L", "F:worker gone"}));
    s.valueChanged();
    EXPECT_FALSE(bloc->isRefreshScheduled()) << "no stored query, no refresh";

    // A query of blanks only acts like a clear: the state returns to initial and the number of
    // queries stays at two.
    auto blanks = bloc->add(ComponentSearchQueryEvent{"   "});
    EXPECT_EQ(s.states.last(), "I");
    EXPECT_EQ(s.queries.size(), 2);
}

// Each change restarts a 400 ms wait. The value changes come at 0, 20, 40, 60 and 80 ms, and the
// loop leaves the clock at 100 ms.
TEST(ComponentSearchBlocTest, ABurstOfChangesRefreshesOnce400msAfterTheLast)
{
    ScriptedSearch s;
    auto bloc = s.makeBloc();
    auto task = bloc->add(ComponentSearchQueryEvent{"gain"});
    s.answer(0, {"Gain"});
    for (int i = 0; i < 5; ++i) {
        s.valueChanged();
        s.clock.advance(20ms);
    }
    // These three kinds of event arrive at 100 ms. If none of them restarted the wait, the refresh
    // would run at 480 ms, within the next advance to 499 ms, and the query count would already be
    // two.
    Q_EMIT s.events.onCoreAttributeChanged(bridge::AttributeChangeEvent{});
    Q_EMIT s.events.onCoreComponentRemoved("/Dev/X");
    Q_EMIT s.events.onCoreComponentStructureChanged(bridge::ComponentStructureChangeEvent{});
    s.clock.advance(399ms);
    EXPECT_EQ(s.queries.size(), 1);
    s.clock.advance(1ms);
    ASSERT_EQ(s.queries, (QStringList{"gain", "gain"}));
    s.answer(1, {"Gain", "Gain2"});
    EXPECT_EQ(s.states, (QStringList{"L", "S:Gain", "S:Gain,Gain2"})) << "no loading state";

    // A failed refresh changes nothing.
    s.valueChanged();
    // The refresh is query number 2. Its failure adds no state and keeps the stored query, so the
    // old results remain and a later change can try again.
    s.clock.advance(400ms);
    s.answers.at(2)->fail(std::make_exception_ptr(std::runtime_error("busy")));
    EXPECT_EQ(s.states.size(), 3);
    EXPECT_EQ(bloc->lastQuery(), QString("gain"));
}

// Covers three ways an answer can go stale: a newer query, a clear, and a change event that
// arrives while a query is still open.
TEST(ComponentSearchBlocTest, AnAnswerOvertakenByALaterQueryOrAClearIsDropped)
{
    ScriptedSearch s;
    auto bloc = s.makeBloc();
    auto slow = bloc->add(ComponentSearchQueryEvent{"ga"});
    auto fast = bloc->add(ComponentSearchQueryEvent{"gain"});
    // The newer query, index 1, is answered first. When "ga" is answered afterwards its results
    // must not replace those of "gain", so no further state appears.
    s.answer(1, {"Gain"});
    s.answer(0, {"Gate", "Gain"});
    EXPECT_EQ(s.states, (QStringList{"L", "L", "S:Gain"}));
    EXPECT_EQ(bloc->lastQuery(), QString("gain"));

    // A refresh overtaken by a clear.
    s.valueChanged();
    s.clock.advance(400ms);
    // The refresh, index 2, is already out when the clear arrives, so stopping the timer would not
    // be enough: the late answer itself has to be ignored.
    bloc->add(ComponentSearchClearEvent{});
    s.answer(2, {"Old"});
    EXPECT_EQ(s.states.last(), "I");
    EXPECT_FALSE(bloc->lastQuery());

    // A change while a query is out waits for its answer.
    auto first = bloc->add(ComponentSearchQueryEvent{"a"});
    s.answer(3, {"A"});
    auto second = bloc->add(ComponentSearchQueryEvent{"ab"});
    s.valueChanged();
    s.clock.advance(400ms);
    // The five queries are "ga", "gain", the refresh of "gain", "a" and "ab". A sixth here would
    // mean the change had started a refresh while "ab" was still unanswered.
    EXPECT_EQ(s.queries.size(), 5) << "no refresh of the older query beside the newer one";
    s.answer(4, {"AB"});
    // The change is not lost: once "ab" is answered, another 400 ms brings its refresh as index 5.
    // That refresh gives the second "S:AB" below, with no loading state between the two.
    s.clock.advance(400ms);
    EXPECT_EQ(s.queries.last(), "ab");
    s.answer(5, {"AB"});
    EXPECT_EQ(s.states.mid(s.states.size() - 2), (QStringList{"S:AB", "S:AB"}));
}

// After closing, the pending refresh is gone and a new change event schedules none, which shows
// that both the timer and the subscription have ended.
TEST(ComponentSearchBlocTest, ClosingStopsTheTimerAndTheSubscriptions)
{
    ScriptedSearch s;
    auto bloc = s.makeBloc();
    auto task = bloc->add(ComponentSearchQueryEvent{"gain"});
    s.answer(0, {"Gain"});
    s.valueChanged();
    EXPECT_EQ(s.clock.pendingTimers(), 1);
    bloc->close();
    EXPECT_EQ(s.clock.pendingTimers(), 0);
    s.valueChanged();
    EXPECT_EQ(s.clock.pendingTimers(), 0);
}

class PropertyPickerPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<PropertyPickerPage>(s.makeBloc(), s.clock);
        page->resize(900, 600);
        page->show();
    }
    // Reads the message shown in place of results, or an empty string if there is none. findChild
    // looks only at descendants, so the content widget itself is checked as well.
    QString message() const
    {
        auto* label = page->resultsContent()->findChild<QLabel*>("PropertyPickerMessage");
        if (!label && page->resultsContent()->objectName() == "PropertyPickerMessage")
            label = static_cast<QLabel*>(page->resultsContent());
        return label ? label->text() : QString();
    }

    // Must stay declared before the page. Members are destroyed in reverse order, so the page and
    // its holder go while the clock and the event source still exist.
    ScriptedSearch s;
    std::unique_ptr<PropertyPickerPage> page;
};

// Every keystroke restarts the 300 ms wait. The keys come at 0, 100 and 399 ms, so nothing is sent
// at 698 ms and "gai" goes out at 699 ms.
TEST_F(PropertyPickerPageTest, TypingWithin300msSendsOneQueryWithAllCharacters)
{
    EXPECT_EQ(message(), QString("Search for a device setting, property, or function to access "
                                 "from this widget."));
    EXPECT_TRUE(page->clearButton()->isHidden());
    page->searchField()->insert("g");
    s.clock.advance(100ms);
    page->searchField()->insert("a");
    s.clock.advance(299ms);
    page->searchField()->insert("i");
    EXPECT_FALSE(page->clearButton()->isHidden());
    s.clock.advance(299ms);
    EXPECT_TRUE(s.queries.isEmpty());
    s.clock.advance(1ms);
    EXPECT_EQ(s.queries, QStringList{"gai"});
    s.answer(0, {});
    EXPECT_EQ(message(), QString("No matches \"gai\""));

    // Submitting sends at once; clearing cancels the timer.
    page->searchField()->insert("n");
    // Submitting must also stop the wait begun by "n", or the same text would be sent a second
    // time 300 ms later.
    page->submit();
    EXPECT_EQ(s.queries.last(), "gain");
    EXPECT_FALSE(page->isTypingTimerRunning());
    page->searchField()->insert("s");
    page->clear();
    EXPECT_FALSE(page->isTypingTimerRunning());
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    // Well past the 300 ms wait, the count is still two, "gai" and "gain", so the "s" typed before
    // the clear was never sent.
    s.clock.advance(1s);
    EXPECT_EQ(s.queries.size(), 2);
    s.answer(1, {"Gain"});
    EXPECT_EQ(s.states.last(), "I") << "the answer after the clear is dropped";
}

// The exception's text reaches the page unchanged. The failing query is index 0, which confirms
// that the submit on the empty field sent nothing.
TEST_F(PropertyPickerPageTest, AFailureShowsItsText)
{
    page->submit();
    EXPECT_TRUE(s.queries.isEmpty()) << "an empty field asks nothing";
    page->searchField()->setText("x");
    page->submit();
    s.answers.at(0)->fail(std::make_exception_ptr(std::runtime_error("Unexpected result type")));
    EXPECT_EQ(message(), QString("Unexpected result type"));
}

} // namespace
} // namespace property_picker
