// The FFT and recorder panels on their settings pages over the running app's
// layers, the real bridge, plug-in and simulated bench (QV-1001 on the manual
// clock): the number of lines reaches the preview's own FFT block and no
// other, a preview whose block set-up lands after its page closed leaves no
// block behind nor takes the next page's data, and the recorder's sections
// are named after the bench's signals. Each test runs in a process of its own.

#include "panel_harness.h"
#include "quorvane/fft/fft_view.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/wait_for.h"
#include "quorvane_m/signals_page/signal_list.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/widget_settings/fft_settings_panel.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvane_m/widget_settings/recorder_settings_panel.h"
#include "quorvane_m/widget_settings/widget_settings_feature.h"
#include "quorvanem/bridge/testing/sim_module.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "views_road.h"

#include <qcoro/qcorotimer.h>

namespace {

using namespace std::chrono_literals;
using namespace instruments;
using panel_tests::Dialogs;
using widget_settings::WidgetSettingsPage;

using testing_support::waitFor;

// Gives back just a flag for tests to assert on, with 30 s as the limit handed to runToEnd. A task
// that has to bring out a value therefore writes it through a pointer to a local of the caller, as
// component() and the first test do.
bool panelsRun(QCoro::Task<> task)
{
    return testing_support::runToEnd(std::move(task), 30s);
}

// Holds every FFT block set-up of the repositories made with it until opened.
struct SetUpGate
{
    // Starts open, so a test that leaves the gate alone gets its set-ups without a wait; the test
    // of the late set-up closes it before opening a page.
    bool open = true;
    // Set-ups waiting now.
    int waiting = 0;
    // Ids in the order their removal was asked for. An entry is pushed before the removal starts,
    // so it does not prove that the device has dropped the block; ask component() for that.
    std::vector<std::string> removed;
};

// Puts the gate in front of the real widget_settings::addSignal. The gate and the repository come
// by value as shared pointers, so the coroutine's frame keeps both alive across its waits even
// when the page that asked has closed. The two plain pointers are not kept alive: the road that
// owns them must outlast the set-up.
QCoro::Task<bool> gatedAddSignal(std::shared_ptr<SetUpGate> gate, common::SignalInfo signal,
                                 std::shared_ptr<FftWidgetRepository> repository,
                                 connection::OpenDAQRepository* daq,
                                 connection::OpenDAQDeviceRepository* devices)
{
    ++gate->waiting;
    // Polls the flag on a timer, which leaves the event loop running, so pages can open and close
    // meanwhile. Opening the gate lets all waiting set-ups through, each within about 10 ms.
    while (!gate->open)
        co_await QCoro::sleepFor(10ms);
    // Counted down before the real set-up begins, so the number covers set-ups held at the gate
    // and not those already talking to the device.
    --gate->waiting;
    co_return co_await widget_settings::addSignal(std::move(signal), std::move(repository), *daq,
                                                  *devices);
}

// Adds to the views' road a settings feature, a window with a navigation stack to open pages on,
// and the gate shared by the repositories made here. A test calls connect() first, then signal()
// for its inputs, then builds an instrument and passes it to open().
struct PanelsRoad : live_views::testing::ViewsRoad
{
    std::unique_ptr<widget_settings::WidgetSettingsFeature> settings;
    QWidget window;
    ui_kit::NavigationStack* stack = nullptr;
    // Shared with the callbacks and the waiting coroutines, which hold copies of this pointer
    // instead of reaching back into the road.
    std::shared_ptr<SetUpGate> gate = std::make_shared<SetUpGate>();

    PanelsRoad()
        : ViewsRoad({signals_feature::testing::quenbyBench(signals_feature::testing::kTwoSines),
                     true,
                     {}},
                    false)
    {
        // Needs the app and views that the base constructor has built, hence an assignment in the
        // body and not an earlier start.
        settings = widget_settings::WidgetSettingsFeature::install(*app, *views);
        // A page finds its panel maker in this table by the instrument's type, so both entries
        // must be set before the first open().
        settings->deps().panels.set(
            ControlWidgetType::fft,
            widget_settings::panelMakerOf<widget_settings::FFTMeterSettings>());
        settings->deps().panels.set(
            ControlWidgetType::recorder,
            widget_settings::panelMakerOf<widget_settings::RecorderSettings>());
        // The stack starts on an empty widget. That gives open() a previous top to compare with
        // even for the first page.
        stack = new ui_kit::NavigationStack(new QWidget, &window);
        window.resize(1280, 800);
        stack->resize(1280, 800);
        window.show();
    }
    // Takes things down in dependency order: dialogs, then pages, then the device requests the
    // closed pages left, then the feature. The base road goes after this body, so its app, views
    // and bridge are still there for each of these steps.
    ~PanelsRoad()
    {
        // Loops because one dialog can lie over another; cancelling the front one brings up the
        // next until none is left.
        while (auto* overlay = Dialogs(window).openOverlay())
            overlay->cancel();
        // Swapping in an empty widget closes a settings page that a test left open, which is what
        // sets off the removal waited for below.
        stack->replaceAll(new QWidget);
        testing_support::drainEvents();
        // The closed page's preview block is removed on the worker; that ends before the road.
        EXPECT_TRUE(waitFor([this] { return !daq().facade().hasPendingRequests(); }));
        // Handles what the finished requests queued on this thread while the settings feature
        // still exists.
        testing_support::drainEvents();
        settings.reset();
    }

    // What the views' readers give an instrument: its subscriptions on page 0.
    ControlWidgetCallbacks callbacks()
    {
        auto callbacks = pageZeroCallbacks();
        callbacks.settingsWidget = settings->settingsWidgetBuilder();
        return callbacks;
    }
    // The repository's block set-ups wait for the gate; removals are recorded.
    std::shared_ptr<FftWidgetRepository> fftRepository()
    {
        // Taken out here so that the callbacks capture the services and the gate but not this
        // struct. The road must still outlive the repository, since both are plain pointers.
        auto* daqService = &daq();
        auto* devices = &connection->devices();
        return std::make_shared<FftWidgetRepository>(
            [gate = gate, daqService, devices](common::SignalInfo signal,
                                               std::shared_ptr<FftWidgetRepository> repository) {
                return gatedAddSignal(gate, std::move(signal), std::move(repository), daqService,
                                      devices);
            },
            [gate = gate, daqService](const std::string& id) {
                // Recorded first, so a test sees the request even while the removal itself is
                // still under way.
                gate->removed.push_back(id);
                widget_settings::removeFunctionBlock(id, *daqService);
            },
            [daqService](const std::string& id, std::int64_t lines) {
                // Sent without waiting and without an error handler. A test that expects the new
                // value on the device has to poll for it, as the first test does with waitFor and
                // blockSize().
                common::runDetached(widget_settings::setProperty(id, lines, *daqService), nullptr);
            });
    }
    // Each call makes a separate repository, but all of them share the one gate. The instrument's
    // id is fixed, so two instruments from here differ by object and not by id.
    std::shared_ptr<FFTWidget> fftOn(const common::SignalInfo& input)
    {
        FFTWidget::Fields fields;
        fields.id = "fft_panels_road";
        fields.inputSignals =
            std::make_shared<const std::vector<std::string>>(std::vector<std::string>{input.id});
        return std::make_shared<FFTWidget>(fields, fftRepository(), callbacks());
    }
    // Opens the instrument's page on the stack.
    WidgetSettingsPage* open(ControlWidgetRecord record)
    {
        // Remembered because the top may already be a settings page; the type check alone would
        // then accept the old page as the new one.
        QWidget* before = stack->top();
        common::runDetached(
            [](QCoro::Task<std::optional<ControlWidgetRecord>> opening) -> QCoro::Task<> {
                // Awaits the edited record only to drop it, which turns the opening into a task
                // without a result for runDetached. The task is a parameter and not a capture,
                // because the lambda object is gone after this statement while the coroutine's
                // frame lives on.
                co_await std::move(opening);
            }(settings->openSettingsPage(*stack, std::move(record))),
            nullptr);
        // If no new settings page comes up in time the result is null, so callers assert on it
        // before use.
        if (!waitFor([&] {
                return stack->top() != before && qobject_cast<WidgetSettingsPage*>(stack->top());
            }))
            return nullptr;
        return qobject_cast<WidgetSettingsPage*>(stack->top());
    }
    // The component as the device has it now, or nothing.
    std::optional<bridge::TreeNode> component(const std::string& id)
    {
        // Stays empty unless the answer carries exactly the id asked for. An exception from the
        // lookup also counts as nothing, which lets a test wait for a block to disappear by
        // calling this again and again.
        std::optional<bridge::TreeNode> found;
        EXPECT_TRUE(panelsRun([](PanelsRoad& road, std::string id,
                                 std::optional<bridge::TreeNode>* found) -> QCoro::Task<> {
            try {
                auto node = co_await road.daq().getComponent(QString::fromStdString(id));
                if (node.globalId.toStdString() == id)
                    *found = std::move(node);
            } catch (const std::exception&) {
            }
        }(*this, id, &found)));
        return found;
    }
    // Reads the property as text, hence comparisons with "1024" and not 1024. The two bracketed
    // texts can't equal a number and tell a missing block from a missing property in a failure
    // message.
    QString blockSize(const std::string& id)
    {
        const auto node = component(id);
        if (!node)
            return "<no block>";
        for (const auto& property : node->properties)
            if (property.name == "BlockSize")
                return property.value;
        return "<no BlockSize>";
    }
};

// The cast is to a reference, so a page whose preview is not an FFT throws std::bad_cast here
// instead of giving a null.
FftWidgetRepository& previewRepositoryOf(WidgetSettingsPage& page)
{
    return *dynamic_cast<const FFTWidget&>(*page.previewWidget()).fftWidgetRepository();
}

// Both parts are needed: a repository that has an id but is still adding its signal does not count
// as set up.
bool blockSetUp(const FftWidgetRepository& repository)
{
    return !repository.functionBlockId.empty() && !repository.isAddingSignal;
}

// Two blocks run on the same input, the instrument's and its preview's. Choosing 2048 on the page
// must move the preview's block from 1024 to 2048 and leave both the other block and the edited
// instrument's fields at 1024.
TEST(SpectrumRecorderPanelsRoad, TheNumberOfLinesReachesThePreviewsOwnBlockOnly)
{
    PanelsRoad road;
    ASSERT_TRUE(road.connect());
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    const auto fft = road.fftOn(ai0);
    // The instrument's own block, as its card sets it up.
    bool added = false;
    ASSERT_TRUE(panelsRun([](std::shared_ptr<FFTWidget> fft, common::SignalInfo signal,
                             bool* added) -> QCoro::Task<> {
        *added = co_await fft->fftWidgetRepository()->addSignal(signal, fft->fftWidgetRepository());
    }(fft, ai0, &added)));
    ASSERT_TRUE(added);
    const std::string ownBlock = fft->fftWidgetRepository()->functionBlockId;
    // The baseline on the device: without it, 1024 at the end would not show that the value had
    // stayed the same.
    ASSERT_EQ(road.blockSize(ownBlock), "1024");

    auto* page = road.open(fft);
    ASSERT_NE(page, nullptr);
    auto& preview = previewRepositoryOf(*page);
    ASSERT_TRUE(waitFor([&] { return blockSetUp(preview); }));
    const std::string previewBlock = preview.functionBlockId;
    // With one shared block the later checks for 2048 and 1024 would contradict each other, so the
    // test stops here in that case.
    ASSERT_NE(previewBlock, ownBlock);
    const auto node = road.component(previewBlock);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name.toStdString(), "FFT_" + ai0.name);

    auto* row =
        page->panel()->findChild<widget_settings::panels::SettingsRow*>("fft_number_of_lines");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    Dialogs dialogs(road.window);
    Dialogs::settle();
    dialogs.choose("2048");
    // The row shows the choice at once, while the write to the device is detached and has to be
    // waited for.
    EXPECT_EQ(row->valueText(), "2048");
    EXPECT_TRUE(waitFor([&] { return road.blockSize(previewBlock) == "2048"; }))
        << road.blockSize(previewBlock).toStdString();
    // Read after the preview's block has reported 2048, so the change has already gone through to
    // the device when the other block is checked.
    EXPECT_EQ(road.blockSize(ownBlock), "1024");
    EXPECT_EQ(fft->fields().numberOfLines, 1024);
}

// Holds the first page's set-up at the gate, closes that page, opens a second one and only then
// lets the set-ups through. The first block then lands with no page to use it and must be removed,
// while the second page's block stays.
TEST(SpectrumRecorderPanelsRoad, ABlockSetUpThatLandsAfterItsPageClosedLeavesNothing)
{
    PanelsRoad road;
    ASSERT_TRUE(road.connect());
    const auto fft = road.fftOn(road.signal("/AI0/Sig/AI0"));
    road.gate->open = false;
    auto* first = road.open(fft);
    ASSERT_NE(first, nullptr);
    // Fetched while the page is open, since the repository is reached through the page's preview.
    auto& held = previewRepositoryOf(*first);
    // Makes sure the set-up has reached the gate before the page closes; otherwise the test could
    // close the page too early and miss the case.
    ASSERT_TRUE(waitFor([&] { return road.gate->waiting == 1; }));
    // Closed while its set-up waits; the next page opens at once.
    road.stack->back();
    ASSERT_TRUE(waitFor([&] { return first->isClosed(); }));
    auto* second = road.open(fft);
    ASSERT_NE(second, nullptr);
    auto& next = previewRepositoryOf(*second);
    // Releases whatever waits, in no order that the checks below depend on.
    road.gate->open = true;

    ASSERT_TRUE(waitFor([&] { return blockSetUp(next); }));
    // Waits for both signs of the end: the closed page's repository is no longer adding, and a
    // removal has been asked for.
    ASSERT_TRUE(waitFor([&] { return !held.isAddingSignal && !road.gate->removed.empty(); }));
    EXPECT_TRUE(held.functionBlockId.empty());
    // Exactly one removal: the late block's. A second entry would mean that the open page's block
    // had been taken too.
    ASSERT_EQ(road.gate->removed.size(), 1u);
    const std::string landedLate = road.gate->removed.front();
    EXPECT_NE(landedLate, next.functionBlockId);
    EXPECT_TRUE(waitFor([&] { return !road.component(landedLate); }));
    // The open page keeps its block and its data under "previewWidget".
    EXPECT_TRUE(road.component(next.functionBlockId));
    EXPECT_TRUE(road.hub().widgetPageIndex("previewWidget").has_value());
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(next.functionBlockSignals.empty());
    const std::string spectrum = next.functionBlockSignals.front().id;
    EXPECT_TRUE(waitFor([&] {
        const auto polled = road.hub().polledSignals();
        return std::find(polled.begin(), polled.end(), spectrum) != polled.end();
    }));
}

// Starts with AI0 in the recorder and adds AI1 through the page, so the two section titles come by
// different ways: AI0's axis is given by the test, AI1's has to be made when the signal is added.
TEST(SpectrumRecorderPanelsRoad, TheRecordersSectionsCarryTheBenchSignalsNames)
{
    PanelsRoad road;
    ASSERT_TRUE(road.connect());
    const auto ai0 = road.signal("/AI0/Sig/AI0");
    const auto ai1 = road.signal("/AI1/Sig/AI1");
    Recorder::Fields fields;
    fields.id = "recorder_panels_road";
    fields.signalIds = {ai0.id};
    auto repository = std::make_shared<RecorderRepository>(fields.displayWindowInMicroseconds,
                                                           std::vector<common::SignalInfo>{ai0});
    repository->singleYAxisProperties = YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    repository->yAxisProperties[ai0.id] =
        YAxisProperties::empty(ai0.color, 1, ai0.nameWithDevice());
    auto* page = road.open(
        std::make_shared<Recorder>(fields, repository, road.callbacks(), RecorderCallbacks{}));
    ASSERT_NE(page, nullptr);

    // AI1 through the page's signal section and its picker.
    auto* list = page->findChild<signals_page::SignalList*>("signals_section");
    ASSERT_NE(list, nullptr);
    // Detached because the call opens the picker, which this test must then operate itself. An
    // exception from it becomes a test failure.
    common::runDetached(list->addSignals(), [](const std::exception_ptr&) { ADD_FAILURE(); });
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<signals_page::SignalsPage*>(road.stack->top()); }));
    auto* picker = qobject_cast<signals_page::SignalsPage*>(road.stack->top());
    // The signal is picked once the list has loaded, so that AI1 is there to be pressed.
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    picker->longPress(ai1.id);
    road.stack->back();
    // Checks for the same page object on top again and two signals in its preview; the sections
    // are looked up only after the choice has been applied.
    ASSERT_TRUE(waitFor([&] {
        return road.stack->top() == page && page->previewWidget()->signalIds().size() == 2;
    }));

    auto* panel = qobject_cast<widget_settings::RecorderSettings*>(page->panel());
    ASSERT_NE(panel, nullptr);
    for (const auto& signal : {ai0, ai1}) {
        auto* section = panel->signalSection(signal.id);
        ASSERT_NE(section, nullptr) << signal.id;
        EXPECT_EQ(section->titleLabel()->text().toStdString(),
                  signal.nameWithDevice() + " OPTIONS");
    }
}

} // namespace
