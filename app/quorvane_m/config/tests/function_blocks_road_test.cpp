// The function blocks card on the configuration page end to end: the real
// bridge, plug-in and simulated bench on its manual clock, QV-1001 connected.

#include "config_bench.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/config/function_blocks_card.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/shell/walkthrough_bubbles.h>
#include <quorvanem/bridge/testing/sim_module.h>
#include <quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h>
#include <quorvanem/tooltip_overlay/tooltip_controller.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

const auto* const g_fbEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ConfigBenchEnvironment);

FunctionBlocksCard* cardOf(ConfigPage* page)
{
    return page->topologyList()->slotContent(TopologyList::kFunctionBlocksSlot)
               ? page->findChild<FunctionBlocksCard*>()
               : nullptr;
}

QStringList rowNames(FunctionBlocksCard* card)
{
    QStringList names;
    if (!card)
        return names;
    for (auto* title : card->findChildren<QLabel*>("FunctionBlockRowTitle"))
        if (!title->parentWidget()->isHidden())
            names << title->text();
    return names;
}

ui_kit::ModalOverlay* openLayer(QWidget* window)
{
    for (auto* overlay : window->findChildren<ui_kit::ModalOverlay*>())
        if (!overlay->isFinished())
            return overlay;
    return nullptr;
}

TEST(FunctionBlocksRoadTest, TheCardListsQV1001sBlocksAndRemovesOneOrReportsARefusal)
{
    ui_kit::applyDarkTheme(*qApp);
    ConfigBench& b = bench();
    ASSERT_TRUE(b.started);
    b.appSettings.walkthrough.enabled = false;
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());

    ConfigPageDeps deps = b.deps();
    deps.cards.functionBlocks = functionBlocksCardBuilder([&b] {
        return FunctionBlocksCardDeps{b.repository, b.devices, b.locks, b.clock};
    });
    ui_kit::NavigationStack root;
    auto* page = new ConfigPage(std::move(deps), {});
    root.replaceAll(page);
    root.resize(700, 900);
    root.show();
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    // The channels come first; the card is the other section.
    page->setSection(TopologySection::functionBlocks);
    QApplication::processEvents();

    FunctionBlocksCard* card = cardOf(page);
    ASSERT_NE(card, nullptr);
    const QStringList names = rowNames(card);
    EXPECT_EQ(names.size(), 5) << names.join(", ").toStdString();
    EXPECT_EQ(names.filter("XCP", Qt::CaseInsensitive).size(), 3) << names.join(", ").toStdString();
    EXPECT_EQ(names.filter("Stor", Qt::CaseInsensitive).size(), 2)
        << names.join(", ").toStdString();

    // A refused removal keeps the row and says so.
    ASSERT_TRUE(bridge_test::injectBenchFault("QV-1001", "RefuseRemoval", "true"));
    const QString first = page->deps()
                              .components.stateAs<component::DeviceComponentsSuccessState>()
                              ->structure.functionBlocks.begin()
                              ->first;
    bool ended = false;
    bool removed = true;
    QObject::connect(card, &FunctionBlocksCard::removalEnded, card,
                     [&](const QString&, bool answer) {
                         ended = true;
                         removed = answer;
                     });
    card->longPressRow(first);
    auto* question = openLayer(root.window());
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>("FunctionBlockDeleteOk")->click();
    EXPECT_TRUE(question->isFinished()) << "the dialog closes at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_FALSE(removed);
    auto* notices = ui_kit::NoticeHost::of(&root);
    EXPECT_TRUE(notices->isShowing());
    EXPECT_EQ(notices->text(), QString("Failed to remove function block"));
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::red);
    notices->hide();
    EXPECT_EQ(rowNames(cardOf(page)).size(), 5);

    // REMOVE from the options takes it away once the tree change arrives.
    ASSERT_TRUE(bridge_test::injectBenchFault("QV-1001", "RefuseRemoval", "false"));
    card = cardOf(page);
    ended = false;
    QObject::connect(card, &FunctionBlocksCard::removalEnded, card,
                     [&](const QString&, bool answer) {
                         ended = true;
                         removed = answer;
                     });
    auto* options = card->openOptions(first);
    ASSERT_NE(options, nullptr);
    options->findChild<QPushButton*>("FunctionBlockRemove")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(notices->isShowing());
    const bool gone = QTest::qWaitFor(
        [&] {
            b.clock.advance(600ms);
            return rowNames(cardOf(page)).size() == 4;
        },
        20000);
    EXPECT_TRUE(gone) << rowNames(cardOf(page)).join(", ").toStdString();
}

// The walkthrough shows both sections without the toggle; turned off with its
// close mark, it leaves them so until the next drawing, which brings the toggle.
TEST(FunctionBlocksRoadTest, ABlockAddedWhileBothSectionsShowKeepsItsCardInSight)
{
    ui_kit::applyDarkTheme(*qApp);
    ConfigBench& b = bench();
    ASSERT_TRUE(b.started);
    if (!b.connectBloc.isConnected())
        b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    for (const int width : {1280, 700}) {
        SCOPED_TRACE(width);
        b.appSettings.walkthrough = shell::Walkthrough{};
        ConfigPageDeps deps = b.deps();
        deps.cards.functionBlocks = functionBlocksCardBuilder([&b] {
            return FunctionBlocksCardDeps{b.repository, b.devices, b.locks, b.clock};
        });
        deps.cards.channels = [](const TopologyContext& context, QWidget*) -> QWidget* {
            return context.channelsSectionShown ? new QLabel("CHANNELS") : nullptr;
        };
        std::function<void(const QString&)> added;
        deps.panes.functionBlockPicker = [&added](const QString&,
                                                  std::function<void(const QString&)> onAdded) {
            added = std::move(onAdded);
            return new QLabel("picker");
        };
        ui_kit::NavigationStack root;
        auto* page = new ConfigPage(std::move(deps), {});
        root.replaceAll(page);
        root.resize(width, 800);
        root.show();
        ASSERT_TRUE(b.waitForStructure());
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                b.clock.advance(100ms);
                return page->walkthroughController() && page->walkthroughController()->isPlaying();
            },
            30000));
        EXPECT_EQ(page->topologyList()->slotContent(TopologyList::kToggleSlot), nullptr);
        auto* bubble = qobject_cast<shell::MTooltip*>(page->walkthroughScaffold()->bubble());
        ASSERT_NE(bubble, nullptr);
        bubble->closeButton()->click();
        QApplication::processEvents();

        FunctionBlocksCard* card = cardOf(page);
        ASSERT_NE(card, nullptr) << "both sections until the next drawing";
        auto* add = card->findChild<QPushButton*>("FunctionBlocksAdd");
        ASSERT_NE(add, nullptr);
        add->click();
        QApplication::processEvents();
        if (added)
            added("/QV-1001/FB/QNStatistics_9");
        page->refreshComponents();
        ASSERT_TRUE(b.waitForStructure());
        b.clock.advance(600ms);
        QApplication::processEvents();
        EXPECT_NE(page->topologyList()->slotContent(TopologyList::kToggleSlot), nullptr)
            << "the toggle, now that the walkthrough is off";
        EXPECT_EQ(page->section(), TopologySection::functionBlocks);
        EXPECT_NE(cardOf(page), nullptr) << "the card that holds the new block";
        EXPECT_EQ(page->topologyList()->slotContent(TopologyList::kChannelsSlot), nullptr);
        testing_support::grabWidgetToPng(root,
                                         QStringLiteral("function_blocks_after_add_%1").arg(width));
    }
    b.appSettings.walkthrough.enabled = false;
}

} // namespace
} // namespace config
