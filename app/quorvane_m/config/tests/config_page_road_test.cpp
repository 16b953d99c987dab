// The configuration page end to end: the real bridge, plug-in and simulated
// bench, the bench's manual clock, and the page's own widgets.

#include "config_bench.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component_grid/component_grid_bloc.h>
#include <quorvane_m/config/config_header.h>
#include <quorvane_m/config/configuration_transfer.h>
#include <quorvane_m/config/function_blocks_card.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/connection/device_status_card.h>
#include <quorvane_m/connection/grouped_device_config_card.h>
#include <quorvane_m/shell/walkthrough_bubbles.h>
#include <quorvanem/tooltip_overlay/overlay_tooltip_item.h>
#include <quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h>
#include <quorvanem/tooltip_overlay/tooltip_controller.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/pill_toggle.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testing::ConfigBenchEnvironment);

class ConfigPageRoadTest : public testing::ConfigRoadTest
{
protected:
    // The cards the app's page shows on the device's main page.
    static ConfigPageDeps appDeps()
    {
        ConfigBench& b = bench();
        ConfigPageDeps deps = b.withCards();
        deps.cards.deviceConfiguration = deviceConfigurationCardBuilder();
        deps.cards.functionBlocks = functionBlocksCardBuilder([&b] {
            return FunctionBlocksCardDeps{b.repository, b.devices, b.locks, b.clock};
        });
        return deps;
    }

    // The page's walkthrough plays, on the bench's clock.
    static bool walkthroughPlays(ConfigPage* page)
    {
        return page->walkthroughScaffold() &&
               QTest::qWaitFor(
                   [page] {
                       bench().clock.advance(100ms);
                       return page->walkthroughController()->isPlaying();
                   },
                   20000);
    }

    // The main page in a window of the given width, on the root stack.
    ConfigPage* mainPage(int width, bool allCards = false)
    {
        return showPage(allCards ? appDeps() : bench().deps(), width, 760);
    }
};

TEST_F(ConfigPageRoadTest, AControlConnectionShowsTheDeviceCardWithItsStatusAndSynchronization)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    ConfigPage* page = mainPage(799);
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    TopologyList* list = page->topologyList();
    ASSERT_TRUE(list->isListShown());
    EXPECT_EQ(page->resolvedId(), b.devices.device()->id.value_or(QString()));
    QWidget* card = list->slotContent(TopologyList::kDeviceSlot);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->objectName(), "DeviceCard");
    EXPECT_NE(card->findChild<connection::DeviceStatusCard*>(), nullptr);
    auto* sync = card->findChild<QPushButton*>("SynchronizationRow");
    ASSERT_NE(sync, nullptr) << "the maker's device has a sync component";
    bool named = false;
    for (const QLabel* label : sync->findChildren<QLabel*>())
        named = named || label->text() == "Synchronization";
    EXPECT_TRUE(named);
    EXPECT_EQ(page->masterDetail(), nullptr) << "799 px is the plain list";
    testing_support::grabWidgetToPng(*m_root, "config_page_799");
}

// The cards take the list's width: nothing runs past the right edge, so the three dots,
// the status values and toggles and every chevron are reachable without scrolling sideways.
TEST_F(ConfigPageRoadTest, TheCardsFitTheListAtEveryWidth)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    for (const int width : {800, 1280, 1920, 600}) {
        SCOPED_TRACE(width);
        ConfigPage* page = mainPage(width, true);
        ASSERT_TRUE(b.waitForStructure());
        TopologyList* list = page->topologyList();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isListShown(); }, 20000));
        // The status card's mode is read after it is shown.
        const auto modesRead = [list] {
            const auto cards = list->findChildren<connection::DeviceStatusCard*>();
            return !cards.isEmpty() && std::ranges::all_of(cards, [](auto* card) {
                return card->operationModeToggle()->selectedIndex() >= 0;
            });
        };
        ASSERT_TRUE(QTest::qWaitFor(modesRead, 20000)) << "the status card read its mode";
        QApplication::processEvents();
        // Both sections in turn: each card takes the list's width.
        const auto fits = [&] {
            QScrollArea* scroll = list->scrollArea();
            QWidget* viewport = scroll->viewport();
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            QString widest;
            int widestMinimum = 0;
            for (QWidget* shown : scroll->widget()->findChildren<QWidget*>())
                if (shown->isVisibleTo(scroll->widget()) &&
                    shown->minimumSizeHint().width() > widestMinimum &&
                    shown->parentWidget() != scroll->widget()) {
                    widestMinimum = shown->minimumSizeHint().width();
                    widest = QString::fromLatin1(shown->metaObject()->className()) + ' ' +
                             shown->objectName();
                }
            EXPECT_LE(scroll->widget()->width(), viewport->width())
                << "the content is no wider; the widest minimum: " << widest.toStdString() << " "
                << widestMinimum;
            auto* more = list->findChild<QPushButton*>("DeviceCardMoreButton");
            ASSERT_NE(more, nullptr);
            int chevrons = 0;
            QStringList outside;
            for (QWidget* shown : scroll->widget()->findChildren<QWidget*>()) {
                if (!shown->isVisibleTo(scroll->widget()) ||
                    !(qobject_cast<QLabel*>(shown) || qobject_cast<QAbstractButton*>(shown)))
                    continue;
                if (const auto* label = qobject_cast<QLabel*>(shown);
                    label && label->text() == QLatin1String("chevron_right"))
                    ++chevrons;
                const QPoint left = shown->mapTo(viewport, QPoint(0, 0));
                if (left.x() < 0 || left.x() + shown->width() > viewport->width())
                    outside << shown->objectName() + QLatin1Char('|') +
                                   (qobject_cast<QLabel*>(shown)
                                        ? qobject_cast<QLabel*>(shown)->text()
                                        : qobject_cast<QAbstractButton*>(shown)->text());
            }
            EXPECT_GT(chevrons, 0);
            EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
            const QPoint dots = more->mapTo(viewport, QPoint(more->width(), 0));
            EXPECT_LE(dots.x(), viewport->width());
        };
        fits();
        EXPECT_LE(page->minimumSizeHint().width(), width) << "the page fits its window";
        page->setSection(TopologySection::functionBlocks);
        // The redrawn status card reads its mode again.
        ASSERT_TRUE(QTest::qWaitFor(modesRead, 20000)) << "the redrawn status card read its mode";
        QApplication::processEvents();
        ASSERT_NE(list->slotContent(TopologyList::kFunctionBlocksSlot), nullptr);
        {
            SCOPED_TRACE("function blocks");
            fits();
            auto* add = list->findChild<QPushButton*>("FunctionBlocksAdd");
            ASSERT_NE(add, nullptr);
            const QPoint plus = add->mapTo(list->scrollArea()->viewport(), QPoint(add->width(), 0));
            EXPECT_LE(plus.x(), list->scrollArea()->viewport()->width()) << "the + is in view";
        }
        EXPECT_LE(page->minimumSizeHint().width(), width);
        testing_support::grabWidgetToPng(
            *m_root, QStringLiteral("config_page_fit_%1_function_blocks").arg(width));
        page->setSection(TopologySection::channels);
        QApplication::processEvents();
        testing_support::grabWidgetToPng(*m_root, QStringLiteral("config_page_fit_%1").arg(width));
    }
}

// A redraw after a block came or went keeps the list where the operator left it.
TEST_F(ConfigPageRoadTest, TheListKeepsItsScrollPositionAcrossARedraw)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ConfigPage* page = mainPage(1280);
    m_root->resize(1280, 420);
    ASSERT_TRUE(b.waitForStructure());
    TopologyList* list = page->topologyList();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isListShown(); }, 20000));
    QApplication::processEvents();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 60) << "the list is taller than its place";
    bar->setValue(bar->maximum() / 2 + 20);
    const int kept = bar->value();
    // The focus on a card's control that the redraw replaces.
    auto* more = list->findChild<QPushButton*>("DeviceCardMoreButton");
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::OtherFocusReason);

    int drawn = 0;
    QObject::connect(page, &ConfigPage::listDrawn, page, [&drawn](bool) { ++drawn; });
    // A drawing, with the clock stepping the refresher on, and a moment after it.
    const auto redrawn = [&] {
        const bool seen = QTest::qWaitFor(
            [&] {
                b.clock.advance(100ms);
                return drawn > 0;
            },
            20000);
        QTest::qWait(50);
        return seen;
    };
    const QString deviceId = page->resolvedId();
    QString added;
    b.run([](ConfigBench& b, QString parent, QString& added) -> QCoro::Task<> {
        added = co_await b.repository.addFunctionBlock(parent, "QNStatistics");
    }(b, deviceId, added));
    ASSERT_FALSE(added.isEmpty());
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(bar->value(), kept);
    QWidget* focused = m_root->window()->focusWidget();
    EXPECT_TRUE(focused && focused->objectName() == "DeviceCardMoreButton")
        << "the focus is given back to the redrawn card's button";

    bool removed = false;
    b.run([](ConfigBench& b, QString parent, QString block, bool& removed) -> QCoro::Task<> {
        removed = co_await b.repository.removeFunctionBlock(parent, block);
    }(b, deviceId, added, removed));
    EXPECT_TRUE(removed);
    drawn = 0;
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(bar->value(), kept);
}

// As in the app: the CONFIG tab's page is made behind another tab, its walkthrough
// begins there, and the operator opens the tab later. Each bubble then lies inside
// the page (above the app's bottom bar), beside its card, with the list not moved
// sideways.
TEST_F(ConfigPageRoadTest, TheWalkthroughBubblesStayInsideThePageAtAppSizes)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    // The app's window less its top bar (60 px) and bottom bar (72 px).
    for (const QSize size : {QSize(1280, 668), QSize(800, 668)}) {
        SCOPED_TRACE(size.width());
        b.appSettings.walkthrough = shell::Walkthrough{};
        QStackedWidget tabs;
        tabs.addWidget(new QLabel("CONNECT"));
        auto* page = new ConfigPage(appDeps(), {});
        tabs.addWidget(page);
        tabs.resize(size);
        tabs.show();
        ASSERT_TRUE(b.waitForStructure());
        ASSERT_TRUE(walkthroughPlays(page)) << "the walkthrough begins on the hidden tab";
        tooltip_overlay::OverlayTooltipScaffold* scaffold = page->walkthroughScaffold();
        tabs.setCurrentWidget(page);
        const int steps = page->walkthroughController()->playCount();
        ASSERT_GE(steps, 1);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            // Cards still grow as their reads come in (the status card's modes), and a re-read
            // draws them again, hiding the old ones; the bubble follows on its next turn, so it
            // is looked at once it has settled beside a card the page shows.
            const auto besideItsCard = [&] {
                const auto* item = scaffold->currentItem();
                QWidget* card = item ? item->element() : nullptr;
                QWidget* bubble = scaffold->bubble();
                if (!card || !bubble || !card->isVisible())
                    return false;
                return !QRect(bubble->mapTo(page, QPoint()), bubble->size())
                            .intersects(QRect(card->mapTo(page, QPoint()), card->size()));
            };
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    b.clock.advance(50ms);
                    testing_support::drainEvents();
                    return !scaffold->isAnimating() && scaffold->bubble() &&
                           scaffold->bubble()->isVisible() && besideItsCard();
                },
                20000))
                << "the bubble settles beside a card the page shows";
            QWidget* card = scaffold->currentItem()->element();
            ASSERT_NE(card, nullptr);
            QWidget* bubble = scaffold->bubble();
            const QRect placed(bubble->mapTo(page, QPoint()), bubble->size());
            const QRect target(card->mapTo(page, QPoint()), card->size());
            EXPECT_TRUE(page->rect().contains(placed))
                << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                << placed.height() << " in " << page->width() << "x" << page->height();
            const QRect viewport(
                page->topologyList()->scrollArea()->viewport()->mapTo(page, QPoint()),
                page->topologyList()->scrollArea()->viewport()->size());
            EXPECT_TRUE(viewport.intersects(target)) << "the card is scrolled into view";
            EXPECT_FALSE(placed.intersects(target)) << "beside the card, not over it";
            EXPECT_EQ(page->topologyList()->scrollArea()->horizontalScrollBar()->value(), 0);
            testing_support::grabWidgetToPng(
                tabs,
                QStringLiteral("config_page_walkthrough_%1_step%2").arg(size.width()).arg(step));
            if (step + 1 < steps) {
                auto* shown = qobject_cast<shell::MTooltip*>(bubble);
                ASSERT_NE(shown, nullptr);
                shown->nextButton()->click();
            }
        }
        page->walkthroughController()->dismiss();
        b.appSettings.walkthrough.enabled = false;
    }
}

// The walkthrough's bubbles belong to the topology list: "Overview" in the top
// bar shows the grid without a bubble or the dimming over it, and "Topology"
// brings back the step that was shown.
TEST_F(ConfigPageRoadTest, TheWalkthroughLeavesWithTheTopologyAndComesBackAtItsStep)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    b.appSettings.walkthrough = shell::Walkthrough{};
    // The app's window at 1280 x 800 less its bottom bar: the header's toggle over the
    // page, both on one style.
    auto style = std::make_shared<ConfigStyleNotifier>();
    QWidget frame;
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new ConfigHeader({b.devices, b.connectBloc, b.status, {}}, style, &frame);
    header->setFixedHeight(60);
    column->addWidget(header);
    ConfigPageInputs inputs;
    inputs.style = style;
    auto* page = new ConfigPage(appDeps(), inputs, &frame);
    column->addWidget(page, 1);
    frame.resize(1280, 728);
    frame.show();
    ASSERT_TRUE(b.waitForStructure());
    ASSERT_TRUE(walkthroughPlays(page));
    tooltip_overlay::OverlayTooltipScaffold* scaffold = page->walkthroughScaffold();
    // The header draws its toggle again at every change of the style.
    const auto tap = [header](const QString& label) {
        auto* toggle = qobject_cast<ui_kit::PillToggleBase*>(header->toggle());
        ASSERT_NE(toggle, nullptr);
        ASSERT_EQ(toggle->segmentCount(), 2);
        QPushButton* segment = toggle->segment(label == "Topology" ? 0 : 1);
        EXPECT_EQ(segment->toolTip(), label);
        QTest::mouseClick(segment, Qt::LeftButton);
    };
    const auto bubbleShown = [&] {
        QWidget* bubble = scaffold->bubble();
        return bubble && bubble->isVisible() && scaffold->layer()->isVisible() &&
               !scaffold->isAnimating();
    };
    const int steps = page->walkthroughController()->playCount();
    ASSERT_EQ(steps, 2);
    const QStringList titles{"Device Configuration", "FUNCTION BLOCKS"};
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                b.clock.advance(50ms);
                testing_support::drainEvents();
                return bubbleShown();
            },
            20000));
        const QPointer<QWidget> drawnCard = scaffold->currentItem()->element();
        tap("Overview");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                testing_support::drainEvents();
                return page->grid() && page->grid()->isVisible() &&
                       page->grid()
                           ->gridBloc()
                           .holds<component_grid::ComponentGridLoadSuccessState>();
            },
            20000));
        testing_support::drainEvents();
        EXPECT_FALSE(scaffold->bubble() && scaffold->bubble()->isVisible())
            << "a bubble over the grid";
        EXPECT_FALSE(scaffold->layer()->isVisible()) << "the grid dimmed and out of reach";
        EXPECT_EQ(page->walkthroughController()->currentIndex(), step);
        testing_support::grabWidgetToPng(
            frame, QStringLiteral("config_page_walkthrough_step%1_overview").arg(step));
        // The list is drawn again behind the grid, as a lock or status change does.
        page->redrawList();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                testing_support::drainEvents();
                return !drawnCard;
            },
            20000));
        EXPECT_FALSE(scaffold->bubble() && scaffold->bubble()->isVisible());
        EXPECT_FALSE(scaffold->layer()->isVisible());

        tap("Topology");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                b.clock.advance(50ms);
                testing_support::drainEvents();
                return bubbleShown();
            },
            20000))
            << "the step comes back with the topology";
        EXPECT_EQ(page->walkthroughController()->currentIndex(), step);
        auto* bubble = qobject_cast<shell::MTooltip*>(scaffold->bubble());
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->titleLabel()->text(), titles[step]);
        QWidget* card = scaffold->currentItem()->element();
        ASSERT_TRUE(card && card->isVisible());
        EXPECT_FALSE(QRect(bubble->mapTo(&frame, QPoint()), bubble->size())
                         .intersects(QRect(card->mapTo(&frame, QPoint()), card->size())))
            << "beside its card";
        testing_support::grabWidgetToPng(
            frame, QStringLiteral("config_page_walkthrough_step%1_topology_again").arg(step));
        if (step + 1 < steps)
            bubble->nextButton()->click();
    }
    page->walkthroughController()->dismiss();
    b.appSettings.walkthrough.enabled = false;
}

TEST_F(ConfigPageRoadTest, AnAddedBlockIsReadOnceAfterTheTreeEventAndTheRefresher)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ConfigPage* page = mainPage(1280);
    ASSERT_TRUE(b.waitForStructure());
    b.componentStates.clear();
    int treeEvents = 0;
    QObject watcher;
    QObject::connect(&b.repository.facade(), &bridge::OpenDAQFlutter::onTreeChanged, &watcher,
                     [&treeEvents](const bridge::DeviceStructure&) { ++treeEvents; });
    const QString deviceId = page->resolvedId();
    QString added;
    b.run([](ConfigBench& b, QString parent, QString& added) -> QCoro::Task<> {
        added = co_await b.repository.addFunctionBlock(parent, "QNStatistics");
    }(b, deviceId, added));
    ASSERT_FALSE(added.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeEvents > 0; }, 20000));
    // The worker sends one event per burst; a loaded machine may split one.
    ASSERT_TRUE(b.waitForWorkerRest());
    EXPECT_TRUE(b.componentStates.isEmpty()) << "nothing before the refresher runs";
    b.clock.advance(499ms);
    EXPECT_TRUE(b.componentStates.isEmpty());
    b.clock.advance(1ms);
    ASSERT_TRUE(b.waitForStructure());
    b.clock.advance(3000ms);
    QTest::qWait(100);
    EXPECT_EQ(b.componentStates, QStringList({"L", "S"}))
        << "exactly one read; tree events: " << treeEvents;
    const auto* success = b.components.stateAs<component::DeviceComponentsSuccessState>();
    ASSERT_NE(success, nullptr);
    EXPECT_TRUE(success->structure.functionBlocks.contains(added));

    bool removed = false;
    b.run([](ConfigBench& b, QString parent, QString block, bool& removed) -> QCoro::Task<> {
        removed = co_await b.repository.removeFunctionBlock(parent, block);
    }(b, deviceId, added, removed));
    EXPECT_TRUE(removed);
}

TEST_F(ConfigPageRoadTest, TheOverviewStyleShowsTheGridsAnalogRows)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ConfigPage* page = mainPage(1280);
    ASSERT_TRUE(b.waitForStructure());
    page->style().setValue(ConfigStyle::grid);
    QApplication::processEvents();
    auto* grid = page->grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(page->bodyWidget()->objectName(), "") << "the grid's holder";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return grid->gridBloc().holds<component_grid::ComponentGridLoadSuccessState>(); },
        20000));
    EXPECT_EQ(grid->repository().dataGrid.tag, component_grid::ComponentTag::ai);
    EXPECT_EQ(grid->repository().dataGrid.rows.size(), 4u);
    testing_support::grabWidgetToPng(*m_root, "config_page_grid");

    // A disconnect goes back to the topology and empties the list.
    b.disconnect();
    QApplication::processEvents();
    EXPECT_EQ(page->style().value(), ConfigStyle::component);
    EXPECT_TRUE(b.components.holds<component::DeviceComponentsInitialState>());
    EXPECT_FALSE(page->topologyList()->isListShown());
    EXPECT_EQ(page->topologyList()->slotContent(TopologyList::kDeviceSlot), nullptr);
}

TEST_F(ConfigPageRoadTest, AGroupMembersPageIsTitledWithTheGroupAndBackAsksForTheParent)
{
    ConfigBench& b = bench();
    const QString group = QStringLiteral("ConfigGroup");
    b.connectToNewGroup(group, {"QV-1001", "QV-1002"});
    ASSERT_TRUE(b.connectBloc.isConnected());
    ConfigPage* page = mainPage(799);
    ASSERT_TRUE(b.waitForStructure());
    QApplication::processEvents();
    QWidget* card = page->topologyList()->slotContent(TopologyList::kDeviceSlot);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(qobject_cast<connection::GroupedDeviceConfigCard*>(card), nullptr);
    QPushButton* configure = nullptr;
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == "CONFIGURE" && !configure)
            configure = button;
    ASSERT_NE(configure, nullptr);
    configure->click();
    QApplication::processEvents();
    ASSERT_EQ(m_root->depth(), 2);
    auto* member = qobject_cast<ConfigPage*>(m_root->top());
    ASSERT_NE(member, nullptr);
    ASSERT_NE(member->appBarTitle(), nullptr);
    EXPECT_EQ(member->appBarTitle()->toolTip(), group + " | Quenby Q8");
    ASSERT_TRUE(b.waitForStructure());
    EXPECT_EQ(b.components.currentDeviceId(), member->inputs().deviceId);
    QApplication::processEvents();
    QWidget* memberCard = member->topologyList()->slotContent(TopologyList::kDeviceSlot);
    ASSERT_NE(memberCard, nullptr);
    EXPECT_NE(memberCard->findChild<connection::DeviceStatusCard*>(), nullptr)
        << "the member record's status";

    EXPECT_TRUE(m_root->back());
    QApplication::processEvents();
    EXPECT_EQ(m_root->depth(), 1);
    EXPECT_EQ(b.components.currentDeviceId(), "") << "the main page's (empty) id";
    ASSERT_TRUE(b.waitForStructure());

    b.deleteGroup(group);
}

} // namespace
} // namespace config
