// The settings page over the real bridge, plug-in and simulated bench on its
// manual clock (QV-1001), opened from an instrument's card on a view of the
// connected device: a recorder's new signals through the signal picker, the
// FFT preview's own block, deleting, and the closes that do not save.
// Each test runs in a process of its own.

#include "quorvane/fft/fft_view.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/signals_page/signal_list.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvane_m/widget_settings/widget_settings_feature.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "views_road.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace instruments;
using widget_settings::WidgetSettingsPage;

// The literal opens with a comma because it continues the list in kTwoSines. AI2 gives the bench a
// third signal, so a recorder that already shows AI0 and AI1 still has one left to pick.
const std::string kBench =
    signals_feature::testing::quenbyBench(std::string(signals_feature::testing::kTwoSines) + R"(,
        {"id": "AI2", "kind": "AI", "waveform": "Sine", "sampleRate": 1000, "frequency": 7,
         "amplitude": 1})");

using testing_support::waitFor;

// Runs a coroutine to its end from plain test code. False means it did not finish properly within
// 30 seconds, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
bool run(QCoro::Task<> task)
{
    return testing_support::runToEnd(std::move(task), 30s);
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    EXPECT_TRUE(run([](QCoro::Task<T> inner, std::optional<T>* result) -> QCoro::Task<> {
        *result = co_await std::move(inner);
    }(std::move(task), &out)));
    return out ? std::move(*out) : T{};
}

// The views' road with the settings feature and a window added. A test connects, puts an
// instrument on view 0, opens its settings page from a card on the stack, then reads the outcome
// from `changed`, `stored`, the hub and the device.
struct Road : live_views::testing::ViewsRoad
{
    std::unique_ptr<widget_settings::WidgetSettingsFeature> settings;
    QWidget window;
    ui_kit::NavigationStack* stack = nullptr;
    // The records handed to changeWidget, oldest first. Tests wait on it to learn that a page has
    // handed its instrument back; after a delete it must still be empty.
    std::vector<ControlWidgetRecord> changed;
    // The record the last page's preview display was made for.
    ControlWidgetRecord lastPreview;

    Road() : ViewsRoad({kBench, true, {}})
    {
        // depsOf reads the views' cubit, which the ViewsRoad base has set up by now. The stack is
        // a child of `window`, so the window owns it.
        settings = std::make_unique<widget_settings::WidgetSettingsFeature>(depsOf());
        stack = new ui_kit::NavigationStack(new QWidget, &window);
        window.resize(1280, 800);
        stack->resize(1280, 800);
        window.show();
    }
    ~Road()
    {
        // The order matters: replacing the pages first lets them wind up while the settings
        // feature and the bridge still exist, and draining the events runs what they queued. Left
        // to member order, `settings` would outlive `window`, being declared before it; the reset
        // ends it first.
        stack->replaceAll(new QWidget);
        testing_support::drainEvents();
        settings.reset();
    }

    widget_settings::WidgetSettingsDeps depsOf()
    {
        // The services come from the views' own dependencies, so the settings page works on the
        // same signals, live data and device as the cards do.
        const auto read = views->cubit().deps();
        widget_settings::WidgetSettingsDeps deps;
        deps.views = &views->cubit();
        deps.signalsBloc = read.signalsBloc;
        deps.signalCatalogue = read.signalCatalogue;
        deps.liveData = read.liveData;
        deps.deviceService = read.deviceService;
        deps.propertyValues = read.propertyValues;
        deps.wiring = read.wiring;
        deps.users = &app->userRepository();
        deps.makeDisplay = [this](ControlWidgetRecord record, QWidget* parent) {
            // Kept before the record is moved into the display below. Holding it here lets a test
            // look at the preview after its page has gone.
            lastPreview = record;
            widget_settings::InstrumentDisplayServices services;
            services.recorder = instruments::recorder::RecorderPlatform::system();
            return widget_settings::makeInstrumentDisplay(std::move(record), services, parent);
        };
        return deps;
    }

    bool connect()
    {
        // The device being connected is not enough: addWidgetToView needs a view to add to. So
        // this also waits until the repository has views and the cubit has reached its success
        // state.
        return AppRoad::connect() && waitFor([this] {
                   return !views->cubit().getViewsFromRepo().empty() &&
                          views->cubit().holds<live_views::ViewsGetSuccessState>();
               });
    }
    // What the views' readers give an instrument, with the settings builder;
    // results also land in `changed`.
    ControlWidgetCallbacks callbacks()
    {
        auto callbacks = pageZeroCallbacks();
        // Wraps the views' own store function rather than replacing it, so a save still reaches
        // the repository while the test sees the record that was handed over. The store function
        // is copied here, once for each set of callbacks.
        callbacks.changeWidget = [this, store = views->cubit().deps().changeWidgetFromSettings](
                                     ControlWidgetRecord record) {
            changed.push_back(record);
            store(record);
        };
        callbacks.settingsWidget = settings->settingsWidgetBuilder();
        return callbacks;
    }
    // Looks in view 0 only, which is where the tests add their instruments. Null means the view
    // has no instrument with this id.
    ControlWidgetRecord stored(const std::string& id)
    {
        for (const auto& widget : views->repository().widgetsInView(0))
            if (widget->id() == id)
                return widget;
        return nullptr;
    }
    // Shows `card` as the stack's only page and taps its settings button.
    WidgetSettingsPage* openFromCard(QWidget* card)
    {
        card->resize(600, 400);
        stack->replaceAll(card);
        QCoreApplication::processEvents();
        auto* button = card->findChild<QPushButton*>("settings");
        if (!button) {
            ADD_FAILURE() << "the card has no settings action";
            return nullptr;
        }
        button->click();
        // The page is waited for rather than expected right after the click. Null is returned if
        // no settings page comes to the top in time, so callers that use the result check it
        // first.
        if (!waitFor([this] { return qobject_cast<WidgetSettingsPage*>(stack->top()); }))
            return nullptr;
        return qobject_cast<WidgetSettingsPage*>(stack->top());
    }
    // Moves the bench on and polls, until `done`.
    bool pollUntil(const std::function<bool()>& done)
    {
        return waitFor(
            [&] {
                bridge_test::advanceBenchClock(130ms);
                signalsLayer->pollMerger().request(signals_feature::PollMerger::kLiveDataPoller,
                                                   catalogue().signalList(), hub().polledSignals());
                QTest::qWait(20);
                return done();
            },
            30s);
    }
    bool polls(const std::string& id) const
    {
        const auto polled = signalsLayer->signalData().polledSignals();
        return std::find(polled.begin(), polled.end(), id) != polled.end();
    }
};

// Builds a recorder with one axis for each signal. The fixed limits of -3 to 3 with autoscale off
// serve as a mark: an axis that still has them later was carried over, not made anew.
std::shared_ptr<Recorder> recorderOn(Road& road, const std::vector<common::SignalInfo>& records)
{
    Recorder::Fields fields;
    fields.id = "recorder_road";
    for (const auto& signal : records)
        fields.signalIds.push_back(signal.id);
    auto repository =
        std::make_shared<RecorderRepository>(fields.displayWindowInMicroseconds, records);
    repository->singleYAxisProperties = YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    for (const auto& signal : records) {
        auto axis = YAxisProperties::empty(signal.color, 1, signal.name);
        axis->autoscale = false;
        axis->limits = {-3.0, 3.0};
        repository->yAxisProperties[signal.id] = axis;
    }
    // Read back as the views read it, with the road's callbacks.
    return Recorder::fromJson(Recorder(fields, repository, {}, {}).toJson(), road.callbacks(), {});
}

// Follows one change of signals, from {a, b} to {b, c}, through the picker, the preview, the
// stored record and the saved text.
TEST(WidgetSettingsRoad, ARecordersNewSignalsFromThePickerReachTheStoredView)
{
    Road road;
    ASSERT_TRUE(road.connect());
    const auto a = road.signal("/AI0/Sig/AI0");
    const auto b = road.signal("/AI1/Sig/AI1");
    const auto c = road.signal("/AI2/Sig/AI2");
    const auto recorder = recorderOn(road, {a, b});
    ASSERT_TRUE(run(road.views->cubit().addWidgetToView(0, recorder)));
    auto* page = road.openFromCard(new instruments::detail::RecorderState(
        recorder, instruments::recorder::RecorderPlatform::system()));
    ASSERT_NE(page, nullptr);
    // The preview runs under its own id.
    ASSERT_TRUE(waitFor([&] { return road.hub().widgetPageIndex("previewWidget").has_value(); }));

    auto* list = page->findChild<signals_page::SignalList*>("signals_section");
    ASSERT_NE(list, nullptr);
    // Started without waiting for its end, because the test itself has to work the picker that
    // this call opens. An exception from it fails the test.
    common::runDetached(list->addSignals(), [](const std::exception_ptr&) { ADD_FAILURE(); });
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<signals_page::SignalsPage*>(road.stack->top()); }));
    auto* picker = qobject_cast<signals_page::SignalsPage*>(road.stack->top());
    // The taps below need the loaded list, so the picker must have finished loading first.
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    // The picker starts from the recorder's a and b. The long press adds c and the tap takes a
    // out, which leaves b and c, hence the count of two.
    picker->longPress(c.id);
    picker->tap(a.id);
    ASSERT_EQ(picker->selection().size(), 2u);
    // Going back from the picker confirms the selection. The preview takes it up later, so both
    // the page on top and the new id list are waited for; the kept signal comes before the added
    // one.
    road.stack->back();
    ASSERT_TRUE(waitFor([&] {
        return road.stack->top() == page &&
               page->previewWidget()->signalIds() == std::vector<std::string>{b.id, c.id};
    }));

    // The second step back leaves the settings page itself, and that is what hands the edited
    // recorder to changeWidget.
    road.stack->back();
    ASSERT_TRUE(waitFor([&] { return !road.changed.empty(); }));
    const auto stored = road.stored("recorder_road");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->signalIds(), (std::vector<std::string>{b.id, c.id}));
    // The cast to a reference throws if the stored record is of another kind, so a wrong kind
    // fails the test here instead of being read as a recorder.
    const auto& axes = dynamic_cast<const Recorder&>(*stored).recorderRepository()->yAxisProperties;
    // The axes must follow the signals: a's goes with its signal, b's keeps the limits set in
    // recorderOn, and c gets a new one.
    EXPECT_EQ(axes.count(a.id), 0u);
    ASSERT_EQ(axes.count(b.id), 1u);
    EXPECT_EQ(axes.at(b.id)->limits, (std::pair{-3.0, 3.0}));
    ASSERT_EQ(axes.count(c.id), 1u);
    // C's range, widened when its ends are equal.
    const auto cRange = c.min == c.max ? std::pair{c.min - 1, c.max + 1} : std::pair{c.min, c.max};
    // With ends 5 and 5 the expected limits would be 4 and 6, so that the axis has some height;
    // with 0 and 10 they stay 0 and 10.
    EXPECT_EQ(axes.at(c.id)->limits, cRange) << c.min << " " << c.max;
    EXPECT_FALSE(axes.at(c.id)->autoscale);
    EXPECT_FALSE(road.hub().widgetPageIndex("previewWidget"));
    // The stored text holds the new set as well.
    const auto text = road.app->localStorageRepository()
                          .readText(*road.connection->devices().device()->controlLayoutId)
                          .toStdString();
    // The recorder was added without c, so finding c's id in the layout text shows that the text
    // was written again after the edit.
    EXPECT_NE(text.find(c.id), std::string::npos);
}

// Makes an FFT with one input and a fresh repository. No function block is set here; the display
// that shows the instrument sets it up, which is why tests wait for the block's id.
std::shared_ptr<FFTWidget> fftOn(Road& road, const common::SignalInfo& input)
{
    FFTWidget::Fields fields;
    fields.id = "fft_road";
    fields.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{input.id});
    auto repository =
        widget_settings::makeFftWidgetRepository(road.daq(), road.connection->devices());
    return std::make_shared<FFTWidget>(fields, repository, road.callbacks());
}

// Opens the FFT's page and waits for the preview's own block.
WidgetSettingsPage* openFftPage(Road& road, const std::shared_ptr<FFTWidget>& fft,
                                std::string* previewBlock)
{
    // The card is new as well, so the instrument's own block may still be in set-up when this
    // returns. Only the preview's block is waited for.
    auto* page = road.openFromCard(new FFTWidgetState(fft));
    if (!page)
        return nullptr;
    const auto& preview = dynamic_cast<const FFTWidget&>(*page->previewWidget());
    // Both conditions are needed, since the id can be there while the input signal is still being
    // added. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(waitFor(
        [&] {
            return !preview.fftWidgetRepository()->functionBlockId.empty() &&
                   !preview.fftWidgetRepository()->isAddingSignal;
        },
        30s));
    *previewBlock = preview.fftWidgetRepository()->functionBlockId;
    return page;
}

// Whether the device still has the component.
bool holdsBlock(Road& road, const std::string& id)
{
    // An empty id names no component, so the answer is no without a read from the device.
    if (id.empty())
        return false;
    bool found = false;
    // A read that throws counts as the component being absent, so the coroutine still ends
    // normally and `run` succeeds either way. The id and the result pointer are passed as
    // parameters because those live in the coroutine's frame, while captures would live in the
    // lambda object.
    EXPECT_TRUE(run([](Road& road, std::string id, bool* found) -> QCoro::Task<> {
        try {
            const auto node = co_await road.daq().getComponent(QString::fromStdString(id));
            *found = node.globalId.toStdString() == id;
        } catch (const std::exception&) {
            *found = false;
        }
    }(road, id, &found)));
    return found;
}

// The reference points into the repository the record holds, so the record must be kept for as
// long as it is used.
const FftWidgetRepository& repositoryOf(const ControlWidgetRecord& record)
{
    return *dynamic_cast<const FFTWidget&>(*record).fftWidgetRepository();
}

// No polled signal comes from the block.
bool pollsNothingOf(Road& road, const std::string& blockId)
{
    // Takes the last part of the block's id between slashes: "/dev/FB/fft" gives "/fft/", which is
    // found in "/dev/FB/fft/Sig/out" but not in "/dev/FB/fft_1/Sig/out". Without the closing
    // slash, one block's signals would be taken for another's.
    const std::string segment = "/" + blockId.substr(blockId.rfind('/') + 1) + "/";
    for (const auto& id : road.hub().polledSignals())
        if (id.find(segment) != std::string::npos)
            return false;
    return true;
}

// Leaves the page by the back button, the close that saves. The card is shown and its block
// settled before the page opens, so the two block ids can be told apart.
TEST(WidgetSettingsRoad, AnFftPreviewsOwnBlockGoesWhenThePageIsLeftAndTheInstrumentsStays)
{
    Road road;
    ASSERT_TRUE(road.connect());
    const auto fft = fftOn(road, road.signal("/AI0/Sig/AI0"));
    ASSERT_TRUE(run(road.views->cubit().addWidgetToView(0, fft)));
    // The instrument's own block, set up by its card.
    auto* card = new FFTWidgetState(fft);
    card->resize(600, 400);
    road.stack->replaceAll(card);
    ASSERT_TRUE(waitFor(
        [&] {
            return !fft->fftWidgetRepository()->functionBlockId.empty() &&
                   !fft->fftWidgetRepository()->isAddingSignal;
        },
        30s));
    // A copy of the id, so the comparisons below still hold the first value if the repository
    // changes.
    const std::string ownBlock = fft->fftWidgetRepository()->functionBlockId;
    card->findChild<QPushButton*>("settings")->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<WidgetSettingsPage*>(road.stack->top()); }));
    auto* page = qobject_cast<WidgetSettingsPage*>(road.stack->top());
    const auto& preview = dynamic_cast<const FFTWidget&>(*page->previewWidget());
    ASSERT_TRUE(waitFor(
        [&] {
            return !preview.fftWidgetRepository()->functionBlockId.empty() &&
                   !preview.fftWidgetRepository()->isAddingSignal;
        },
        30s));
    const std::string previewBlock = preview.fftWidgetRepository()->functionBlockId;
    // The preview must work on a block of its own; sharing one would let edits in the preview
    // alter the running instrument.
    EXPECT_NE(previewBlock, ownBlock);
    EXPECT_TRUE(holdsBlock(road, previewBlock));

    road.stack->back();
    ASSERT_TRUE(waitFor([&] { return !road.changed.empty(); }, 30s));
    const auto& result = dynamic_cast<const FFTWidget&>(*road.changed.back());
    // The record handed back must name the instrument's block again. Had it kept the preview's id,
    // it would point at a block that is about to be removed.
    EXPECT_EQ(result.fftWidgetRepository()->functionBlockId, ownBlock);
    // The block's removal runs on after the page has closed, so it is waited for. Only then do the
    // checks below show that the instrument's block was spared.
    ASSERT_TRUE(waitFor([&] { return !holdsBlock(road, previewBlock); }, 30s));
    EXPECT_TRUE(holdsBlock(road, ownBlock));
    EXPECT_FALSE(road.hub().widgetPageIndex("previewWidget"));
    EXPECT_TRUE(pollsNothingOf(road, previewBlock));
}

TEST(WidgetSettingsRoad, DeletingAnFftRemovesBothBlocksAndTheInstrument)
{
    Road road;
    ASSERT_TRUE(road.connect());
    const auto fft = fftOn(road, road.signal("/AI0/Sig/AI0"));
    ASSERT_TRUE(run(road.views->cubit().addWidgetToView(0, fft)));
    std::string previewBlock;
    auto* page = openFftPage(road, fft, &previewBlock);
    ASSERT_NE(page, nullptr);
    // openFftPage waited for the preview's block only. The card below the page sets up the
    // instrument's block at its own pace, and its id is needed before the delete.
    ASSERT_TRUE(waitFor(
        [&] {
            return !fft->fftWidgetRepository()->functionBlockId.empty() &&
                   !fft->fftWidgetRepository()->isAddingSignal;
        },
        30s));
    const std::string ownBlock = fft->fftWidgetRepository()->functionBlockId;
    // Both blocks are shown to exist first, so that their absence after the delete can only mean
    // they were removed.
    ASSERT_TRUE(holdsBlock(road, ownBlock));
    ASSERT_TRUE(holdsBlock(road, previewBlock));
    page->deleteWidget();
    ASSERT_TRUE(waitFor(
        [&] { return !holdsBlock(road, ownBlock) && !holdsBlock(road, previewBlock); }, 30s));
    EXPECT_FALSE(road.stored("fft_road"));
    // A delete must not also hand the instrument back through changeWidget, as that would store a
    // record that has just been taken out.
    EXPECT_TRUE(road.changed.empty());
}

TEST(WidgetSettingsRoad, APermissionCloseLeavesNoPreviewBlockNorSubscription)
{
    Road road;
    ASSERT_TRUE(road.connect());
    // The viewer role is set before the page opens, so the page finds it from its start.
    road.app->userRepository().setCurrentUser(shell::AppUser{"viewer", shell::AppRole::viewer, {}});
    const auto fft = fftOn(road, road.signal("/AI0/Sig/AI0"));
    ASSERT_TRUE(run(road.views->cubit().addWidgetToView(0, fft)));
    // The result is left unused: the page may have closed again before openFromCard sees it, and
    // then the result is null.
    road.openFromCard(new FFTWidgetState(fft));
    // The page closed after its first frame and handed the instrument back.
    ASSERT_TRUE(waitFor([&] { return !road.changed.empty(); }, 30s));
    EXPECT_EQ(road.changed.front()->id(), "fft_road");
    ASSERT_TRUE(road.lastPreview);
    // The preview's block set-up, still running when the page went, lands
    // and its block goes.
    const auto& preview = repositoryOf(road.lastPreview);
    // An empty block id alone would not do, as it is also the state before set-up begins. The
    // selected signal shows that set-up got going, and the cleared adding flag that it has ended.
    // The instrument's own set-up must have ended too, for its id is read next.
    ASSERT_TRUE(waitFor(
        [&] {
            return !preview.selectedSignals.empty() && !preview.isAddingSignal &&
                   preview.functionBlockId.empty() && !fft->fftWidgetRepository()->isAddingSignal;
        },
        30s));
    const std::string ownBlock = fft->fftWidgetRepository()->functionBlockId;
    EXPECT_TRUE(holdsBlock(road, ownBlock));
    // The second block of the type would have been the preview's.
    EXPECT_TRUE(waitFor([&] { return !holdsBlock(road, ownBlock + "_1"); }, 30s));
    EXPECT_FALSE(road.hub().widgetPageIndex("previewWidget"));
    // The one subscription left is the instrument's own; a second would be one the preview left
    // behind.
    EXPECT_EQ(road.hub().polledSignals().size(), 1u);
}

// Here the page is taken off the stack from outside, with no back step and no delete, and the
// preview must still clean up after itself.
TEST(WidgetSettingsRoad, ADisconnectThatTakesThePageAwayLeavesNoPreviewBlockNorSubscription)
{
    Road road;
    ASSERT_TRUE(road.connect());
    const auto fft = fftOn(road, road.signal("/AI0/Sig/AI0"));
    ASSERT_TRUE(run(road.views->cubit().addWidgetToView(0, fft)));
    std::string previewBlock;
    auto* page = openFftPage(road, fft, &previewBlock);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(previewBlock.empty());
    // Shows that the preview's block is being polled now, so the opposite result at the end of the
    // test has a meaning.
    EXPECT_FALSE(pollsNothingOf(road, previewBlock));
    // As the main page does after a disconnect.
    road.stack->replaceAll(new QWidget);
    // Read straight after replaceAll, before any wait runs events, because the page object may not
    // last beyond that.
    EXPECT_TRUE(page->isReleased());
    ASSERT_TRUE(waitFor([&] { return !holdsBlock(road, previewBlock); }, 30s));
    EXPECT_FALSE(road.hub().widgetPageIndex("previewWidget"));
    EXPECT_TRUE(pollsNothingOf(road, previewBlock));
    // The real disconnect comes last, since holdsBlock has to read from the device while it is
    // still connected.
    ASSERT_TRUE(run(road.connection->connectBloc().add(connection::DisconnectEvent{})));
}

} // namespace
