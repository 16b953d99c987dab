/*
 * Checks the signal picker page, the signal and group lists and the legend item against one fixed
 * set of signals. The fixture holds a repository and a bloc; the bloc's read callback refills the
 * repository from catalogue(), and a page built over the bloc shows what comes back. Loading and
 * searching finish through the Qt event loop, so the tests make a change, drain the events and
 * then look at the widgets. Tests that listen to closedWith connect before the tap or back step
 * that may emit it. The legend test needs none of this and just resizes a widget.
 */
#include "quorvane/instruments/legend_item.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/signals_page/signal_list.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace signals_page;
using common::SignalInfo;

// The unit is fixed to V, which is why the expected titles read "AI3 (V)". One flag fills both
// used and active; dataType, tags and dimensionCount keep their defaults unless the caller sets
// them afterwards.
SignalInfo signal(std::string id, std::string name, std::uint32_t color, bool used = true,
                  common::SignalInfoStatus status = common::SignalInfoStatus::ok,
                  std::string message = {})
{
    SignalInfo info;
    info.id = std::move(id);
    info.name = std::move(name);
    info.unit = "V";
    info.color = color;
    info.used = used;
    info.active = used;
    info.status = status;
    info.statusMessage = std::move(message);
    return info;
}

// Order and content both carry expectations: tests index entries 2 and 3, and "select all" answers
// in this order. Of the nine signals, Other/S/X is the one outside Dev, so an unfiltered page
// lists eight. Four names contain "AI", one signal has a dimension, GPS1 has two signals and GPS2
// one. Adding or moving an entry shifts these numbers.
std::vector<SignalInfo> catalogue()
{
    auto tagged = signal("Dev/S/AI2", "AI2", 0xFF2196F3);
    tagged.tags = {"VectorScope"};
    auto spectrum = signal("Dev/S/FFT", "Spectrum", 0xFF9C27B0);
    spectrum.dimensionCount = 1;
    return {
        signal("Dev/S/AI1", "AI1", 0xFFF44336),
        tagged,
        signal("Dev/S/AI3", "AI3", 0xFF4CAF50, false),
        signal("Dev/S/AI4", "AI4", 0xFFFF9800, true, common::SignalInfoStatus::error, "Overrange"),
        signal("Other/S/X", "X", 0xFFFFFFFF),
        spectrum,
        signal("Dev/S/IO/GPS1/Navigation/Lat", "Lat", 0xFFFFEB3B),
        signal("Dev/S/IO/GPS1/Navigation/Lon", "Lon", 0xFFFFEB3B),
        signal("Dev/S/IO/GPS2/Navigation/Lat", "Lat2", 0xFF00BCD4)};
}

// Returns a copy, because the catalogue it searches is a temporary that ends with the loop. An
// unknown id gives a made-up signal named after the id instead of a failure, so a mistyped id
// shows up only in later expectations.
SignalInfo byId(const std::string& id)
{
    for (const SignalInfo& info : catalogue()) {
        if (info.id == id)
            return info;
    }
    return signal(id, id, 0);
}

class SignalsPageTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite and dereferences qApp, so a QApplication must
    // exist by then.
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    // The bloc reads through this callback whenever it fetches. The repository is emptied before
    // it is refilled, so that a second read, as in the test that adds GetSignalsEvent while a page
    // is open, starts from nothing.
    SignalsPageTest()
        : m_bloc(
              [this]() -> QCoro::Task<signals_feature::SignalInfoList> {
                  m_repository.clearSignals();
                  m_repository.addAllSignals(catalogue());
                  co_return catalogue();
              },
              m_repository)
    {}

    std::unique_ptr<SignalsPage> makePage(SignalsPageOptions options)
    {
        auto page = std::make_unique<SignalsPage>(m_bloc, std::move(options));
        page->resize(700, 760);
        // Lets the page's first read finish, so callers get a page that has left its loading state
        // and can check displayed() at once.
        testing_support::drainEvents();
        return page;
    }

    static std::vector<std::string> ids(const std::vector<SignalInfo>& list)
    {
        std::vector<std::string> result;
        for (const auto& s : list)
            result.push_back(s.id);
        return result;
    }

    // Must stay declared before m_bloc: members are built in this order and destroyed in reverse,
    // so the repository exists when the bloc receives it and outlasts it.
    signals_feature::SignalsRepository m_repository;
    signals_feature::SignalsBloc m_bloc;
};

TEST_F(SignalsPageTest, ListsDevSignalsWithTitlesAndTaggedOnesFirst)
{
    SignalsPageOptions options;
    options.maximum = 4;
    options.prioritizeTag = "VectorScope";
    auto page = makePage(options);
    EXPECT_FALSE(page->isLoading());
    const auto shown = ids(page->displayed());
    // Stops the test here on an empty list, since front() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Dev/S/AI2");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Other/S/X"), 0);
    EXPECT_NE(
        page->findChild<QWidget*>("list_tile_Dev/S/AI2")->findChild<QLabel*>("recommendedBadge"),
        nullptr);
    // The bracket holds "Unused" for a signal not in use, and the status message for one in an
    // error state: AI4 carries "Overrange".
    EXPECT_EQ(signalTitleText(catalogue()[2]), "AI3 (V) [Unused]");
    EXPECT_EQ(signalTitleText(catalogue()[3]), "AI4 (V) [Overrange]");
    EXPECT_NE(page->findChild<QWidget*>("unused_list_tile_Dev/S/AI3"), nullptr);

    // The page took its own copy of the options, so this change affects just the direct call to
    // displayedSignalsOf(), where the spectrum is the one signal with dimensionCount 1.
    options.filterDimension = 1;
    EXPECT_EQ(ids(displayedSignalsOf(catalogue(), options)),
              std::vector<std::string>({"Dev/S/FFT"}));
}

TEST_F(SignalsPageTest, NumericOnlyLeavesOutTextStructAndBinarySignals)
{
    std::vector<SignalInfo> mixed;
    for (const char* type :
         {"Float64", "Int32", "String", "Struct", "Binary", "UInt8", "ComplexFloat64", ""}) {
        // The type name doubles as the last part of the id, so the expected ids below tell which
        // types passed. An empty type gets "None" to keep its id complete.
        auto info = signal(std::string("Dev/S/") + (*type ? type : "None"), type, 0xFFFFFFFF);
        info.dataType = type;
        mixed.push_back(info);
    }
    SignalsPageOptions options;
    // These signals keep their default dimensionCount and pass this filter, as the last check
    // shows by getting the full list back. What the first check loses is therefore due to
    // numericOnly alone, complex numbers included.
    options.filterDimension = 0;
    options.numericOnly = true;
    EXPECT_EQ(ids(displayedSignalsOf(mixed, options)),
              (std::vector<std::string>{"Dev/S/Float64", "Dev/S/Int32", "Dev/S/UInt8"}));
    options.numericOnly = false;
    EXPECT_EQ(displayedSignalsOf(mixed, options).size(), mixed.size());
}

TEST_F(SignalsPageTest, AnEmptyFilteredListSaysWhy)
{
    SignalsPageOptions options;
    // No catalogue signal has two dimensions, so loading succeeds and still leaves nothing to
    // list.
    options.filterDimension = 2;
    options.emptyText = QStringLiteral("No signal fits.");
    auto page = makePage(options);
    ASSERT_FALSE(page->isLoading());
    EXPECT_TRUE(page->displayed().empty());
    auto* empty = page->findChild<QLabel*>("emptyText");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No signal fits.");
    testing_support::grabWidgetToPng(*page, "signals_page_empty_with_reason");
    // With signals to show the text stays away.
    options.filterDimension = 1;
    auto listed = makePage(options);
    EXPECT_EQ(listed->findChild<QLabel*>("emptyText"), nullptr);
}

// One user action on the page. The id matters for tap and longPress; selectAll and back ignore it
// and are written with an empty one.
struct Step
{
    enum Kind
    {
        tap,
        longPress,
        selectAll,
        back
    } kind;
    std::string id;
};

// One row of the table below, filled by position: a field added or moved here shifts the values of
// every row.
struct SelectionCase
{
    const char* what;
    int maximum;
    std::vector<std::string> initial;
    // Without a value the page has no minimum. With 3, going back with two signals is refused,
    // while going back with none from an empty start is allowed.
    std::optional<int> minSelected;
    bool noSelectedSignal;
    std::vector<Step> steps;
    bool multiAtStart;
    // Where the page ends: closed with this selection, or open with it.
    bool closed;
    // Compared in order, which is the order of choosing: a long press on AI2 followed by a tap on
    // AI1 gives AI2, AI1.
    std::vector<std::string> selection;
    QString notice;
};

TEST_F(SignalsPageTest, TapLongPressSelectAllAndBackFollowTheirRules)
{
    using K = Step::Kind;
    // Check boxes are there from the start when the maximum is above 1 and the row has an initial
    // signal or a minimum; otherwise a long press brings them. The maximum limits taps but not
    // "select all": with maximum 2, a third tap is dropped, yet all eight Dev signals are taken,
    // including AI3 and AI4, which refuse taps. Emptying an initial selection blocks the way back
    // with a notice unless noSelectedSignal is set.
    const std::vector<SelectionCase> cases{
        {"max 1 with one signal: taps change nothing",
         1,
         {"Dev/S/AI1"},
         {},
         false,
         {{K::tap, "Dev/S/AI2"}, {K::tap, "Dev/S/AI1"}, {K::longPress, "Dev/S/AI2"}},
         false,
         false,
         {"Dev/S/AI1"},
         {}},
        {"max 1 with one signal: back leaves with it",
         1,
         {"Dev/S/AI1"},
         {},
         false,
         {{K::back, ""}},
         false,
         true,
         {"Dev/S/AI1"},
         {}},
        {"max 4, none: a tap closes with that signal",
         4,
         {},
         {},
         false,
         {{K::tap, "Dev/S/AI2"}},
         false,
         true,
         {"Dev/S/AI2"},
         {}},
        {"max 4, none: a long press switches to check boxes",
         4,
         {},
         {},
         false,
         {{K::longPress, "Dev/S/AI2"}, {K::tap, "Dev/S/AI1"}},
         false,
         false,
         {"Dev/S/AI2", "Dev/S/AI1"},
         {}},
        {"unusable rows take no taps",
         4,
         {},
         {},
         false,
         {{K::tap, "Dev/S/AI3"}, {K::tap, "Dev/S/AI4"}},
         false,
         false,
         {},
         {}},
        {"check boxes stop at the maximum",
         2,
         {"Dev/S/AI1"},
         {},
         false,
         {{K::tap, "Dev/S/AI2"}, {K::tap, "Dev/S/FFT"}},
         true,
         false,
         {"Dev/S/AI1", "Dev/S/AI2"},
         {}},
        {"minimum 3: too few are refused",
         4,
         {},
         3,
         false,
         {{K::tap, "Dev/S/AI1"}, {K::tap, "Dev/S/AI2"}, {K::back, ""}},
         true,
         false,
         {"Dev/S/AI1", "Dev/S/AI2"},
         "Please select at least 3 signals!"},
        {"minimum 3: none is allowed from an empty start",
         4,
         {},
         3,
         false,
         {{K::back, ""}},
         true,
         true,
         {},
         {}},
        {"an instrument keeps at least one signal",
         4,
         {"Dev/S/AI1"},
         {},
         false,
         {{K::tap, "Dev/S/AI1"}, {K::back, ""}},
         true,
         false,
         {},
         "Widget must have at least one signal attached!"},
        {"unless an empty choice is allowed",
         4,
         {"Dev/S/AI1"},
         {},
         true,
         {{K::tap, "Dev/S/AI1"}, {K::back, ""}},
         true,
         true,
         {},
         {}},
        {"select all takes every listed signal past the maximum",
         2,
         {},
         {},
         false,
         {{K::selectAll, ""}},
         false,
         false,
         {"Dev/S/AI1", "Dev/S/AI2", "Dev/S/AI3", "Dev/S/AI4", "Dev/S/FFT",
          "Dev/S/IO/GPS1/Navigation/Lat", "Dev/S/IO/GPS1/Navigation/Lon",
          "Dev/S/IO/GPS2/Navigation/Lat"},
         {}},
        {"deselect all empties it again",
         2,
         {},
         {},
         false,
         {{K::selectAll, ""}, {K::selectAll, ""}},
         false,
         false,
         {},
         {}},
    };
    // Each row gets fresh options and a fresh page, so no selection carries over. The row's text
    // is added to the failure messages, as the line number is the same for all rows.
    for (const SelectionCase& c : cases) {
        SignalsPageOptions options;
        options.maximum = c.maximum;
        options.minSelectedSignals = c.minSelected;
        options.noSelectedSignal = c.noSelectedSignal;
        options.canSelectAll = true;
        for (const std::string& id : c.initial)
            options.initialSelection.push_back(byId(id));
        auto page = makePage(options);
        // Checked before the steps run, because a long press among them can switch the mode.
        EXPECT_EQ(page->isMultiSelect(), c.multiAtStart) << c.what;
        // Stays empty until closedWith fires, which keeps "never answered" apart from "answered
        // with an empty list"; both occur in the table.
        std::optional<std::vector<std::string>> answer;
        QObject::connect(page.get(), &SignalsPage::closedWith, [&](const QList<SignalInfo>& list) {
            answer = ids(std::vector<SignalInfo>(list.begin(), list.end()));
        });
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case K::tap:
                page->tap(step.id);
                break;
            case K::longPress:
                page->longPress(step.id);
                break;
            case K::selectAll:
                page->toggleSelectAll();
                break;
            case K::back:
                page->onBackRequested();
                break;
            }
        }
        EXPECT_EQ(page->hasClosed(), c.closed) << c.what;
        EXPECT_EQ(answer.has_value(), c.closed) << c.what;
        // A closed page is judged by what it emitted, an open one by its current selection.
        EXPECT_EQ(answer.value_or(ids(page->selection())), c.selection) << c.what;
        auto* notices = ui_kit::NoticeHost::of(page.get());
        // A hidden notice counts as an empty text, so a row that expects none leaves its field as
        // {}.
        EXPECT_EQ(notices->isShowing() ? notices->text() : QString(), c.notice) << c.what;
        notices->hide();
    }
}

TEST_F(SignalsPageTest, SearchResultsAreListedAndDecideTheSelectAllAction)
{
    SignalsPageOptions options;
    // Above the eight listed signals, so the limit plays no part in this test.
    options.maximum = 20;
    options.canSelectAll = true;
    options.initialSelection = {byId("Dev/S/AI1")};
    auto page = makePage(options);
    // Finds the button anew on each call, so it does not rely on one button surviving a rebuild of
    // the page.
    auto action = [&] {
        return page->findChild<QPushButton*>("selectAllButton")->text();
    };
    EXPECT_EQ(action(), "Select all");
    page->setSearching(true);
    page->setSearchText("ai1");
    testing_support::drainEvents();
    // The search ignores case: "ai1" finds AI1. As that one listed signal is already selected, the
    // action turns to "Deselect all", although seven others remain unselected outside the results.
    EXPECT_EQ(ids(page->displayed()), std::vector<std::string>({"Dev/S/AI1"}));
    EXPECT_EQ(action(), "Deselect all");
    page->setSearchText("ai");
    testing_support::drainEvents();
    // AI1 to AI4 match, unused and faulty ones included. One of the four is selected, so the
    // action offers to select again.
    EXPECT_EQ(page->displayed().size(), 4u);
    EXPECT_EQ(action(), "Select all");
    page->setSearching(false);
    testing_support::drainEvents();
    EXPECT_FALSE(page->isSearching());
    EXPECT_EQ(page->displayed().size(), 8u);
}

TEST_F(SignalsPageTest, AGpsGroupTapAnswersOnlyThatGroupsSignals)
{
    SignalsPageOptions options;
    options.maximum = 4;
    options.gpsOnly = true;
    // The initial selection names a group instead of a signal. Tapping GPS1 must then answer
    // GPS1's two signals with nothing of GPS2 mixed in.
    options.initialSelection = {signal("GPS2", "GPS2", 0)};
    auto page = makePage(options);
    ASSERT_EQ(page->gpsGroups().size(), 2u);
    EXPECT_EQ(page->gpsGroups().begin()->first, "GPS1");
    auto* row = page->findChild<QWidget*>("list_tile_GPS1");
    ASSERT_NE(row, nullptr);
    // Both GPS1 signals have this colour, so the check holds whichever of them the circle takes it
    // from.
    EXPECT_EQ(row->findChild<instruments::LegendCircle*>()->color(), QColor::fromRgba(0xFFFFEB3B));
    testing_support::grabWidgetToPng(*page, "signals_page_gps");
    std::vector<std::string> answer;
    QObject::connect(page.get(), &SignalsPage::closedWith, [&](const QList<SignalInfo>& list) {
        answer = ids(std::vector<SignalInfo>(list.begin(), list.end()));
    });
    page->tapGroup("GPS1");
    EXPECT_EQ(answer, std::vector<std::string>(
                          {"Dev/S/IO/GPS1/Navigation/Lat", "Dev/S/IO/GPS1/Navigation/Lon"}));
}

TEST_F(SignalsPageTest, ATapOnARowThatARereadReplacedStillAnswers)
{
    // As when a signal is connected elsewhere while the picker is open: the bloc's new answer
    // rebuilds the list, and the tap lands on the old row before that row is deleted.
    SignalsPageOptions options;
    options.maximum = 4;
    options.gpsOnly = true;
    auto page = makePage(options);
    page->show();
    auto* oldRow = page->findChild<QWidget*>("list_tile_GPS2");
    ASSERT_NE(oldRow, nullptr);
    m_bloc.add(signals_feature::GetSignalsEvent{});
    // Plain processEvents() outside a running event loop does not carry out deleteLater(), so the
    // list is rebuilt while the old row is still alive. A full drain here could delete the row
    // that the click below needs.
    QCoreApplication::processEvents();
    // Exactly one tile would mean that the row was not replaced, or was already gone, and the
    // click would prove nothing about a replaced row.
    ASSERT_NE(page->findChildren<QWidget*>("list_tile_GPS2").size(), 1);
    std::vector<std::string> answer;
    QObject::connect(page.get(), &SignalsPage::closedWith, [&](const QList<SignalInfo>& list) {
        answer = ids(std::vector<SignalInfo>(list.begin(), list.end()));
    });
    QTest::mouseClick(oldRow, Qt::LeftButton, {}, oldRow->rect().center());
    testing_support::drainEvents();
    EXPECT_EQ(answer, std::vector<std::string>({"Dev/S/IO/GPS2/Navigation/Lat"}));
}

TEST_F(SignalsPageTest, TheStackAnswersTheSelectionOrNothingWhenTornDown)
{
    ui_kit::NavigationStack stack(new QWidget);
    SignalsPageOptions options;
    options.maximum = 4;
    // The outer optional tells whether the awaiting coroutine has finished, the inner one whether
    // the page gave an answer. A torn-down page ends as an outer value holding nothing.
    std::optional<std::optional<QList<SignalInfo>>> result;
    // The coroutine reaches its captures through this lambda object, so the lambda must live until
    // both runs have finished.
    auto run = [&]() -> QCoro::Task<> {
        auto opened = SignalsPage::open(stack, m_bloc, options);
        result = co_await std::move(opened);
    };
    auto task = run();
    testing_support::drainEvents();
    auto* page = qobject_cast<SignalsPage*>(stack.top());
    ASSERT_NE(page, nullptr);
    stack.back();
    testing_support::drainEvents();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    // Going back without a choice is an answer too: an empty list, not a missing one.
    EXPECT_TRUE((*result)->isEmpty());

    // Clears the first answer, so that the check after replaceAll() can be met only by the second
    // run.
    result.reset();
    auto second = run();
    testing_support::drainEvents();
    stack.replaceAll(new QWidget);
    testing_support::drainEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(SignalsPageTest, GrabsOfSingleAndMultipleSelection)
{
    SignalsPageOptions options;
    options.maximum = 4;
    options.prioritizeTag = "VectorScope";
    options.canSelectAll = true;
    auto single = makePage(options);
    testing_support::grabWidgetToPng(*single, "signals_page_single");
    // With an initial signal and a maximum of 4 the second page opens with check boxes, giving the
    // other of the two looks.
    options.initialSelection = {byId("Dev/S/AI1")};
    auto multiple = makePage(options);
    multiple->setSearching(true);
    testing_support::drainEvents();
    testing_support::grabWidgetToPng(*multiple, "signals_page_multiple_search");
}

TEST_F(SignalsPageTest, APageThatGoesWithItsParentClearsTheBlocWithoutRebuilding)
{
    // As when the window closes while the page is open: the parent's destruction takes it.
    auto parent = std::make_unique<QWidget>();
    // Owned by its parent, hence the raw pointer; it dangles once parent is reset and must not be
    // used after that.
    auto* page = new SignalsPage(m_bloc, SignalsPageOptions{}, parent.get());
    parent->resize(700, 760);
    parent->show();
    page->setSearching(true);
    testing_support::drainEvents();
    // Narrows the bloc's list first. The full nine signals at the end then show that the page
    // cleared the search as it went.
    page->setSearchText("AI");
    testing_support::drainEvents();
    parent.reset();
    testing_support::drainEvents();
    // The closing events ran; the last one left the whole catalogue.
    ASSERT_TRUE(m_bloc.holds<signals_feature::FilterSignalsByUsedSuccessState>());
    EXPECT_EQ(m_bloc.stateAs<signals_feature::FilterSignalsByUsedSuccessState>()->signalList.size(),
              catalogue().size());
}

TEST_F(SignalsPageTest, SignalListShowsMissingIdsAndTheGroupListItsCircles)
{
    testing_support::drainEvents();
    // No page is built in this test to start a read, so the signals are fetched by hand before the
    // list looks up its ids.
    m_bloc.add(signals_feature::GetSignalsEvent{});
    testing_support::drainEvents();
    // The placeholder takes the third part of a long id as its name; an id as short as "a/b" is
    // kept whole.
    EXPECT_EQ(missingSignalPlaceholder("Dev/S/Missing/Ch/Value").name, "Missing");
    EXPECT_EQ(missingSignalPlaceholder("a/b").name, "a/b");
    SignalList::Options options;
    options.maximum = 3;
    // The first id is in the catalogue and the second is not, so the list has to show a
    // placeholder with an error status in its place.
    options.inputSignals = {"Dev/S/AI1", "Dev/S/Gone/Ch/Value"};
    options.title = "SIGNALS";
    std::optional<SignalInfo> removed;
    SignalList list(m_bloc, options, {{}, [&](const SignalInfo& s) { removed = s; }, {}});
    list.setStyleSheet("background: " + ui_kit::colors::background.name());
    ASSERT_EQ(list.shownSignals().size(), 2u);
    EXPECT_EQ(list.shownSignals()[1].status, common::SignalInfoStatus::error);
    EXPECT_NE(list.findChild<QPushButton*>("add_signals_button"), nullptr);
    // The remove button is named after the id, and the callback receives the placeholder itself,
    // with the name "Gone" taken from that id.
    list.findChild<QPushButton*>("remove_Dev/S/Gone/Ch/Value")->click();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "Gone");
    testing_support::grabWidgetToPng(list, "signal_list", 500, 220);

    common::OrderedMap<std::string, std::uint32_t> groups;
    for (const char* g : {"GPS1", "GPS2", "GPS3", "GPS4"})
        groups[g] = 0xFFFFEB3B;
    UsedSignalGroupList full(m_bloc, "GPS", groups, {});
    EXPECT_EQ(full.findChild<QPushButton*>("add_signals_button"), nullptr);
    EXPECT_EQ(full.findChildren<instruments::LegendCircle*>().size(), 4);
    testing_support::grabWidgetToPng(full, "used_signal_group_list", 500, 260);
}

TEST(LegendItemTest, ShowsNothingThenTheMarkThenTheText)
{
    instruments::LegendItem item(Qt::red, "AI0 (V)", Qt::white,
                                 instruments::LegendColorShape::square);
    item.show();
    item.resize(20, 24);
    // isVisibleTo() asks whether the mark would show inside the item, so the result depends on the
    // layout and not on the window. At 20 pixels neither part fits, at 40 the mark does, at 200
    // the text joins it.
    EXPECT_FALSE(item.mark()->isVisibleTo(&item));
    item.resize(40, 24);
    EXPECT_TRUE(item.mark()->isVisibleTo(&item));
    EXPECT_FALSE(item.label()->isVisibleTo(&item));
    EXPECT_EQ(item.mark()->x(), 2);
    item.resize(200, 24);
    EXPECT_TRUE(item.label()->isVisibleTo(&item));
    // With the mark starting at x 2, an offset of its width plus 7 leaves a gap of 5 pixels before
    // the text.
    EXPECT_EQ(item.label()->x(), item.mark()->width() + 7);
    EXPECT_EQ(item.accessibleName(), "AI0 (V)");
    instruments::LegendItem circle(Qt::blue, "GPS1", Qt::white,
                                   instruments::LegendColorShape::circle);
    EXPECT_NE(qobject_cast<instruments::LegendCircle*>(circle.mark()), nullptr);
    // Holds before the item is shown or resized, so the circle's size does not come from the
    // layout.
    EXPECT_EQ(circle.mark()->size(), QSize(20, 20));
}

} // namespace
