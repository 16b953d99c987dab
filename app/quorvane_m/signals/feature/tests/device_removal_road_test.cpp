// The device list's removal action over the running app's layers: a stored
// device that is offline goes, after a question, with what the grid and the
// system-monitor row keep for it.

#include "live_road.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/component_grid/component_grid_feature.h"
#include "quorvane_m/component_grid/data_grid.h"
#include "quorvane_m/connection/connect_page.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/question_card.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using live_road::Road;
using live_road::waitFor;

// The question card on screen; a closed one may wait for its deletion.
QWidget* shownQuestion(QWidget& window)
{
    for (QWidget* card : window.findChildren<QWidget*>(ui_kit::kQuestionCardName)) {
        if (card->isVisible())
            return card;
    }
    return nullptr;
}

QWidget* rowOf(connection::ConnectPage& page, const QString& serial)
{
    for (QWidget* row : page.deviceRows()) {
        if (row->property("serialNumber").toString() == serial)
            return row;
    }
    return nullptr;
}

TEST(DeviceRemovalRoad, AStoredOfflineDeviceGoesAfterTheQuestionWithItsGridsAndMonitorRow)
{
    Road road(true);
    ASSERT_TRUE(road.connected);
    const auto grid = component_grid::ComponentGridFeature::install(
        *road.app, *road.connection, road.signalsLayer->pollMerger());
    auto& storage = road.app->localStorageRepository();
    connection::OpenDAQDevice retired;
    retired.id = QStringLiteral("/quorvanem/QV-7777");
    retired.deviceName = QStringLiteral("Retired Q8");
    retired.deviceModel = QStringLiteral("Quenby");
    retired.deviceSerialNumber = QStringLiteral("QV-7777");
    retired.deviceConnectionString = QStringLiteral("daq.nd://127.0.0.1:7777");
    ASSERT_TRUE(connection::writeMossbrineDevice(storage, retired));
    using component_grid::ComponentTag;
    using component_grid::DataGrid;
    const QString retiredGrid = DataGrid::getKey(*retired.id, "QV-7777", ComponentTag::ai);
    const QString keptGrid = DataGrid::getKey("/quorvanem/QV-1001", "QV-1001", ComponentTag::ai);
    storage.preferences().setString(retiredGrid, "{}");
    storage.preferences().setString(keptGrid, "{}");
    storage.writeSystemMonitorRow({"QV-7777", {"/quorvanem/QV-7777/IO/AI0/Sig/AI0"}, {}});
    road.connection->discovery().refreshStored();

    QWidget window;
    window.resize(900, 800);
    auto* page =
        qobject_cast<connection::ConnectPage*>(road.connection->createConnectPage(&window));
    ASSERT_NE(page, nullptr);
    page->resize(900, 800);
    window.show();
    ASSERT_TRUE(waitFor([&] {
        return road.connection->discoveryBloc().holds<connection::DiscoverySuccessState>() &&
               rowOf(*page, "QV-7777") != nullptr;
    }));
    EXPECT_EQ(rowOf(*page, "QV-1001")->findChild<QPushButton*>("RemoveButton"), nullptr)
        << "an online device stays";
    auto* remove = rowOf(*page, "QV-7777")->findChild<QPushButton*>("RemoveButton");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(rowOf(*page, "QV-7777")->findChild<QPushButton*>("ConnectButton")->isEnabled());

    // Cancelled: everything stays.
    remove->click();
    QWidget* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = shownQuestion(window)) != nullptr; }));
    testing_support::grabWidgetToPng(window, "connect_page_remove_question");
    question->findChild<QPushButton*>("Cancel")->click();
    ASSERT_TRUE(waitFor([&] { return shownQuestion(window) == nullptr; }));
    EXPECT_TRUE(connection::readMossbrineDeviceBySerialNumber(storage, "QV-7777"));
    EXPECT_TRUE(storage.preferences().contains(retiredGrid));

    // Confirmed: the record, its grid layouts and its monitor row go; others stay.
    rowOf(*page, "QV-7777")->findChild<QPushButton*>("RemoveButton")->click();
    ASSERT_TRUE(waitFor([&] { return (question = shownQuestion(window)) != nullptr; }));
    question->findChild<QPushButton*>("Remove")->click();
    ASSERT_TRUE(waitFor([&] { return rowOf(*page, "QV-7777") == nullptr; }));
    EXPECT_FALSE(connection::readMossbrineDeviceBySerialNumber(storage, "QV-7777"));
    EXPECT_FALSE(storage.preferences().contains(retiredGrid));
    EXPECT_FALSE(storage.preferences().contains("system_monitor_row_QV-7777"));
    EXPECT_TRUE(storage.preferences().contains(keptGrid));
    EXPECT_TRUE(connection::readMossbrineDeviceBySerialNumber(storage, "QV-1001"));
    auto* notices = ui_kit::NoticeHost::of(page);
    EXPECT_EQ(notices->text(), "Retired Q8 (QV-7777) was removed from the device list");
    EXPECT_EQ(notices->color(), ui_kit::NoticeColor::green);
    testing_support::grabWidgetToPng(window, "connect_page_after_removal");
    EXPECT_TRUE(waitFor([&] { return !road.connection->discoveryBloc().isRunning(); }));
}

} // namespace
