// The LIVE tab of the running app with the instruments' settings pages, over
// the real bridge, plug-in and simulated bench on its manual clock (QV-1001):
// leaving an FFT's settings page, with or without a change, leaves every
// instrument of the view receiving its data. Each test runs in a process of
// its own.

#include "live_tab_road.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/live_views/control_layout_list_view.h"
#include "quorvane_m/live_views/live_page.h"
#include "quorvane_m/live_views/live_tab.h"
#include "quorvane_m/live_views/movable_box.h"
#include "quorvane_m/live_views/multi_split_view_layout.h"
#include "quorvane_m/live_views/new_instruments.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/spectrum_recorder_panels.h"
#include "quorvane_m/widget_settings/widget_settings_feature.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace instruments;
using widget_settings::WidgetSettingsPage;

using testing_support::waitFor;

// Lets plain functions and ASSERT lines use a coroutine: it is run with a limit of 30 s and the
// outcome comes back as a bool.
bool finish(QCoro::Task<> task)
{
    return testing_support::runToEnd(std::move(task), 30s);
}

// The app's members as main makes them, with the LIVE tab and the settings
// pages with their FFT, recorder and meter panels.
struct LeaveRoad : live_views::testing::ViewsRoad, live_views::testing::LiveTabWindow
{
    // Held by pointer so that the destructor can choose when it goes: after the window and the
    // events left over from it.
    std::unique_ptr<widget_settings::WidgetSettingsFeature> settings;

    // The order counts: the feature is installed on the app and views, its builder is handed to
    // the views and the panels are added, and only then does openLiveTab open the tab that uses
    // them.
    LeaveRoad()
        : ViewsRoad({signals_feature::testing::quenbyBench(signals_feature::testing::kTwoSines),
                     true,
                     {}})
    {
        app->appSettingsRepository().walkthrough.enabled = false;
        settings = widget_settings::WidgetSettingsFeature::install(*app, *views);
        views->setSettingsWidgetBuilder(settings->settingsWidgetBuilder());
        widget_settings::addMeterSettingsPanels(settings->deps().panels);
        widget_settings::addSpectrumRecorderPanels(settings->deps().panels);
        openLiveTab(*this, {1100, 760});
    }
    // Tears down from the data source outwards: fetching stops, the window goes, its leftover
    // events are processed, then the settings feature is released. The app and views come from the
    // base classes, which are destroyed after this body, so they are still there throughout.
    ~LeaveRoad()
    {
        // The fetch loop ends after its cycle.
        signalsLayer->signalData().pauseFetching();
        // EXPECT, because gtest's fatal assertions cannot be used in a destructor, and because the
        // rest of the teardown has to run even if the loop does not end in time.
        EXPECT_TRUE(waitFor([this] { return !signalsLayer->signalData().isLoopActive(); }));
        window.reset();
        testing_support::drainEvents();
        settings.reset();
    }

    // Walks from the LIVE page through its list and pager to the layout of one view. Any missing
    // link gives null, so callers can poll it while pages are being built. It is looked up anew on
    // each call because a layout pointer may not survive a rebuild of the view.
    live_views::MultiSplitViewLayout* layoutOf(int view)
    {
        auto* list = livePage() ? livePage()->listView() : nullptr;
        auto* pager = list ? list->pager() : nullptr;
        auto* page = pager ? pager->pageAt(view) : nullptr;
        return page ? page->findChild<live_views::MultiSplitViewLayout*>() : nullptr;
    }
    // Hides the base's connect() and adds two steps to it: the views must be loaded and in their
    // success state, and the LIVE page must have been selected. The tests add widgets to view 0
    // right after this, so returning earlier would race with the loading.
    bool connect()
    {
        if (!AppRoad::connect() || !waitFor([this] {
                return !views->cubit().getViewsFromRepo().empty() &&
                       views->cubit().holds<live_views::ViewsGetSuccessState>();
            }))
            return false;
        auto selecting = mainPage()->selectPage(shell::QvmNavigationPage::live);
        // The task is a parameter, not a capture: parameters move into the coroutine's frame,
        // while captures stay in the lambda object. The wrapper is there because finish() takes a
        // task without a result; the bool is awaited and dropped.
        return finish([](QCoro::Task<bool> select) -> QCoro::Task<> {
            co_await std::move(select);
        }(std::move(selecting)));
    }
    // One step of the bench's clock and one poll of the subscribed signals.
    void step()
    {
        // The clock moves first so that the poll has 130 ms of new bench time to fetch. The wait
        // afterwards runs the event loop for 20 ms of real time, in which queued deliveries can
        // reach the displays.
        bridge_test::advanceBenchClock(130ms);
        signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                           connection->signalsRepository().signalList(),
                                           signalsLayer->signalData().polledSignals());
        QTest::qWait(20);
    }
};

// Counts, per instrument id, the deliveries that carry a value, on every
// display of view 0 (displays built anew are counted too).
struct Deliveries
{
    // Shared with the connected slots, which hold their own reference. In the test this struct is
    // declared after the road and so destroyed before it, while displays and their connections
    // still exist.
    std::shared_ptr<std::map<std::string, int>> counts =
        std::make_shared<std::map<std::string, int>>();
    // Addresses used only as keys and not dereferenced, since a display may be gone by the time of
    // the next call.
    std::set<const QObject*> watched;

    // Can be called again and again: a display already connected is skipped, as a second
    // connection would count each delivery twice. Boxes whose content is not a live instrument
    // display are passed over.
    void watch(live_views::MultiSplitViewLayout& layout)
    {
        for (auto* box : layout.boxes()) {
            auto* state = qobject_cast<ControlWidgetLiveState*>(box->content());
            if (!state || watched.count(state))
                continue;
            watched.insert(state);
            // With the display as context object, the connection ends when the display is
            // destroyed. The id is copied into the slot, so it does not depend on the box or its
            // record.
            QObject::connect(
                &state->dataChannel(), &common::InstrumentDataController::delivered, state,
                [counts = counts, id = box->widget()->id()](const common::InstrumentData& data) {
                    // A delivery without values makes no entry, so an id missing from the map
                    // means that no data has arrived, not merely that the count is low.
                    if (const int values = live_views::testing::valuesWithData(data, true))
                        (*counts)[id] += values;
                });
        }
    }
};

// Steps the bench until every id has had a delivery since `counts` was cleared.
bool everyInstrumentReceives(LeaveRoad& road, Deliveries& deliveries,
                             const std::vector<std::string>& ids)
{
    // Cleared in place, not replaced, because the connected slots write to this very map.
    // Deliveries from before the call therefore do not count.
    deliveries.counts->clear();
    return waitFor(
        [&] {
            // Looked up and watched before each step, so that displays rebuilt since the last pass
            // are connected before the next data comes.
            if (auto* layout = road.layoutOf(0))
                deliveries.watch(*layout);
            road.step();
            for (const auto& id : ids)
                if (deliveries.counts->count(id) == 0)
                    return false;
            return true;
        },
        30s);
}

// Text for the failure messages: the ids without an entry, each followed by a space, or "none".
// gtest evaluates it only when the assertion has failed, so it shows the state at the end of the
// wait.
std::string missing(const Deliveries& deliveries, const std::vector<std::string>& ids)
{
    std::string text;
    for (const auto& id : ids)
        if (deliveries.counts->count(id) == 0)
            text += id + " ";
    return text.empty() ? "none" : text;
}

// Finds the display by the instrument's id instead of keeping a pointer, as the one seen before
// the settings page opened may have been replaced. Null means no layout, no such box, or content
// of another type.
ControlWidgetLiveState* displayOf(LeaveRoad& road, const std::string& id)
{
    auto* layout = road.layoutOf(0);
    if (!layout)
        return nullptr;
    for (auto* box : layout->boxes())
        if (box->widget()->id() == id)
            return qobject_cast<ControlWidgetLiveState*>(box->content());
    return nullptr;
}

// The parameter tells whether the instrument is renamed before the page is left.
class LeavingAnFftsSettings : public ::testing::TestWithParam<bool>
{};

// First proves that all three instruments receive, so a later silence can be put down to the
// settings page. They share one signal, which the FFT's preview uses as well. The test then opens
// the page, lets the preview get its block, goes back and demands fresh data from every
// instrument.
TEST_P(LeavingAnFftsSettings, LeavesEveryInstrumentOfTheViewReceiving)
{
    const bool withChange = GetParam();
    LeaveRoad road;
    ASSERT_TRUE(road.connect());
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    const auto read = road.views->read();
    const auto fft = live_views::newFft(read, 0, {ai0});
    const auto meter = live_views::newDigitalMeter(read, 0, {ai0});
    const auto recorder =
        live_views::newRecorder(read, 0, {ai0}, road.connection->signalsRepository().signalList());
    for (const auto& widget : {fft, meter, recorder})
        ASSERT_TRUE(finish(road.views->cubit().addWidgetToView(0, widget)));
    const std::vector<std::string> ids{fft->id(), meter->id(), recorder->id()};
    ASSERT_TRUE(waitFor([&] {
        auto* layout = road.layoutOf(0);
        return layout && layout->boxes().size() == 3u;
    }));

    Deliveries deliveries;
    ASSERT_TRUE(everyInstrumentReceives(road, deliveries, ids)) << missing(deliveries, ids);

    auto* display = displayOf(road, fft->id());
    ASSERT_TRUE(display);
    auto* settingsButton = display->findChild<QPushButton*>("settings");
    ASSERT_TRUE(settingsButton);
    settingsButton->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<WidgetSettingsPage*>(road.root->top()); }));
    auto* page = qobject_cast<WidgetSettingsPage*>(road.root->top());
    // A copy of the shared pointer, so the repository stays valid for the wait below. The cast to
    // a reference throws if the preview is not an FFT.
    const auto previewRepository =
        dynamic_cast<const FFTWidget&>(*page->previewWidget()).fftWidgetRepository();
    // The preview starts without a function block. Leaving before it has one, or while the signal
    // is still being added, would miss the case under test, in which a finished block goes away
    // with the page. The bench is stepped meanwhile.
    ASSERT_TRUE(waitFor(
        [&] {
            road.step();
            return !previewRepository->functionBlockId.empty() &&
                   !previewRepository->isAddingSignal;
        },
        30s));
    if (withChange) {
        // The title row's dialog, as the operator renames the instrument.
        auto* row = page->findChild<QWidget*>("list_tile_name_input");
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The assignment is intended: each pass stores the search result, and the wait ends
            // once the dialog's field exists.
            return (field = road.window->findChild<QLineEdit*>(ui_kit::kTextInputFieldKey));
        }));
        // Selects the old name so that the typed text replaces it.
        field->selectAll();
        QTest::keyClicks(field, "Spectrum");
        QTest::keyClick(field, Qt::Key_Return);
        // The new name has to reach the preview before the page is left, or going back could count
        // as leaving without a change.
        ASSERT_TRUE(waitFor([&] { return page->previewWidget()->name() == "Spectrum"; }));
    }

    road.root->back();
    ASSERT_TRUE(waitFor([&] { return road.root->top() == road.mainPage(); }));
    // The lookup uses the id the FFT had before editing: the renamed instrument must come back
    // under its own id, not under that of the preview.
    if (withChange)
        ASSERT_TRUE(waitFor([&] {
            auto* again = displayOf(road, fft->id());
            return again && again->record()->name() == "Spectrum";
        }));
    // The core events of the preview's block going, then fresh data for all.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(everyInstrumentReceives(road, deliveries, ids))
            << "round " << round << ", without data: " << missing(deliveries, ids);
    ASSERT_TRUE(road.layoutOf(0));
    // The two runs write under different names, so neither picture overwrites the other.
    testing_support::grabWidgetToPng(*road.window,
                                     withChange ? QStringLiteral("fft_settings_left_changed")
                                                : QStringLiteral("fft_settings_left_unchanged"));
}

// Bool() yields false and true; the generator gives the two runs readable names in place of an
// index.
INSTANTIATE_TEST_SUITE_P(WidgetSettingsLeaveRoad, LeavingAnFftsSettings, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithAChange")
                                               : std::string("WithoutAChange");
                         });

} // namespace
