/*
 * These tests run bulk edits over a three-row grid and judge them by what they leave behind: the
 * ordered request log, the progress counters, the notices and the reload count. A test selects
 * rows, starts an edit, lets the manual clock run on and then compares those records. The host,
 * device calls and clock are shared by all edits within a test, so a second edit starts from the
 * first one's selection and log.
 */
#include "grid_fixtures.h"
#include "grid_world.h"

#include <gtest/gtest.h>
#include <quorvane_m/component_grid/grid_bulk_edits.h>
#include <quorvane_m/component_grid/grid_cells.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>

namespace component_grid {
namespace {

using namespace component_grid::testing;
using namespace std::chrono_literals;

// Begin and end lines carry this full id, while writes use ids without the "/quorvanem/" root,
// such as "Dev/IO/AI0".
const QString kBulkDevice = "/quorvanem/Dev";

class FakeHost final : public GridEditHost
{
public:
    GridEditState& editState() override { return state; }
    bool isGridShown() const override { return shown; }
    void rebuildTable() override
    {
        // Takes a snapshot of the progress at every rebuild, so a test can check the whole
        // sequence and not just the final state.
        counters.append(QStringLiteral("%1/%2").arg(state.bulkDone).arg(state.bulkTotal));
    }
    void reloadGrid() override { ++reloads; }
    void showErrorNotice(const QString& text) override { notices.append(text); }

    GridEditState state;
    bool shown = true;
    int reloads = 0;
    QStringList counters;
    QStringList notices;
};

class GridBulkEditsTest : public ::testing::Test, protected GridWorld
{
protected:
    GridBulkEditsTest() : GridWorld(kBulkDevice)
    {
        auto& grid = host.state.dataGrid;
        grid = DataGrid(ComponentTag::ai, "/", "S", false, {}, {}, {}, {});
        auto readOnly = aiChannel(kBulkDevice, "AI1");
        // Index 2 is Invert and index 1 is Color, by the order in aiChannel. ModuleName at index 0
        // stays writable, so AI1 is skipped for some edits only.
        readOnly.properties[2].readOnly = true;
        readOnly.properties[1].readOnly = true;
        grid.addData({aiChannel(kBulkDevice, "AI0"), readOnly, aiChannel(kBulkDevice, "AI2")});
    }

    QString key(int row) const { return rowKey(host.state.dataGrid.rows[std::size_t(row)]); }
    // Adds to the selection without clearing it. The order of the arguments matters where an edit
    // follows selection order.
    void select(std::initializer_list<int> rows)
    {
        for (const int row : rows)
            host.state.selectedRowIds.insert(key(row));
    }
    // The edit has already started when it gets here; the clock only releases held answers. A
    // failed assertion leaves this helper, not the calling test.
    void run(QCoro::Task<> task)
    {
        clock.advance(10s);
        ASSERT_TRUE(task.isReady());
    }
    QStringList writes() const
    {
        QStringList lines = calls.calls;
        return lines;
    }

    FakeHost host;
    GridBulkEdits edits{host, calls, devices};
};

// AI1 is the edited row, so only AI2 and AI0 are written, in the order selected. The counters
// still run up to 3, the size of the selection, and end at "0/0". The path "/Amplifier/Range"
// finds the component inside the Frontend folder.
TEST_F(GridBulkEditsTest, APropertyGoesToTheOtherSelectedRowsInSelectionOrderThenReloads)
{
    calls.writeDelay = 10ms;
    select({2, 1, 0});
    run(edits.applyPropertyToSelectedRows("/Amplifier/Range", key(1), "2"));
    EXPECT_EQ(writes(),
              QStringList({"begin " + kBulkDevice, "set Dev/IO/AI2/Frontend/Amplifier Range=2",
                           "set Dev/IO/AI0/Frontend/Amplifier Range=2", "end " + kBulkDevice}));
    EXPECT_EQ(host.counters, QStringList({"1/3", "2/3", "3/3", "0/0"}));
    EXPECT_EQ(host.reloads, 1);
}

TEST_F(GridBulkEditsTest, RejectionsAreCountedUnlessTheValueIsTheDefault)
{
    // AI0's failure has its last flag set and is not counted, while AI2's is. With the edited AI1
    // left out, that makes 1 of 2.
    calls.writeAnswers["Dev/IO/AI0"] = connection::PropertyWriteFailed{"same", false, true};
    calls.writeAnswers["Dev/IO/AI2"] = connection::PropertyWriteFailed{"Device rejected the value"};
    select({0, 1, 2});
    run(edits.applyPropertyToSelectedRows("ModuleName", key(1), "\"M\""));
    EXPECT_EQ(host.notices, QStringList({"Device rejected the value on 1 of 2 channels"}));
    EXPECT_EQ(host.reloads, 1);
}

TEST_F(GridBulkEditsTest, ReadOnlyRowsAndAnOnlyEditedRowAreSkipped)
{
    select({0, 1});
    run(edits.applyPropertyToSelectedRows("Invert", key(0), "true"));
    EXPECT_EQ(calls.calls.filter("set ").size(), 0);
    EXPECT_EQ(host.counters, QStringList());
    EXPECT_EQ(host.reloads, 1);

    // The bool edit takes no edited row, so AI0 is written this time; AI1 is still skipped as
    // read-only.
    run(edits.applyBoolPropertyToSelectedRows("Invert", true));
    EXPECT_EQ(calls.calls.filter("set "), QStringList({"set Dev/IO/AI0 Invert=true"}));
}

TEST_F(GridBulkEditsTest, AutoIncrementNumbersTheRowsInTableOrder)
{
    // Selected as 2 then 0, yet AI0 gets number 1. Property values are sent as quoted text,
    // attribute values plain.
    select({2, 0});
    run(edits.applyStringPropertyToSelectedRows("ModuleName", "Amp", true));
    EXPECT_EQ(calls.calls.filter("set "), QStringList({"set Dev/IO/AI0 ModuleName=\"Amp 1\"",
                                                       "set Dev/IO/AI2 ModuleName=\"Amp 2\""}));
    calls.calls.clear();
    run(edits.applyStringAttributeToSelectedRows("Name", "name", "Ch", true));
    EXPECT_EQ(calls.calls.filter("attr "),
              QStringList({"attr Dev/IO/AI0 name=Ch 1", "attr Dev/IO/AI2 name=Ch 2"}));
}

TEST_F(GridBulkEditsTest, ColoursSkipTheEditedRowAndCanBeDistinct)
{
    select({0, 1, 2});
    run(edits.applyColorToSelectedRows("Color", key(0), QColor(255, 0, 0), false));
    EXPECT_EQ(calls.calls.filter("set "), QStringList({"set Dev/IO/AI2 Color=\"#FF0000\""}));
    calls.calls.clear();
    // The copy has the same key as AI2, so the selection covers both and two writes follow. Red
    // has hue 0; one step of 120 gives green.
    host.state.dataGrid.rows.push_back(host.state.dataGrid.rows[2]);
    run(edits.applyColorToSelectedRows("Color", key(0), QColor(255, 0, 0), true));
    const auto sets = calls.calls.filter("set ");
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0], "set Dev/IO/AI2 Color=\"#00FF00\"") << "one step of 120 degrees";
}

TEST_F(GridBulkEditsTest, TheActiveSwitchMarksItsRowsPendingUntilEachIsAnswered)
{
    calls.writeDelay = 10ms;
    select({0, 2});
    auto task = edits.applyActiveToSelectedRows("Active", "active", false, [] { return true; });
    // The write delay keeps the first answer held here. Without it the edit would finish at once
    // and the pending ids would be gone before this check.
    EXPECT_EQ(host.state.pendingNodeIds.size(), 2);
    run(std::move(task));
    EXPECT_EQ(calls.calls.filter("attr "),
              QStringList({"attr Dev/IO/AI0 active=False", "attr Dev/IO/AI2 active=False"}));
    EXPECT_TRUE(host.state.pendingNodeIds.isEmpty());
}

TEST_F(GridBulkEditsTest, AFailingBeginUpdateStillResetsTheCountersAndPendingIds)
{
    calls.failBegin = true;
    select({0, 2});
    auto task = edits.applyActiveToSelectedRows("Active", "active", true, [] { return true; });
    // A task that ended with an exception is ready too, so the checks below look at the state left
    // behind.
    run(std::move(task));
    EXPECT_EQ(host.state.bulkTotal, 0);
    EXPECT_EQ(host.state.bulkDone, 0);
    EXPECT_TRUE(host.state.pendingNodeIds.isEmpty());
    EXPECT_EQ(calls.calls.filter("attr ").size(), 0);

    auto property = edits.applyPropertyToSelectedRows("Invert", key(0), "true");
    run(std::move(property));
    EXPECT_EQ(host.state.bulkTotal, 0);
}

TEST_F(GridBulkEditsTest, WithoutADeviceTheBatchIsTheRoot)
{
    devices.clearDevice();
    EXPECT_EQ(edits.batchComponent(), "/");
}

} // namespace
} // namespace component_grid
