// The configuration page's own rules on the bench's manual clock: the tree
// refresher, the tree cache, the type fetches, the pane's selection and the
// master-detail threshold.

#include "config_bench.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/shell/walkthrough_bubbles.h>
#include <quorvanem/tooltip_overlay/overlay_tooltip_item.h>
#include <quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h>
#include <quorvanem/ui_kit/color_picker_dialog.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

// Past the page's 500 ms refresh and the structure holder's 1 s loop.
constexpr auto kSettle = 1500ms;

class ConfigPageTest : public testing::ConnectedConfigTest
{
protected:
    void SetUp() override
    {
        ConnectedConfigTest::SetUp();
        if (HasFatalFailure())
            return;
        deps.emplace(bench().deps());
        deps->calls.fetchFunctionBlockTypes = [this](const QString&) {
            ++typeFetches;
        };
        deps->calls.heldFunctionBlockTypes =
            [this](const QString&) -> std::optional<bridge::DaqFunctionBlockTypeList> {
            return heldTypes;
        };
    }

    ConfigPage* page(int width)
    {
        root = std::make_unique<ui_kit::NavigationStack>();
        auto* made = new ConfigPage(*deps, {});
        QObject::connect(made, &ConfigPage::listDrawn, made,
                         [this](bool withCalls) { drawings << withCalls; });
        root->replaceAll(made);
        root->resize(width, 700);
        root->show();
        EXPECT_TRUE(bench().waitForStructure());
        // The worker announces the connected device's structure on its own real-time
        // debounce; that lands and its refresh runs before the test counts reads.
        EXPECT_TRUE(bench().waitForWorkerRest());
        bench().clock.advance(kSettle);
        EXPECT_TRUE(bench().waitForStructure());
        QApplication::processEvents();
        bench().componentStates.clear();
        return made;
    }

    static bridge::DaqFunctionBlockTypeList types(int count)
    {
        bridge::DaqFunctionBlockTypeList list;
        for (int i = 0; i < count; ++i)
            list << std::make_shared<const bridge::DaqFunctionBlockType>("QNStatistics",
                                                                         "Statistics", "");
        return list;
    }

    std::optional<ConfigPageDeps> deps;
    std::unique_ptr<ui_kit::NavigationStack> root;
    int typeFetches = 0;
    bridge::DaqFunctionBlockTypeList heldTypes;
    QList<bool> drawings;
};

TEST_F(ConfigPageTest, ABurstOfTreeEventsGivesOneReadAndTheNextBurstOneMore)
{
    ConfigBench& b = bench();
    page(1280);
    for (int burst = 1; burst <= 2; ++burst) {
        for (int i = 0; i < 5; ++i) {
            Q_EMIT b.repository.facade().onTreeChanged(bridge::DeviceStructure{});
            b.clock.advance(100ms);
        }
        b.clock.advance(399ms);
        EXPECT_EQ(b.componentStates.size(), 2 * (burst - 1)) << "500 ms after the last one";
        b.clock.advance(1ms);
        ASSERT_TRUE(b.waitForStructure());
        b.clock.advance(2000ms);
        QApplication::processEvents();
        EXPECT_EQ(b.componentStates.size(), 2 * burst) << b.componentStates.join(",").toStdString();
    }
}

TEST_F(ConfigPageTest, ClosingAFullScreenComponentPageDropsTheTreeCacheAndReloads)
{
    ConfigBench& b = bench();
    QStringList opened;
    deps->panes.componentPage = [&opened](const ConfigPanePages::Component& request) {
        opened << QStringLiteral("%1 %2 %3")
                      .arg(request.componentId)
                      .arg(request.embedded)
                      .arg(request.parentName);
        return new QLabel(request.componentId);
    };
    ConfigPage* shown = page(799);
    const auto* structure = b.components.stateAs<component::DeviceComponentsSuccessState>();
    ASSERT_NE(structure, nullptr);
    shown->deviceTreeFuture(shown->resolvedId(), structure->structure.channels);
    ASSERT_FALSE(shown->treeCacheKeyText().isEmpty());

    shown->openComponent("/x/IO/AI0", "AI0", "Dev");
    EXPECT_EQ(opened, QStringList({"/x/IO/AI0 0 Dev"}));
    ASSERT_EQ(root->depth(), 2);
    root->pop();
    QApplication::processEvents();
    EXPECT_TRUE(shown->treeCacheKeyText().isEmpty());
    ASSERT_FALSE(b.componentStates.isEmpty());
    EXPECT_EQ(b.componentStates.first(), "L");
    EXPECT_EQ(b.components.currentDeviceId(), "");
    EXPECT_TRUE(b.waitForStructure());
}

TEST_F(ConfigPageTest, TwoDrawingsShareOneTreeReadUntilTheKeyChanges)
{
    ConfigPage* shown = page(799);
    bridge::ComponentNames channels;
    channels.insert_or_assign("/a/IO/AI0", "AI 0");
    channels.insert_or_assign("/a/IO/AI1", "AI 1");
    const QString id = shown->resolvedId();
    const auto first = shown->deviceTreeFuture(id, channels);
    const auto second = shown->deviceTreeFuture(id, channels);
    EXPECT_EQ(first, second);
    EXPECT_EQ(shown->treeCacheKeyText(), id + "|/a/IO/AI0=AI 0,/a/IO/AI1=AI 1");
    channels.insert_or_assign("/a/IO/AI1", "Renamed");
    EXPECT_NE(shown->deviceTreeFuture(id, channels), first);
    const auto third = shown->deviceTreeFuture(id, channels);
    shown->invalidateTreeCache();
    EXPECT_NE(shown->deviceTreeFuture(id, channels), third);

    // Both readers of one request get the same tree.
    std::optional<bridge::TreeNode> a;
    std::optional<bridge::TreeNode> b;
    bench().run([](std::shared_ptr<TreeRequest> request, std::optional<bridge::TreeNode>& a,
                   std::optional<bridge::TreeNode>& b) -> QCoro::Task<> {
        a = co_await request->wait();
        b = co_await request->wait();
    }(first, a, b));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->globalId, id);
    EXPECT_EQ(b->globalId, id);
}

TEST_F(ConfigPageTest, ASuccessFetchesTheTypesOnceAndOnlyANewCountDrawsAgain)
{
    heldTypes = types(2);
    ConfigPage* shown = page(799);
    EXPECT_EQ(typeFetches, 1);
    EXPECT_EQ(shown->offeredTypes().size(), 2);
    drawings.clear();
    shown->functionBlockTypesFetched();
    EXPECT_TRUE(drawings.isEmpty()) << "same count";
    heldTypes = types(3);
    shown->functionBlockTypesFetched();
    EXPECT_EQ(drawings, QList<bool>({false}));
    EXPECT_EQ(shown->offeredTypes().size(), 3);
    EXPECT_EQ(typeFetches, 1) << "a redraw asks the device nothing";
}

TEST_F(ConfigPageTest, AVanishedSelectionReturnsThePaneToTheDeviceAndAJustAddedBlockStays)
{
    ConfigBench& b = bench();
    std::function<void(const QString&)> added;
    deps->panes.functionBlockPicker = [&added](const QString&,
                                               std::function<void(const QString&)> onAdded) {
        added = std::move(onAdded);
        return new QLabel("picker");
    };
    ConfigPage* shown = page(1280);
    ASSERT_NE(shown->masterDetail(), nullptr);
    EXPECT_EQ(shown->selection(), shown->resolvedId()) << "the device is selected at first";

    shown->openComponent("/gone/FB/x", "x");
    EXPECT_EQ(shown->selection(), QString("/gone/FB/x"));
    EXPECT_EQ(shown->masterDetail()->pane().depth(), 1) << "the pane's page is replaced";
    shown->refreshComponents();
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(shown->selection(), shown->resolvedId());

    shown->openFunctionBlockPicker();
    EXPECT_TRUE(shown->isPickerPaneOpen());
    EXPECT_FALSE(shown->selection());
    ASSERT_TRUE(added);
    added("/new/FB/y");
    EXPECT_EQ(shown->pendingId(), QString("/new/FB/y"));
    EXPECT_EQ(shown->selection(), QString("/new/FB/y"));
    EXPECT_FALSE(shown->isPickerPaneOpen());
    shown->refreshComponents();
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(shown->selection(), QString("/new/FB/y")) << "not in the structure yet";
}

TEST_F(ConfigPageTest, AResizeAcrossTheThresholdRedrawsWithoutAskingTheDevice)
{
    ConfigPage* shown = page(1280);
    EXPECT_EQ(typeFetches, 1);
    ASSERT_NE(shown->masterDetail(), nullptr);
    EXPECT_EQ(shown->masterDetail()->master(), shown->topologyList());
    EXPECT_EQ(shown->topologyList()->width(), 422) << "0.33 of 1280";
    QWidget* firstPane = shown->masterDetail()->pane().top();
    drawings.clear();
    root->resize(799, 700);
    QApplication::processEvents();
    EXPECT_EQ(shown->bodyWidget(), shown->topologyList()->parentWidget());
    root->resize(1600, 700);
    QApplication::processEvents();
    EXPECT_EQ(shown->topologyList()->width(), 480);
    EXPECT_EQ(shown->masterDetail()->pane().top(), firstPane) << "the pane keeps its page";
    EXPECT_EQ(typeFetches, 1);
    EXPECT_EQ(drawings, QList<bool>({false, false}));
    EXPECT_EQ(bench().componentStates, QStringList());
}

TEST_F(ConfigPageTest, GotItStoresThePageAsDoneAndOpensTheFunctionBlocks)
{
    ConfigBench& b = bench();
    b.appSettings.walkthrough = shell::Walkthrough{};
    heldTypes = types(1);
    deps->cards.deviceConfiguration = [](const TopologyContext&, QWidget*) {
        return new QLabel("Device Configuration");
    };
    deps->cards.functionBlocks = [](const TopologyContext&, QWidget*) {
        return new QLabel("FUNCTION BLOCKS");
    };
    deps->cards.channels = [](const TopologyContext& context, QWidget*) -> QWidget* {
        return context.channelsSectionShown ? new QLabel("CHANNELS") : nullptr;
    };
    ConfigPage* shown = page(799);
    auto* scaffold = shown->findChild<tooltip_overlay::OverlayTooltipScaffold*>();
    ASSERT_NE(scaffold, nullptr);
    ASSERT_EQ(scaffold->items().size(), 2u);
    EXPECT_EQ(shown->topologyList()->slotContent(TopologyList::kToggleSlot), nullptr)
        << "no toggle while the walkthrough is due";
    EXPECT_NE(shown->topologyList()->slotContent(TopologyList::kChannelsSlot), nullptr);
    QApplication::processEvents();
    b.clock.advance(500ms);
    QApplication::processEvents();
    tooltip_overlay::TooltipController* controller = shown->walkthroughController();
    ASSERT_TRUE(controller->isPlaying()) << "500 ms after the page is drawn";

    auto* first = qobject_cast<shell::MTooltip*>(scaffold->bubble());
    ASSERT_NE(first, nullptr);
    first->nextButton()->click();
    EXPECT_EQ(shown->walkthroughStartIndex(), 1);
    EXPECT_FALSE(b.appSettings.walkthrough.configPage) << "step 0 only moves on";
    auto* last = qobject_cast<shell::MTooltip*>(scaffold->bubble());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->nextButton()->text(), "Got It");
    last->nextButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(b.appSettings.walkthrough.configPage);
    const auto stored = b.storage.readWalkthrough();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->configPage);
    EXPECT_FALSE(shown->isWalkthroughDue());
    EXPECT_NE(shown->walkthroughController(), controller) << "a new controller";
    EXPECT_EQ(shown->section(), TopologySection::functionBlocks);
    EXPECT_NE(shown->topologyList()->slotContent(TopologyList::kToggleSlot), nullptr);
    EXPECT_EQ(shown->topologyList()->slotContent(TopologyList::kChannelsSlot), nullptr)
        << "the channels card draws nothing on the other section";
    b.appSettings.walkthrough.enabled = false;
}

// The gateway has no function blocks card: the device tile's bubble is the only one.
TEST_F(ConfigPageTest, WithoutAFunctionBlocksCardGotItOnTheOnlyBubbleEndsTheWalkthrough)
{
    ConfigBench& b = bench();
    b.disconnect();
    b.connectTo(testing::kGateway);
    ASSERT_TRUE(b.connectBloc.isConnected());
    b.appSettings.walkthrough = shell::Walkthrough{};
    deps->cards.deviceConfiguration = [](const TopologyContext&, QWidget*) {
        return new QLabel("Device Configuration");
    };
    deps->cards.functionBlocks = [](const TopologyContext&, QWidget*) {
        return new QLabel("FUNCTION BLOCKS");
    };
    ConfigPage* shown = page(1280);
    auto* scaffold = shown->walkthroughScaffold();
    ASSERT_NE(scaffold, nullptr);
    ASSERT_EQ(scaffold->items().size(), 1u) << "no function blocks step";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            b.clock.advance(100ms);
            return shown->walkthroughController()->isPlaying();
        },
        30000));
    auto* only = qobject_cast<shell::MTooltip*>(scaffold->bubble());
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->nextButton()->text(), "Got It");
    only->nextButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(shown->walkthroughController()->isPlaying());
    EXPECT_TRUE(b.appSettings.walkthrough.configPage);
    const auto stored = b.storage.readWalkthrough();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->configPage);
    EXPECT_FALSE(shown->isWalkthroughDue());

    // The next page does not bring it back.
    ConfigPage* next = page(1280);
    EXPECT_FALSE(next->isWalkthroughDue());
    EXPECT_EQ(next->walkthroughScaffold(), nullptr);
    b.appSettings.walkthrough.enabled = false;
    b.disconnect();
    b.connectTo(testing::kQuenby);
}

// The CONFIG tab makes its page at start-up, before any device: the walkthrough waits
// for its steps and plays once the first structure has drawn them.
TEST_F(ConfigPageTest, AWalkthroughOfAPageMadeBeforeTheDeviceStartsWithItsFirstSteps)
{
    ConfigBench& b = bench();
    b.disconnect();
    ASSERT_FALSE(b.connectBloc.isConnected());
    b.appSettings.walkthrough = shell::Walkthrough{};
    heldTypes = types(1);
    deps->cards.deviceConfiguration = [](const TopologyContext&, QWidget*) {
        return new QLabel("Device Configuration");
    };
    deps->cards.functionBlocks = [](const TopologyContext&, QWidget*) {
        return new QLabel("FUNCTION BLOCKS");
    };
    root = std::make_unique<ui_kit::NavigationStack>();
    auto* shown = new ConfigPage(*deps, {});
    root->replaceAll(shown);
    root->resize(799, 700);
    root->show();
    QApplication::processEvents();
    auto* scaffold = shown->walkthroughScaffold();
    ASSERT_NE(scaffold, nullptr);
    b.clock.advance(500ms);
    QApplication::processEvents();
    EXPECT_TRUE(scaffold->items().empty());
    EXPECT_FALSE(shown->walkthroughController()->isPlaying()) << "nothing to show yet";

    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    ASSERT_EQ(scaffold->items().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            b.clock.advance(100ms);
            return shown->walkthroughController()->isPlaying();
        },
        30000))
        << "the steps play once they exist";
    EXPECT_TRUE(scaffold->hasStarted());
    EXPECT_NE(qobject_cast<shell::MTooltip*>(scaffold->bubble()), nullptr);
    testing_support::grabWidgetToPng(*root, "config_page_walkthrough_after_connect");
    b.appSettings.walkthrough.enabled = false;
}

TEST(ConfigGridEditorsTest, TheGridShowsTheSharedResultsPickerAndConstRule)
{
    ConfigGridEditors& editors = bench().editors;
    QWidget window;
    window.resize(800, 600);
    window.show();
    editors.showCallableResult(&window, "Get serial", "QV-1001-AI3");
    EXPECT_EQ(ui_kit::NoticeHost::of(&window)->text(), "Function result: QV-1001-AI3");
    editors.showCallableResultDialog(&window, "Status", "[1,2]");
    auto* title = window.findChild<QLabel*>("callableResultTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Status") << "the column's name is the title";
    window.findChild<QPushButton*>("OK")->click();
    std::optional<std::optional<bool>> picked;
    std::vector<QColor> moves;
    auto picking = [](ConfigGridEditors& editors, QWidget* window, std::vector<QColor>& moves,
                      std::optional<std::optional<bool>>& picked) -> QCoro::Task<> {
        auto colorPickerTask = editors.colorPicker(
            window, QColor(0x33, 0x66, 0xCC), [&moves](QColor color) { moves.push_back(color); },
            true);
        picked = co_await std::move(colorPickerTask);
    }(editors, &window, moves, picked);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QPushButton*>(ui_kit::kColorPickerCancelName); }, 20000));
    window.findChild<QPushButton*>(ui_kit::kColorPickerCancelName)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picked.has_value(); }, 20000));
    EXPECT_FALSE(picked->has_value()) << "cancelled";
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QColor(0x33, 0x66, 0xCC));
    EXPECT_TRUE(editors.isConstCallable(bridge::NodeProperty(
        "F", R"({"arguments": [], "returnType": 3, "const": true})", "func", false, {}, {})));
}

TEST(ConfigMasterDetailTest, TheMasterTakesAThirdBetween300And480)
{
    EXPECT_EQ(ConfigMasterDetail::masterWidthFor(800), 300);
    EXPECT_EQ(ConfigMasterDetail::masterWidthFor(1000), 330);
    EXPECT_EQ(ConfigMasterDetail::masterWidthFor(1600), 480);
}

} // namespace
} // namespace config
