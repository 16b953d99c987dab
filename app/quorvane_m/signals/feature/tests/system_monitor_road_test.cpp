// The system-monitor row and its selection page, and the signals page, over
// the running app's layers, the real bridge and plug-in and the bench's
// QV-1001 with its system monitor and storing blocks.

#include "live_road.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/system_monitor/monitor_row.h"
#include "quorvane_m/system_monitor/system_monitor_selection_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using live_road::Road;
using live_road::waitFor;
using namespace system_monitor;

// Wraps each id in backslash-quote pairs, the form a quoted string takes inside another JSON
// string. The ids themselves are not escaped, so they must contain no quotes or backslashes.
QStringList quotedList(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << "\\\"" + id + "\\\"";
    return quoted;
}

// Follows one selection all the way: toggled on the page, shown by the row after going back,
// written to the preferences and read again by a second cubit.
TEST(SystemMonitorRoad, TheSelectionPageFillsTheRowAndTheStoredRow)
{
    Road road(true);
    ASSERT_TRUE(road.connected);
    auto& cubit = road.systemMonitor->cubit();
    const auto& selection = cubit.systemMonitorRowRepository();
    // The same serial number forms the end of the preferences key read further down.
    ASSERT_EQ(selection.deviceSerialNumber, QStringLiteral("QV-1001"));
    EXPECT_TRUE(selection.hasTimer());

    // The page as the live menu opens it: nothing selected.
    auto* home = new QWidget;
    auto* layout = new QVBoxLayout(home);
    auto* row = qobject_cast<MonitorRow*>(road.systemMonitor->createMonitorRow(home));
    ASSERT_NE(row, nullptr);
    layout->addWidget(row);
    layout->addStretch();
    ui_kit::NavigationStack stack(home);
    stack.resize(900, 700);
    road.systemMonitor->openSelectionPage(row, {}, {});
    // Depth 2 is the home widget with the page on top of it.
    ASSERT_TRUE(waitFor([&] { return stack.depth() == 2; }));
    auto* page = qobject_cast<SystemMonitorSelectionPage*>(stack.top());
    ASSERT_NE(page, nullptr);

    // The bench's system monitor publishes its CPU and memory signals.
    QStringList monitorIds;
    QString cpu, memoryUsed, memoryTotal;
    // Ids are matched by their endings. Signals with other endings still go into `monitorIds`,
    // since each published signal must have its own tile.
    for (const auto& signal : *road.catalogue().getSystemMonitorSignals()) {
        const QString id = QString::fromStdString(signal.id);
        monitorIds << id;
        if (id.endsWith("/CPU_AVE"))
            cpu = id;
        else if (id.endsWith("/MemUsed"))
            memoryUsed = id;
        else if (id.endsWith("/MemTotal"))
            memoryTotal = id;
    }
    ASSERT_FALSE(cpu.isEmpty()) << monitorIds.join(", ").toStdString();
    ASSERT_FALSE(memoryUsed.isEmpty());
    ASSERT_FALSE(memoryTotal.isEmpty());
    for (const QString& id : monitorIds)
        EXPECT_NE(page->findChild<QWidget*>("system_monitor_tile_" + id), nullptr)
            << id.toStdString();

    // ...and the device's storing blocks.
    ASSERT_TRUE(waitFor([&] {
        // The answer is absent until the reply arrives, and an empty status list keeps the wait
        // going. The first block is taken from it right after.
        return page->storingAnswer() &&
               !page->storingAnswer()->functionBlockStoringStatusList.isEmpty();
    }));
    const auto blocks = storingBlocksOf(*page->storingAnswer());
    const QString store = blocks.begin()->first;
    EXPECT_NE(page->findChild<QWidget*>("storing_tile_" + store), nullptr);

    // The order of the toggles matters: the row's values and the stored id list are both expected
    // as CPU first, then used memory.
    page->toggleSignal(cpu);
    page->toggleSignal(memoryUsed);
    page->toggleStoring(store);
    stack.back();
    ASSERT_TRUE(waitFor([&] { return stack.depth() == 1; }));

    // Placeholders at once, then values and storing states within two ticks.
    auto storageItems = row->findChildren<StorageRowItem*>();
    // Two signals and one storing block give three placeholders, all of them StorageRowItem at
    // first. Once data arrives, the two signals become MonitorRowItem and one StorageRowItem
    // remains.
    ASSERT_EQ(storageItems.size(), 3);
    for (const auto* item : storageItems)
        EXPECT_EQ(item->statusText(), "Unavailable");
    // The children are looked up afresh on each try, because the placeholders get replaced and the
    // pointers found above may no longer be valid. The size test must come before the access to
    // element 0.
    ASSERT_TRUE(waitFor(
        [&] {
            return row->findChildren<MonitorRowItem*>().size() == 2 &&
                   row->findChildren<StorageRowItem*>().size() == 1 &&
                   row->findChildren<StorageRowItem*>()[0]->statusText() != "Unavailable";
        },
        std::chrono::milliseconds(2500)));
    const auto values = row->findChildren<MonitorRowItem*>();
    EXPECT_TRUE(values[0]->valueText().endsWith("%")) << values[0]->valueText().toStdString();
    EXPECT_FALSE(values[1]->valueText().isEmpty());
    EXPECT_TRUE(row->showsBottomLine());

    // The stored row: JSON text inside JSON, and a new cubit reads it back.
    ASSERT_TRUE(waitFor([&] {
        return road.app->preferences().getString("system_monitor_row_QV-1001").has_value();
    }));
    const QString stored = *road.app->preferences().getString("system_monitor_row_QV-1001");
    // Compared as exact text, so key order and spacing count. The lists are strings, not arrays:
    // ids c and m would be stored as "signalIds":"[\"c\",\"m\"]".
    EXPECT_EQ(stored, R"({"deviceSerialNumber":"QV-1001","signalIds":"[)" +
                          quotedList({cpu, memoryUsed}).join(",") + R"(]","storingIds":"[)" +
                          quotedList({store}).join(",") + R"(]"})");
    // A separate cubit over the same storage shows that the selection comes from the preferences
    // and not from the live cubit's memory.
    SystemMonitorRowCubit reader(road.connection->repository(), road.connection->devices(),
                                 road.app->localStorageRepository(), road.catalogue());
    reader.loadFromStorage("QV-1001");
    const auto& read = reader.systemMonitorRowRepository();
    EXPECT_EQ(std::vector<QString>(read.signalIds.begin(), read.signalIds.end()),
              std::vector<QString>({cpu, memoryUsed}));
    EXPECT_EQ(std::vector<QString>(read.storingIds.begin(), read.storingIds.end()),
              std::vector<QString>({store}));
    reader.close();
}

// The expected lists are taken from the catalogue in its own order, so the page must keep that
// order as well as the right signals.
TEST(SystemMonitorRoad, TheSignalsPageListsTheDevSignalsAndTheNavigationGroup)
{
    Road road;
    ASSERT_TRUE(road.connected);
    std::vector<std::string> devIds;
    std::vector<std::string> navigationIds;
    for (const auto& signal : road.catalogue().signalList()) {
        if (signal.id.starts_with("Dev/"))
            devIds.push_back(signal.id);
        if (signal.id.starts_with("Dev/") && signal.id.find("/Navigation0/") != std::string::npos)
            navigationIds.push_back(signal.id);
    }
    ASSERT_FALSE(devIds.empty());
    ASSERT_FALSE(navigationIds.empty());
    ASSERT_FALSE(road.signalEndingWith("/AI1/Sig/AI1").empty());

    ui_kit::NavigationStack stack(new QWidget);
    stack.resize(900, 700);
    auto ids = [](const auto& signalList) {
        std::vector<std::string> listed;
        for (const auto& signal : signalList)
            listed.push_back(signal.id);
        return listed;
    };

    // The outer optional tells whether the page has answered yet; the inner one is the page's own
    // result.
    std::optional<std::optional<QList<common::SignalInfo>>> answer;
    auto open = [&](signals_page::SignalsPageOptions options) -> signals_page::SignalsPage* {
        // Cleared so that the answer of an earlier page cannot end the wait for this one.
        answer.reset();
        // Opening completes only with the page's answer, so it runs detached while the test works
        // on the page. The coroutine takes everything as parameters, since captures would die with
        // the temporary lambda at the end of this statement while parameters live in the coroutine
        // frame.
        common::runDetached(
            [](ui_kit::NavigationStack& stack, signals_feature::SignalsBloc& bloc,
               signals_page::SignalsPageOptions options,
               std::optional<std::optional<QList<common::SignalInfo>>>& answer) -> QCoro::Task<> {
                auto opened = signals_page::SignalsPage::open(stack, bloc, std::move(options));
                answer = co_await std::move(opened);
            }(stack, road.bloc(), std::move(options), answer),
            [](const std::exception_ptr&) {});
        // Gives null on a timeout and leaves the assertion to the caller, as ASSERT macros cannot
        // be used in a function that returns a value.
        if (!waitFor([&] { return stack.depth() == 2; }))
            return nullptr;
        auto* page = qobject_cast<signals_page::SignalsPage*>(stack.top());
        // The list and the groups are read only after loading has ended; a top widget of another
        // type skips the wait and comes back as null.
        if (page && !waitFor([&] { return !page->isLoading(); }))
            return nullptr;
        return page;
    };

    auto* page = open({});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ids(page->displayed()), devIds);
    // Leaving by back still yields an answer: a list that is present but empty.
    stack.back();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->isEmpty());

    signals_page::SignalsPageOptions gps;
    gps.gpsOnly = true;
    page = open(gps);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->gpsGroups().contains("Navigation0"));
    // Tapping the group is itself the answer: without any step back, the page returns all the
    // group's signals in catalogue order.
    page->tapGroup("Navigation0");
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(ids(**answer), navigationIds);
}

} // namespace
