// The storing and XCP cards in the configuration page of the running app's
// layers, over the real bridge, plug-in and simulated bench: QV-1001's two
// storing blocks with their status and its three XCP slave blocks, each card
// in its place after the device card, and no XCP ids left to poll once the
// device is disconnected.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component_grid/component_grid_feature.h>
#include <quorvane_m/config/config_feature.h>
#include <quorvane_m/config/config_page.h>
#include <quorvane_m/config/topology_list.h>
#include <quorvane_m/connection/connection_feature.h>
#include <quorvane_m/function_blocks/select_function_block_page.h>
#include <quorvane_m/shell/quorvane_m_app.h>
#include <quorvane_m/signals/signals_feature.h>
#include <quorvane_m/storing_xcp/storing_card.h>
#include <quorvane_m/storing_xcp/xcp_card.h>
#include <quorvane_m/system_monitor/system_monitor_feature.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 20000);
}

// The texts of the rows shown now (rows replaced a moment ago may linger).
QStringList names(const QWidget* list, const char* objectName)
{
    QStringList found;
    if (!list)
        return found;
    for (const auto* label : list->findChildren<QLabel*>(objectName))
        found << label->toolTip();
    return found;
}

class StatusCardsRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    StatusCardsRoadTest()
    {
        ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
        ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
        app = shell::buildQuorvaneMApp({},
                                       {folder.filePath("documents"), folder.filePath("support")});
        connection = connection::ConnectionFeature::install(*app);
        signalsLayer = signals_feature::SignalsFeature::install(*app, *connection);
        monitor = system_monitor::SystemMonitorFeature::install(*app, *connection);
        grid = component_grid::ComponentGridFeature::install(*app, *connection,
                                                             signalsLayer->pollMerger());
        feature = ConfigFeature::install(*app, *connection, *signalsLayer, *monitor, *grid);
    }
    ~StatusCardsRoadTest() override
    {
        // The system monitor polls on the real clock: its last request ends before the road.
        auto& rows = monitor->cubit().systemMonitorRowRepository();
        rows.stopTimer();
        EXPECT_TRUE(waitUntil([&rows] { return !rows.hasRequestsOut(); }));
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        feature.reset();
        grid.reset();
        monitor.reset();
        signalsLayer.reset();
        connection.reset();
        app.reset();
    }

    bool run(QCoro::Task<> task) { return testing_support::runToEnd(std::move(task), 30s); }

    // QV-1001 connected and its configuration page, 1280 px wide, showing its list.
    void showQuenbysPage(int height, ConfigPage*& page)
    {
        ASSERT_TRUE(run(connection->repository().ready()));
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
        ASSERT_TRUE(run(connection->connectBloc().add(event)));
        ASSERT_TRUE(connection->connectBloc().isConnected());
        app->appSettingsRepository().walkthrough.enabled = false;
        page = feature->createPage({{},
                                    {},
                                    std::nullopt,
                                    std::nullopt,
                                    std::make_shared<ConfigStyleNotifier>(),
                                    std::nullopt},
                                   nullptr);
        root = std::make_unique<ui_kit::NavigationStack>(page);
        root->resize(1280, height);
        root->show();
        TopologyList* list = page->topologyList();
        ASSERT_TRUE(waitUntil([list] { return list->isListShown(); }));
    }

    QTemporaryDir folder;
    std::unique_ptr<shell::QuorvaneMApp> app;
    std::unique_ptr<connection::ConnectionFeature> connection;
    std::unique_ptr<signals_feature::SignalsFeature> signalsLayer;
    std::unique_ptr<system_monitor::SystemMonitorFeature> monitor;
    std::unique_ptr<component_grid::ComponentGridFeature> grid;
    std::unique_ptr<ConfigFeature> feature;
    std::unique_ptr<ui_kit::NavigationStack> root;
};

TEST_F(StatusCardsRoadTest, QuenbysStoringAndXcpBlocksAreListedUntilADisconnect)
{
    ConfigPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(showQuenbysPage(900, page));
    TopologyList* list = page->topologyList();

    auto storingCard = [list] {
        return qobject_cast<storing_xcp::StoringCard*>(
            list->slotContent(TopologyList::kStoringSlot));
    };
    auto xcpCard = [list] {
        return qobject_cast<storing_xcp::XcpCard*>(list->slotContent(TopologyList::kXcpSlot));
    };
    // Of QV-1001's two recording blocks the status reports the one whose type
    // name is "QNStoringVrk"; a block added later joins it.
    ASSERT_TRUE(waitUntil([&] { return storingCard() && storingCard()->hasContent(); }));
    EXPECT_FALSE(list->slot(TopologyList::kStoringSlot)->isHidden());
    EXPECT_EQ(storingCard()->shownBlocks().size(), 1);
    QString added;
    ASSERT_TRUE(run([](connection::OpenDAQRepository& repository, QString device,
                       QString& added) -> QCoro::Task<> {
        added = co_await repository.addFunctionBlock(device, QStringLiteral("QNStoringVrk"));
    }(connection->repository(), page->resolvedId(), added)));
    ASSERT_FALSE(added.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return storingCard()->shownBlocks().size() == 2; }));
    EXPECT_EQ(names(storingCard()->list(), "StoringBlockStatus").size(), 2);
    for (const auto& status : names(storingCard()->list(), "StoringBlockStatus"))
        EXPECT_NE(status, "Unknown Storing Status");
    EXPECT_EQ(names(storingCard()->list(), "StoringBlockFilename").size(), 2);

    ASSERT_TRUE(waitUntil([&] { return xcpCard() && xcpCard()->hasContent(); }));
    ASSERT_TRUE(xcpCard()->shownStatus());
    EXPECT_EQ(xcpCard()->shownStatus()->xcpStoringStatusList.size(), 3);
    EXPECT_EQ(names(xcpCard()->list(), "XcpBlockName").size(), 3);
    EXPECT_EQ(feature->xcpStatusRepository().functionBlockIds().size(), 3u);
    testing_support::grabWidgetToPng(*root, "config_status_cards_1280");

    // A slave block added under the shown device joins the card, and goes when removed.
    QString slave;
    ASSERT_TRUE(run([](connection::OpenDAQRepository& repository, QString device,
                       QString& added) -> QCoro::Task<> {
        added = co_await repository.addFunctionBlock(device, QStringLiteral("QNXcpSlave"));
    }(connection->repository(), page->resolvedId(), slave)));
    ASSERT_FALSE(slave.isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return xcpCard() && xcpCard()->shownStatus() &&
               xcpCard()->shownStatus()->xcpStoringStatusList.size() == 4;
    })) << "the card re-resolves the device's slave blocks";
    EXPECT_TRUE(feature->xcpStatusRepository().functionBlockIds().count(slave) == 1);
    bool removed = false;
    ASSERT_TRUE(run([](connection::OpenDAQRepository& repository, QString device, QString block,
                       bool& removed) -> QCoro::Task<> {
        removed = co_await repository.removeFunctionBlock(device, block);
    }(connection->repository(), page->resolvedId(), slave, removed)));
    ASSERT_TRUE(removed);
    ASSERT_TRUE(waitUntil([&] {
        return xcpCard() && xcpCard()->shownStatus() &&
               xcpCard()->shownStatus()->xcpStoringStatusList.size() == 3;
    }));
    EXPECT_TRUE(waitUntil([&] {
        return feature->xcpStatusRepository().functionBlockIds().count(slave) == 0;
    })) << "the removed block is no longer polled";

    ASSERT_TRUE(run(connection->connectBloc().add(connection::DisconnectEvent{})));
    EXPECT_FALSE(feature->xcpStatusBloc().deviceId());
    EXPECT_TRUE(feature->xcpStatusRepository().functionBlockIds().empty());
    // Once a query still out has answered, a tick asks nothing.
    auto& xcp = feature->xcpStatusRepository();
    ASSERT_TRUE(waitUntil([&xcp] { return !xcp.isQueryPending(); }));
    xcp.tick();
    EXPECT_FALSE(xcp.isQueryPending());
    // No storing request is left out when the features go.
    monitor->cubit().stop();
    auto& storing = monitor->cubit().systemMonitorRowRepository();
    EXPECT_TRUE(waitUntil([&storing] { return !storing.hasRequestsOut(); }));
}

// As in the app at 1280 x 800: the operator has scrolled down to the function blocks and
// adds one with "+" and the picker in the pane. The tree change re-reads the device and
// draws the list again, and every drawing sends an XCP resolution that hides the XCP card
// until the next poll (the content is shorter meanwhile). Once the card is back, the list
// is where the operator left it.
TEST_F(StatusCardsRoadTest, TheListIsWhereTheOperatorLeftItOnceTheXcpCardIsBackAfterAnAdd)
{
    ConfigPage* page = nullptr;
    // The app's window less its top and bottom bars.
    ASSERT_NO_FATAL_FAILURE(showQuenbysPage(668, page));
    TopologyList* list = page->topologyList();
    auto xcpCard = [list] {
        return qobject_cast<storing_xcp::XcpCard*>(list->slotContent(TopologyList::kXcpSlot));
    };
    ASSERT_TRUE(waitUntil([&] { return xcpCard() && xcpCard()->hasContent(); }));
    page->setSection(TopologySection::functionBlocks);
    QApplication::processEvents();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100) << "the list is taller than its place";
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    const int kept = bar->value();

    auto* add = list->findChild<QPushButton*>("FunctionBlocksAdd");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    function_blocks::SelectFunctionBlockPage* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = page->findChild<function_blocks::SelectFunctionBlockPage*>();
        return picker && picker->shownTypeIds().contains(QStringLiteral("QNStatistics"));
    })) << "the picker in the pane offers the types";
    int drawnWithCalls = 0;
    QObject::connect(page, &ConfigPage::listDrawn, page,
                     [&drawnWithCalls](bool withCalls) { drawnWithCalls += withCalls ? 1 : 0; });
    picker->tapType(QStringLiteral("QNStatistics"));
    // The XCP card goes while the new block's device is resolved again, and the
    // shorter list cannot stay where it was meanwhile.
    bool xcpGone = false;
    int lowest = kept;
    ASSERT_TRUE(waitUntil([&] {
        xcpGone = xcpGone || !xcpCard() || !xcpCard()->hasContent();
        lowest = std::min(lowest, bar->value());
        return drawnWithCalls > 0 && xcpGone && xcpCard() && xcpCard()->hasContent() &&
               bar->maximum() >= kept;
    })) << "drawn again after the tree change, the XCP card gone and back: "
        << drawnWithCalls << " " << xcpGone;
    ASSERT_LT(lowest, kept) << "the list was shorter for a while";
    EXPECT_EQ(bar->value(), kept);
    // As it is now: the next drawing's resolution may hide the XCP card again any moment.
    testing_support::savePng(root->grab().toImage(), "config_list_kept_after_an_add_1280");
}

} // namespace
} // namespace config
