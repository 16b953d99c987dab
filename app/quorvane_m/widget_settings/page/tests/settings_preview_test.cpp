// The settings page's start: the preview of each of the twelve kinds (what
// is copied and what is shared with the edited instrument), the title text,
// and the permission check after the first frame.

#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/widget_settings/instrument_display.h"
#include "quorvane_m/widget_settings/preview_session.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "settings_records.h"

#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace instruments;
using widget_settings::WidgetSettingsPage;

// Which data model the preview carries a copy of.
enum class CopiedModel
{
    // For these kinds only the checks common to all previews apply.
    none,
    recorder,
    fft,
    map,
    recorder2D,
};

// One row of the table: the name labels failures through SCOPED_TRACE, and the model picks the
// extra checks in the switch.
struct PreviewCase
{
    const char* name;
    ControlWidgetRecord edited;
    CopiedModel model;
};

// Throws std::bad_cast on a record of another kind, which gtest reports as a failure. The result
// refers into the record, so the record has to outlive it.
template <typename Record>
const Record& previewAs(const ControlWidgetRecord& record)
{
    return dynamic_cast<const Record&>(*record);
}

// Pins down where the copy stops. The repository, the chart-data map and the axis map are the
// preview's own, so adding or dropping an entry leaves the edited recorder alone. The sample
// buffers and axis objects inside them are shared, so a change made to an axis itself shows in
// both.
void expectRecorderShares(const Recorder& edited, const Recorder& preview)
{
    const auto& mine = *preview.recorderRepository();
    const auto& theirs = *edited.recorderRepository();
    EXPECT_NE(&mine, &theirs);
    EXPECT_NE(mine.chartData, theirs.chartData) << "a chart-data map of its own";
    // The caller gives samples to one signal only, so begin() is the same entry in both maps. As a
    // fatal check it also keeps begin() from being dereferenced on an empty map; it leaves this
    // helper, not the whole test.
    ASSERT_EQ(mine.chartData->size(), 1u);
    EXPECT_EQ(mine.chartData->begin()->second, theirs.chartData->begin()->second)
        << "the same sample buffer";
    EXPECT_EQ(mine.singleYAxisProperties, theirs.singleYAxisProperties);
    ASSERT_EQ(mine.yAxisProperties.size(), theirs.yAxisProperties.size());
    for (const auto& [id, axis] : theirs.yAxisProperties)
        EXPECT_EQ(mine.yAxisProperties.at(id), axis) << id;
    EXPECT_NE(&mine.yAxisProperties, &theirs.yAxisProperties);
}

// Separates three groups: what ties the instrument to its function block starts blank, the display
// settings carry over, and the device callbacks are those of the edited instrument.
void expectFftCopy(const FFTWidget& edited, const FFTWidget& preview,
                   settings_test::DeviceCalls& calls)
{
    const auto& mine = *preview.fftWidgetRepository();
    const auto& theirs = *edited.fftWidgetRepository();
    EXPECT_NE(&mine, &theirs);
    // Were the id copied, the preview would act on the edited instrument's block, for instance by
    // removing it when its own signal is removed.
    EXPECT_TRUE(mine.functionBlockId.empty());
    EXPECT_FALSE(mine.functionBlockAddedByApp);
    EXPECT_TRUE(mine.functionBlockSignals.empty());
    EXPECT_TRUE(mine.selectedSignals.empty());
    EXPECT_EQ(mine.yRange, theirs.yRange);
    EXPECT_EQ(mine.xRange, theirs.xRange);
    EXPECT_EQ(mine.yAutoscale, theirs.yAutoscale);
    EXPECT_EQ(mine.lineColor, theirs.lineColor);
    EXPECT_EQ(mine.lineThickness, theirs.lineThickness);
    EXPECT_EQ(mine.currentSignal, theirs.currentSignal);
    // Without a block of its own the copy starts from 1024 lines.
    EXPECT_EQ(mine.numberOfLines(), 1024);
    EXPECT_EQ(preview.inputSignals(), edited.inputSignals());
    // The edited instrument's device callbacks.
    mine.removeFunctionBlock("/root/FB/any");
    mine.setProperty("/root/FB/any", 256);
    // An exact list, not a search: it holds just the removal made above, so making the preview has
    // removed no block.
    EXPECT_EQ(calls.removedBlocks, std::vector<std::string>{"/root/FB/any"});
    // The caller empties the list before makePreview, so a count of 1 is the write made above. A
    // block size written while copying would make it 2.
    EXPECT_EQ(calls.blockSizes.size(), 1u);
}

// Fills the edited instruments with recognisable values, makes a preview of each and compares the
// pair. The checks common to all kinds come first; the switch adds those for kinds with a
// repository.
TEST(SettingsPreviewTest, EachKindsPreviewIsItsCopyUnderThePreviewId)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    auto recorder = settings_test::recorder({"d/A", "d/B"});
    // Only d/A gets samples although the recorder has two signals; expectRecorderShares relies on
    // this single entry.
    recorder->recorderRepository()->chartData = std::make_shared<const chart::ChartDataMap>(
        chart::ChartDataMap{{"d/A", chart::makeSeriesData({0, 1, 1, 2})}});
    auto fft = settings_test::fft({"d/S"}, calls);
    auto& fftRepository = *fft->fftWidgetRepository();
    fftRepository.functionBlockId = "/root/FB/fft_edited";
    fftRepository.functionBlockAddedByApp = true;
    // Differs from the 1024 lines expected of the preview, so a line count carried over by mistake
    // would be noticed.
    fftRepository.setNumberOfLines(2048);
    fftRepository.functionBlockSignals = {settings_test::signalInfo("d/FB/fft/Sig/spectrum")};
    fftRepository.selectedSignals = {settings_test::signalInfo("d/S")};
    fftRepository.yRange = {0.5, 8};
    fftRepository.xRange = {10, 400};
    fftRepository.yAutoscale = false;
    fftRepository.lineColor = 0xFF00FF00;
    fftRepository.lineThickness = 3;
    fftRepository.currentSignal = "d/S";
    // Drops whatever the setup above has recorded, so that expectFftCopy counts only later writes.
    calls->blockSizes.clear();
    auto twoD = settings_test::recorder2D({"d/S"});
    twoD->recorder2DRepository()->functionBlockSignals = {settings_test::signalInfo("d/X")};
    twoD->recorder2DRepository()->yRange = {-1, 1};
    auto mapWidget = settings_test::mapWidget({"d/GPS/Sig/Latitude"});
    mapWidget->mapRepository()->setZoom(9);
    // One position for the group GPS, which gives the repository the single track compared below.
    mapWidget->mapRepository()->addRawData("GPS", {}, {46.05}, "°", {14.5}, "°", {}, {}, {}, {},
                                           {});

    const std::vector<PreviewCase> cases{
        {"digital meter", settings_test::digitalMeter({"d/A"}), CopiedModel::none},
        {"analog meter", settings_test::analogMeter({"d/A"}), CopiedModel::none},
        {"recorder", recorder, CopiedModel::recorder},
        {"fft", fft, CopiedModel::fft},
        {"map", mapWidget, CopiedModel::map},
        {"bar", settings_test::bar({"d/A"}), CopiedModel::none},
        {"button", settings_test::button(), CopiedModel::none},
        {"led", settings_test::led({"d/A"}), CopiedModel::none},
        {"vector scope", settings_test::vectorScope({"d/A", "d/B", "d/C"}), CopiedModel::none},
        {"2-D recorder", twoD, CopiedModel::recorder2D},
        {"image", settings_test::image(), CopiedModel::none},
        {"general property", settings_test::generalProperty(), CopiedModel::none},
    };
    // A set, so that twelve entries at the end prove twelve different kinds; a row repeating a
    // kind would leave it short.
    std::set<ControlWidgetType> kinds;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const ControlWidgetRecord preview = widget_settings::makePreview(*one.edited);
        ASSERT_TRUE(preview);
        kinds.insert(preview->type());
        EXPECT_EQ(preview->type(), one.edited->type());
        EXPECT_EQ(preview->id(), "previewWidget");
        EXPECT_EQ(preview->state(), ControlWidgetState::previewing);
        EXPECT_EQ(one.edited->id().find("preview"), std::string::npos)
            << "the edited one keeps its id";
        EXPECT_EQ(preview->name(), one.edited->name());
        EXPECT_EQ(preview->signalIds(), one.edited->signalIds());
        switch (one.model) {
        case CopiedModel::recorder:
            expectRecorderShares(previewAs<Recorder>(one.edited), previewAs<Recorder>(preview));
            break;
        case CopiedModel::fft:
            expectFftCopy(previewAs<FFTWidget>(one.edited), previewAs<FFTWidget>(preview), *calls);
            // Checked after the callbacks were called through the preview's repository: neither
            // copying nor those calls may clear the edited instrument's block id.
            EXPECT_EQ(fftRepository.functionBlockId, "/root/FB/fft_edited") << "left alone";
            break;
        case CopiedModel::map: {
            const auto& mine = *previewAs<map::MapWidget>(preview).mapRepository();
            const auto& theirs = *mapWidget->mapRepository();
            EXPECT_NE(&mine, &theirs);
            EXPECT_EQ(mine.zoom(), 9);
            ASSERT_EQ(theirs.tracks().size(), 1u);
            EXPECT_EQ(mine.tracks().at("GPS"), theirs.tracks().at("GPS")) << "the same track";
            break;
        }
        case CopiedModel::recorder2D: {
            const auto& mine = *previewAs<Recorder2DWidget>(preview).recorder2DRepository();
            const auto& theirs = *twoD->recorder2DRepository();
            EXPECT_NE(&mine, &theirs);
            EXPECT_TRUE(mine.functionBlockSignals.empty());
            EXPECT_TRUE(mine.selectedSignals.empty());
            EXPECT_TRUE(mine.functionBlockId.empty());
            EXPECT_EQ(mine.yRange, theirs.yRange);
            // Checks only that the callback came across to the copy; it is not called here.
            EXPECT_TRUE(static_cast<bool>(mine.addSignal));
            break;
        }
        case CopiedModel::none:
            break;
        }
    }
    EXPECT_EQ(kinds.size(), 12u);
}

// Waits until the page has left the stack and stores its answer. The flag is set last, so whoever
// sees it true can read the answer. Both pointers must stay valid until then, which the destructor
// of PreviewWindow sees to.
QCoro::Task<> keepPreviewAnswer(QCoro::Task<QVariant> push, QVariant* answer, bool* ended)
{
    *answer = co_await std::move(push);
    *ended = true;
}

// Counts the page's paints, and the paints seen when it closed.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // A filter runs before the watched object handles the event, so the count is raised before the
    // page draws. Returning false lets the paint go on to the page; true would swallow it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A shown window with a navigation stack and the sources a settings page needs. The order of the
// members matters: the bloc is built on the catalogue, which therefore comes first.
struct PreviewWindow
{
    signals_feature::SignalsRepository catalogue;
    signals_feature::SignalsBloc bloc{{}, catalogue};
    shell::UserRepository users;
    QWidget window;
    ui_kit::NavigationStack* stack;
    QVariant answer;
    bool ended = false;

    // Shows the window and processes its events before any page is pushed, because a page gets no
    // paint event in a hidden window. The catalogue holds the one signal id that the tests'
    // instruments use.
    PreviewWindow()
    {
        catalogue.addAllSignals({settings_test::signalInfo("dev/IO/AI/A")});
        stack = new ui_kit::NavigationStack(new QWidget, &window);
        window.resize(1280, 800);
        stack->resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    // Takes any open page off the stack while answer and ended still exist. The coroutine waiting
    // for that page then finishes and writes to them; after this body they would be gone.
    ~PreviewWindow()
    {
        stack->replaceAll(new QWidget);
        testing_support::drainEvents();
    }
    // Pushes a page whose dependencies point at this object's members, so the page must not
    // outlive it. The returned pointer is valid only until the page is closed or replaced.
    WidgetSettingsPage* open(ControlWidgetRecord record)
    {
        widget_settings::WidgetSettingsDeps deps;
        deps.signalsBloc = &bloc;
        deps.signalCatalogue = &catalogue;
        deps.users = &users;
        deps.makeDisplay = [](ControlWidgetRecord shown, QWidget* parent) {
            return widget_settings::makeInstrumentDisplay(std::move(shown), {}, parent);
        };
        auto* page = new WidgetSettingsPage(std::move(record), std::move(deps));
        // Detached because the push ends only when the page leaves the stack, and the test has to
        // go on meanwhile. An exception would otherwise go unseen, so it is turned into a test
        // failure.
        common::runDetached(keepPreviewAnswer(stack->push(page), &answer, &ended),
                            [](const std::exception_ptr&) { ADD_FAILURE(); });
        return page;
    }
};

TEST(SettingsPreviewTest, TheTitleFieldOpensWithThePreviewsName)
{
    PreviewWindow window;
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
    EXPECT_EQ(page->titleController().text(), "meter");
    auto unnamed = settings_test::bar({"dev/IO/AI/A"});
    // The bar from the fixture is named "meter". An empty name given on purpose must be kept as
    // empty, not taken as "leave the name unchanged".
    ControlWidgetCopy empty;
    empty.name = "";
    auto* second = window.open(unnamed->copyWith(empty));
    EXPECT_EQ(second->titleController().text(), "");
}

// The viewer has an empty permission list. The page must still be drawn once before it closes, and
// must hand back the very record it was opened with, not the preview.
TEST(SettingsPreviewTest, WithoutThePermissionThePageClosesAfterItsFirstFrame)
{
    PreviewWindow window;
    window.users.setCurrentUser(shell::AppUser{"viewer", shell::AppRole::viewer, {}});
    const ControlWidgetRecord edited = settings_test::led({"dev/IO/AI/A"});
    auto* page = window.open(edited);
    PaintCounter counter;
    page->installEventFilter(&counter);
    // Stays at -1 if the signal is not emitted, so the check for at least 1 fails both then and
    // when the page closes unpainted.
    int paintsAtClose = -1;
    // Takes the count at the moment of closing; read after the wait, it could include later
    // paints.
    QObject::connect(page, &WidgetSettingsPage::closed, page,
                     [&] { paintsAtClose = counter.paints; });
    // Shown, not yet drawn: still open.
    EXPECT_FALSE(page->isClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ended; }, 20000));
    EXPECT_GE(paintsAtClose, 1) << "closed before its first frame";
    // The edited instrument itself, without the leave step.
    EXPECT_EQ(window.answer.value<ControlWidgetRecord>(), edited);
    EXPECT_EQ(edited->id(), "led_1");
}

// The second user has the same viewer role as in the test above but holds the permission, so the
// permission decides and not the role. With nobody logged in the page stays open too.
TEST(SettingsPreviewTest, WithNobodyLoggedInOrWithThePermissionThePageStays)
{
    PreviewWindow window;
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
    PaintCounter counter;
    page->installEventFilter(&counter);
    // The check runs after the first frame, so looking before a paint has happened would pass
    // without proving anything. The events are then drained to let the check finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 20000));
    testing_support::drainEvents();
    EXPECT_FALSE(page->isClosed());
    EXPECT_FALSE(window.ended);

    window.users.setCurrentUser(shell::AppUser{
        "operator", shell::AppRole::viewer, {shell::AppPermission::canModifyWidgetSettings}});
    auto* second = window.open(settings_test::led({"dev/IO/AI/A"}));
    // Paints at once instead of waiting for the event loop, so the first frame is over before the
    // events are drained.
    second->repaint();
    testing_support::drainEvents();
    EXPECT_FALSE(second->isClosed());
}

// Here the user lacks the permission, so the page would be closed after its first frame. It is
// taken away before the event loop has run, and the pending check must not touch the page that is
// gone.
TEST(SettingsPreviewTest, APageGoneBeforeItsFirstFrameIsNotClosedAgain)
{
    PreviewWindow window;
    window.users.setCurrentUser(shell::AppUser{"viewer", shell::AppRole::viewer, {}});
    auto* page = window.open(settings_test::led({"dev/IO/AI/A"}));
    // Becomes null when the page is destroyed; the raw pointer must not be used after the next
    // line.
    QPointer<WidgetSettingsPage> alive(page);
    window.stack->replaceAll(new QWidget);
    testing_support::drainEvents();
    EXPECT_FALSE(alive);
    // Taken away by navigation: no instrument handed back.
    EXPECT_TRUE(window.ended);
    // The push has ended all the same, but its answer holds a null record, unlike the close for a
    // missing permission, which returns the edited instrument.
    EXPECT_FALSE(window.answer.value<ControlWidgetRecord>());
}

} // namespace
