/*
 * Drives a ComponentGrid widget through its public methods and its Qt children, then checks the
 * model text, the recorded calls and the stored layout. The fixture fills scripted channels first,
 * makeGrid builds and shows a grid over them, and each test then taps cells, switches tables or
 * opens dialogs. Time comes from a hand-driven clock, so a test has to advance it and drain the Qt
 * events before delayed work can be seen. The column choice behind the column dialog is also
 * checked by itself, without a widget.
 */
#include "fake_grid_editors.h"
#include "grid_fixtures.h"
#include "grid_world.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <quorvane/platform/preferences_store.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component_grid/component_grid.h>
#include <quorvane_m/component_grid/data_grid_storage.h>
#include <quorvane_m/component_grid/grid_cells.h>
#include <quorvane_m/component_grid/grid_dialogs.h>
#include <quorvane_m/component_grid/grid_table_model.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvane_m/shell/local_storage_repository.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_grid {
namespace {

using namespace component_grid::testing;
using namespace std::chrono_literals;

const QString kGridDevice = "/quorvanem/Dev";

class ComponentGridTest : public ::testing::Test, protected GridWorld
{
protected:
    // The grabs show the app's own look.
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    // Fills the scripted calls with four tables: 24 analog channels, one CAN channel, one counter
    // channel and two digital outputs. Each analog signal is known by two ids: channelSignals
    // holds the full path, such as "/quorvanem/Dev/IO/AI0/Sig/AI0", while the catalogue holds it
    // without the leading "/quorvanem/". Fetches and assignments in the tests use the short form.
    ComponentGridTest()
    {
        // This order differs from the one the grid shows, where DO comes before CNT, so the tag
        // test also proves that the grid orders its buttons itself.
        calls.tags = {"AI", "CAN", "CNT", "DO"};
        std::vector<bridge::TreeNode> analog;
        for (int i = 0; i < 24; ++i) {
            const QString id = QStringLiteral("AI%1").arg(i);
            analog.push_back(aiChannel(kGridDevice, id));
            calls.channelSignals[kGridDevice + "/IO/" + id] = {kGridDevice + "/IO/" + id + "/Sig/" +
                                                               id};
            common::SignalInfo signal;
            signal.id = ("Dev/IO/" + id + "/Sig/" + id).toStdString();
            signal.name = id.toStdString();
            // The range of -10 to 10 is what gives the shown values seven decimals.
            signal.min = -10.0;
            signal.max = 10.0;
            catalogue.push_back(signal);
        }
        // Has to be set before the assignment below, which copies the list into the calls.
        analog[3].outputSignals[0].active = false;
        calls.channels["AI"] = analog;
        auto can = outputChannel(kGridDevice, "CAN0");
        can.properties = {
            property("Protocol", "CAN FD", "string"), property("ClockFrequency", "80", "int"),
            property("OperationMode", "Normal", "string"), property("ArbBitrate", "500000", "int")};
        calls.channels["CAN"] = {can};
        calls.channels["CNT"] = {cntChannel(kGridDevice)};
        // DO0 has no input and DO1 is already fed by AI0. The input port test needs both: a tap on
        // row 0 connects, a tap on row 1 asks for removal.
        calls.channels["DO"] = {
            outputChannel(kGridDevice, "DO0"),
            outputChannel(kGridDevice, "DO1",
                          {node(kGridDevice + "/IO/AI0/Sig/AI0", "AI0", "ISignal")})};
    }

    // Builds a grid over the fixture's fakes and returns it laid out and on screen. The grid has
    // to be shown and the events drained before updateValueVisibility, because which cells are
    // visible depends on the finished layout. The catalogue is handed over as a function that
    // returns a reference into the fixture, so the grid must not outlive the test.
    std::unique_ptr<ComponentGrid> makeGrid(bool disconnected = false, bool viewOnly = false)
    {
        auto grid = std::make_unique<ComponentGrid>(
            ComponentGridDeps{
                calls, storage, devices,
                [this]() -> const std::vector<common::SignalInfo>& { return catalogue; }, editors,
                clock},
            QString(), disconnected, viewOnly);
        // The height matters: it has to show more than 5 but fewer than 24 analog rows for the
        // visibility check to mean something.
        grid->resize(1280, 720);
        grid->show();
        drainEvents();
        grid->updateValueVisibility();
        return grid;
    }

    // Several passes, so that work queued while an event is handled also gets its turn. This does
    // not move the fake clock.
    void drainEvents()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Finds a shown column by its name. The search starts at 1 because column 0 is not one of the
    // layout's columns: it remains even when no header is visible. A hidden or unknown column
    // gives an invalid index.
    QModelIndex cellOf(ComponentGrid& grid, int row, const QString& column)
    {
        for (int c = 1; c < grid.model().columnCount(); ++c)
            if (grid.model().columnName(c) == column)
                return grid.model().index(row, c);
        return {};
    }

    // Taps a cell and expects the whole edit to finish within one fake second. It does not suit a
    // tap that waits for a dialog, since the task would still be pending here; such tests call
    // tapCell themselves. A failed ASSERT leaves only this helper, and the calling test runs on.
    void tap(ComponentGrid& grid, int row, const QString& column)
    {
        const auto index = cellOf(grid, row, column);
        ASSERT_TRUE(index.isValid()) << column.toStdString();
        auto task = grid.tapCell(row, index.column());
        clock.advance(1s);
        drainEvents();
        ASSERT_TRUE(task.isReady());
    }

    // The texts of the tag buttons shown, the filled one marked with "*".
    QStringList shownTags(ComponentGrid& grid)
    {
        // The order is that of the widget tree, not of the screen positions. isVisibleTo asks
        // whether a button would show together with the grid, so hidden tag buttons drop out.
        QStringList shown;
        for (auto* button : grid.findChildren<QPushButton*>())
            if (button->objectName().startsWith("segment_") && button->isVisibleTo(&grid))
                shown.append(button->text() + (button->isChecked() ? "*" : ""));
        return shown;
    }

    QString text(ComponentGrid& grid, int row, const QString& column)
    {
        return grid.model().data(cellOf(grid, row, column), Qt::DisplayRole).toString();
    }

    // Stands in for the editor pages: it records each request in calls and replies with the
    // answers a test has set beforehand.
    FakeGridEditors editors;
    // Read by the grid through the function given in makeGrid, so it lives as long as the fixture.
    std::vector<common::SignalInfo> catalogue;
};

// Follows a value from the visible cell to its text: the cell's signal is tracked, a fetch goes
// out once the clock moves, the published samples arrive, and the text changes after a further
// advance. Afterwards the grid is shrunk and scrolled to see signals being dropped.
TEST_F(ComponentGridTest, TheAnalogTableShowsTheNewestValueOfEachVisibleCell)
{
    auto grid = makeGrid();
    ASSERT_EQ(grid->model().columnCount(), 9);
    EXPECT_EQ(grid->pinnedColumns(), 3);
    EXPECT_EQ(grid->model().headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(),
              "AMPLIFIER/RANGE");
    const auto tracked = grid->valueBloc().trackedSignals().size();
    EXPECT_GT(tracked, 5u);
    EXPECT_LT(tracked, 24u) << "only fully visible cells are fetched";
    clock.advance(100ms);
    // The fetch must be out before a result is published, otherwise there is no request to answer.
    ASSERT_FALSE(calls.fetches.isEmpty());
    // AI0 receives two samples, and the later one, 2.5, is the one shown. AI2 receives none and
    // keeps the "-".
    calls.publish(
        fetchResult({{"Dev/IO/AI0/Sig/AI0", {1.0, 2.5}}, {"Dev/IO/AI1/Sig/AI1", {-3.25}}}));
    clock.advance(200ms);
    EXPECT_EQ(text(*grid, 0, "Value"), "2.5000000");
    EXPECT_EQ(text(*grid, 1, "Value"), "-3.2500000");
    EXPECT_EQ(text(*grid, 2, "Value"), "-");
    // The text is the entry, a blank and the unit; with no unit the blank stays at the end.
    EXPECT_EQ(text(*grid, 0, "/Amplifier/Range"), "1 V ");
    // The key joins the device id "/", the serial number "SN1" and the tag name, so merely opening
    // the table has stored its layout.
    EXPECT_TRUE(store.contains("data_grid_/_SN1_AiComponentTag"));
    EXPECT_EQ(editors.calls.first(), "watch ");
    testing_support::grabWidgetToPng(*grid, "component_grid_ai_values");

    grid->resize(900, 600);
    // The scroll bars get their new maximum only with the new layout, so the events are drained
    // before the maxima are read.
    drainEvents();
    grid->table().horizontalScrollBar()->setValue(grid->table().horizontalScrollBar()->maximum());
    grid->table().verticalScrollBar()->setValue(grid->table().verticalScrollBar()->maximum() / 2);
    drainEvents();
    EXPECT_FALSE(grid->valueBloc().trackedSignals().contains("Dev/IO/AI0/Sig/AI0"))
        << "a cell scrolled away drops its signal";
    testing_support::grabWidgetToPng(*grid, "component_grid_ai_scrolled");
}

TEST_F(ComponentGridTest, TagSwitchesRestartTheValuesAndShowTheOtherTables)
{
    auto grid = makeGrid();
    EXPECT_EQ(shownTags(*grid), QStringList({"AI*", "CAN", "DO", "CNT"}));
    grid->chooseTag(ComponentTag::cnt);
    drainEvents();
    // One row for the counter channel and one for each of its two signals.
    EXPECT_EQ(grid->editState().dataGrid.rows.size(), 3u);
    EXPECT_EQ(shownTags(*grid), QStringList({"AI", "CAN", "DO", "CNT*"}))
        << "every switch asks for the tags again";
    // The channel's own row has no value cell, so three rows give two tracked signals.
    EXPECT_EQ(grid->valueBloc().trackedSignals().size(), 2u)
        << "the signal rows subscribe their own ids";
    testing_support::grabWidgetToPng(*grid, "component_grid_cnt");
    grid->chooseTag(ComponentTag::can);
    drainEvents();
    EXPECT_EQ(text(*grid, 0, "Protocol"), "CAN FD");
    EXPECT_EQ(shownTags(*grid), QStringList({"AI", "CAN*", "DO", "CNT"}));
    testing_support::grabWidgetToPng(*grid, "component_grid_can");
}

TEST_F(ComponentGridTest, InputPortsConnectTheChosenSignalsCatalogueId)
{
    auto grid = makeGrid();
    grid->chooseTag(ComponentTag::digitalOut);
    drainEvents();
    // No signal answer is set yet, which stands for a user who leaves the page without choosing.
    tap(*grid, 0, "InputSignal");
    EXPECT_TRUE(calls.calls.filter("assign").isEmpty()) << "leaving the page sends nothing";
    common::SignalInfo chosen;
    chosen.id = "Dev/IO/AI0/Sig/AI0";
    editors.signalAnswer = std::vector<common::SignalInfo>{chosen};
    tap(*grid, 0, "InputSignal");
    // The list holds exactly one entry, so the first tap has added nothing. The chosen id is
    // passed on in its catalogue form, without the "/quorvanem/" that the port's own id carries.
    EXPECT_EQ(calls.calls.filter("assign"),
              QStringList({"assign 0 /quorvanem/Dev/IO/DO0 Dev/IO/AI0/Sig/AI0"}));
    EXPECT_EQ(text(*grid, 1, "InputSignal"), "AI0");

    // A connected port asks first; "OK" disconnects it.
    const auto index = cellOf(*grid, 1, "InputSignal");
    // Called directly instead of through tap, because the task stays pending until the dialog
    // below is answered.
    auto removal = grid->tapCell(1, index.column());
    drainEvents();
    auto* dialog = grid->findChild<QDialog*>("remove_input_port_dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    drainEvents();
    ASSERT_TRUE(removal.isReady());
    EXPECT_EQ(calls.calls.filter("remove"), QStringList({"remove 0 /quorvanem/Dev/IO/DO1"}));
}

TEST_F(ComponentGridTest, EditsOfOneRowAndOfTheSelection)
{
    auto grid = makeGrid();
    editors.intAnswer = 2;
    // Building the grid has already loaded the channels, so the edit is measured against this
    // count and not against zero.
    const auto loads = calls.calls.filter("channels AI").size();
    tap(*grid, 0, "/Amplifier/Range");
    EXPECT_EQ(calls.calls.filter("channels AI").size(), loads + 1) << "an int edit reloads";

    // The colour column is hidden by default. It is shown by storing a changed copy of the layout
    // and choosing the same tag again, which reads the layout back from the storage.
    auto layout = grid->repository().dataGrid;
    layout.visibleHeaders.insert("Color");
    writeDataGrid(storage, layout);
    grid->chooseTag(ComponentTag::ai);
    drainEvents();
    // Rows 0 and 2 are selected and row 0 is tapped, so the edit has to reach AI2 as well and
    // leave AI1 alone.
    grid->editState().selectedRowIds.insert(rowKey(grid->editState().dataGrid.rows[0]));
    grid->editState().selectedRowIds.insert(rowKey(grid->editState().dataGrid.rows[2]));
    // Empties the log so that the counts below cover the colour edit only.
    calls.calls.clear();
    editors.pickedColor = QColor(255, 128, 0);
    // With this answer both rows receive the picked colour itself, 255, 128, 0 written as
    // "#FF8000", and not a spread of different colours.
    editors.colorAnswer = false;
    tap(*grid, 0, "Color");
    EXPECT_EQ(calls.calls.filter("Color"), QStringList({"set Dev/IO/AI0 Color=\"#FF8000\"",
                                                        "set Dev/IO/AI2 Color=\"#FF8000\""}));
    // Both writes go out under a single begin, not one for each row.
    EXPECT_EQ(calls.calls.filter("begin").size(), 1);

    // The first toggle brings the selection to all 24 rows; the second finds it full and empties
    // it.
    grid->toggleSelectAll();
    EXPECT_EQ(grid->editState().selectedRowIds.size(), 24u);
    grid->toggleSelectAll();
    EXPECT_TRUE(grid->editState().selectedRowIds.empty());
}

// Covers two separate states. A locked device dims the name and keeps its editor shut, while the
// value cell stays undimmed. A disconnected grid refuses property edits but still opens the editor
// of an attribute such as the name.
TEST_F(ComponentGridTest, LockedCellsDimAndDisconnectedPropertiesStayClosed)
{
    // Set before the grid is built, so that it starts out locked.
    devices.setDevicesLocked({{kGridDevice, true}});
    auto grid = makeGrid();
    EXPECT_TRUE(grid->isLocked());
    EXPECT_TRUE(grid->model().data(cellOf(*grid, 0, "Name"), DimmedRole).toBool());
    EXPECT_FALSE(grid->model().data(cellOf(*grid, 0, "Value"), DimmedRole).toBool());
    tap(*grid, 0, "Name");
    EXPECT_TRUE(editors.calls.filter("attribute").isEmpty());
    testing_support::grabWidgetToPng(*grid, "component_grid_locked");

    devices.setDevicesLocked({});
    grid->setDisconnected(true);
    tap(*grid, 0, "/Amplifier/Range");
    EXPECT_TRUE(editors.calls.filter("int").isEmpty());
    tap(*grid, 0, "Name");
    // The editor log is not cleared in between, so a count of one also confirms that the tap on
    // the locked cell opened nothing.
    EXPECT_EQ(editors.calls.filter("attribute").size(), 1);
    testing_support::grabWidgetToPng(*grid, "component_grid_disconnected");
}

TEST_F(ComponentGridTest, ALoadWithoutColumnsIsWhatTheNextRebuildShows)
{
    auto grid = makeGrid();
    ASSERT_GT(grid->model().columnCount(), 3);
    // A copy: the grid on screen keeps its columns until the load below reads the stored layout.
    DataGrid stored = grid->repository().dataGrid;
    stored.visibleHeaders.clear();
    ASSERT_TRUE(writeDataGrid(storage, stored));
    // Going from 24 to 12 channels makes the new load recognisable by its row count.
    calls.channels["AI"].resize(12);
    grid->deviceComponentsLoaded();
    drainEvents();
    // A selection change repaints without a rebuild: the table must already be the new grid's.
    grid->toggleSelectAll();
    drainEvents();
    EXPECT_EQ(grid->model().rowCount(), 12);
    // What remains is column 0, which does not depend on the layout.
    EXPECT_EQ(grid->model().columnCount(), 1);
}

TEST_F(ComponentGridTest, TheBulkOverlayAndTheColumnDialog)
{
    auto grid = makeGrid();
    // Sets the progress straight in the edit state. That alone repaints nothing, so
    // setDisconnected is called with the value it already has, just to make the grid refresh.
    grid->editState().bulkTotal = 3;
    grid->editState().bulkDone = 1;
    grid->setDisconnected(false);
    auto* overlay = grid->findChild<QWidget*>("bulk_overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // Mouse events pass through the overlay to the table beneath it.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    testing_support::grabWidgetToPng(*grid, "component_grid_bulk_overlay");
    // The total alone decides: bulkDone is still 1, yet the overlay goes away.
    grid->editState().bulkTotal = 0;
    grid->setDisconnected(false);
    EXPECT_FALSE(overlay->isVisible());

    grid->openColumnDialog();
    drainEvents();
    auto* dialog = grid->findChild<ColumnDialog*>();
    ASSERT_NE(dialog, nullptr);
    testing_support::grabWidgetToPng(*dialog, "component_grid_column_dialog");
    // Changes only the dialog's own choice; the grid takes it over when "Apply" is clicked.
    dialog->choice().hide("Value");
    for (auto* button : dialog->findChildren<QPushButton*>())
        if (button->text() == "Apply")
            button->click();
    drainEvents();
    EXPECT_FALSE(grid->repository().dataGrid.visibleHeaders.contains("Value"));
    // One less than the nine columns the analog table starts with.
    EXPECT_EQ(grid->model().columnCount(), 8);
    // Gives a delayed save time to reach the store before the layout is read back from it.
    clock.advance(300ms);
    const auto stored = DataGrid::fromJson(common::parseJson(
        store.getString("data_grid_/_SN1_AiComponentTag").value_or(QString()).toStdString()));
    EXPECT_FALSE(stored.visibleHeaders.contains("Value")) << "the layout was saved";
}

// Left to right, as the operator reads the row.
std::vector<QString> namesLeftToRight(QWidget* row)
{
    // Only direct children are taken, so their x positions share one parent and can be compared.
    // The row has to be laid out already, or the positions say nothing.
    std::vector<QWidget*> children;
    for (auto* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children.push_back(child);
    std::sort(children.begin(), children.end(),
              [](QWidget* a, QWidget* b) { return a->geometry().x() < b->geometry().x(); });
    std::vector<QString> names;
    for (auto* child : children)
        names.push_back(child->objectName());
    return names;
}

TEST_F(ComponentGridTest, TheColumnDialogReadsAsItsLayoutSays)
{
    auto grid = makeGrid();
    grid->openColumnDialog();
    drainEvents();
    auto* dialog = grid->findChild<ColumnDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Without a shown and laid out dialog the sorting by position below would have nothing to go
    // by.
    dialog->show();
    drainEvents();
    testing_support::grabWidgetToPng(*dialog, "component_grid_column_dialog_rows");

    std::vector<QPushButton*> buttons;
    for (auto* button : dialog->findChildren<QPushButton*>())
        buttons.push_back(button);
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        // Positions are mapped to the window because the buttons need not share a parent.
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    std::vector<QString> texts;
    for (auto* button : buttons)
        texts.push_back(button->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Reset to default", "Cancel", "Apply"}));
    // A QDialogButtonBox arranges its buttons by the platform's habits, which would break the
    // fixed order checked above.
    EXPECT_EQ(dialog->findChild<QDialogButtonBox*>(), nullptr);

    auto* search = dialog->findChild<QLineEdit*>("column_search");
    ASSERT_NE(search, nullptr);
    const auto actions = search->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_FALSE(actions.first()->icon().isNull()) << "the search field shows its icon";
    EXPECT_EQ(search->placeholderText(), "Search columns...");

    auto* chosen = dialog->findChild<QListWidget*>("chosen_columns");
    auto* hidden = dialog->findChild<QListWidget*>("hidden_columns");
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(hidden, nullptr);
    ASSERT_GT(chosen->count(), 0);
    ASSERT_GT(hidden->count(), 0);
    for (int i = 0; i < chosen->count(); ++i) {
        QWidget* row = chosen->itemWidget(chosen->item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(namesLeftToRight(row),
                  (std::vector<QString>{"drag_handle", "column_name", "column_box"}));
        EXPECT_TRUE(row->findChild<QCheckBox*>("column_box")->isChecked());
        EXPECT_EQ(row->findChild<QLabel*>("drag_handle")->cursor().shape(), Qt::OpenHandCursor);
    }
    // Hidden rows have no drag handle, since only chosen columns can be put in order.
    for (int i = 0; i < hidden->count(); ++i) {
        QWidget* row = hidden->itemWidget(hidden->item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(namesLeftToRight(row), (std::vector<QString>{"column_name", "column_box"}));
        EXPECT_FALSE(row->findChild<QCheckBox*>("column_box")->isChecked());
    }

    // Checking a hidden row makes it the last chosen column; unchecking it hides it again.
    const QString column = hidden->item(0)->data(Qt::UserRole).toString();
    hidden->itemWidget(hidden->item(0))->findChild<QCheckBox*>("column_box")->click();
    drainEvents();
    EXPECT_EQ(dialog->choice().chosen().last(), column);
    // An ASSERT, because the click below has to hit this very column.
    ASSERT_EQ(chosen->item(chosen->count() - 1)->data(Qt::UserRole).toString(), column);
    chosen->itemWidget(chosen->item(chosen->count() - 1))
        ->findChild<QCheckBox*>("column_box")
        ->click();
    drainEvents();
    EXPECT_FALSE(dialog->choice().chosen().contains(column));
    // The column returns to the place it left and is not appended to the hidden list.
    EXPECT_EQ(hidden->item(0)->data(Qt::UserRole).toString(), column);
    dialog->reject();
}

TEST_F(ComponentGridTest, TheDeviceChooserNamesTheChosenMembers)
{
    connection::OpenDAQDevice a;
    a.id = "/A/m1";
    a.deviceName = "Left";
    a.deviceSerialNumber = "m1";
    // Copies the first device, then replaces each field that was set, so the two differ in id,
    // name and serial number.
    connection::OpenDAQDevice b = a;
    b.id = "/A/m2";
    b.deviceName = "Right";
    b.deviceSerialNumber = "m2";
    devices.setDeviceGroupId("Group");
    // The map is keyed by serial number, while the grid's choice below is held by device id.
    devices.setConnectedSubDevices({{"m1", a}, {"m2", b}});
    auto grid = makeGrid();
    // An empty choice means every device. One id shows that device's name, and two show "MANY",
    // even though these two are all the connected members.
    EXPECT_EQ(grid->deviceText(), "ALL");
    grid->repository().globalIds.insert("/A/m2");
    EXPECT_EQ(grid->deviceText(), "Right");
    grid->repository().globalIds.insert("/A/m1");
    EXPECT_EQ(grid->deviceText(), "MANY");
    grid->openDeviceDialog();
    drainEvents();
    auto* dialog = grid->findChild<DeviceDialog*>();
    ASSERT_NE(dialog, nullptr);
    testing_support::grabWidgetToPng(*dialog, "component_grid_device_dialog");
    // A tap with a null id stands for all devices: accepting it empties the choice and does not
    // list both ids.
    dialog->tap(QString());
    dialog->accept();
    drainEvents();
    EXPECT_TRUE(grid->repository().globalIds.empty());
}

TEST(ColumnChoiceTest, TheFirstTwoStayAndTheListsFollowTheSearch)
{
    // The first list gives the available columns in their order, the second the chosen ones in
    // theirs. "Setup" and "Name" are fixed, so the shown lists leave them out.
    ColumnChoice choice({"Setup", "Name", "Description", "Active", "/Amplifier/Range", "Value"},
                        {"Setup", "Name", "Value", "/Amplifier/Range"});
    EXPECT_EQ(choice.shownChosen(), QStringList({"Value", "/Amplifier/Range"}));
    EXPECT_EQ(choice.shownHidden(), QStringList({"Description", "Active"}));
    // Positions count from the first movable column, so 1 is "/Amplifier/Range" and 0 is "Value";
    // the fixed pair is not touched.
    choice.move(1, 0);
    EXPECT_EQ(choice.chosen(), QStringList({"Setup", "Name", "/Amplifier/Range", "Value"}));
    choice.hide("/Amplifier/Range");
    EXPECT_EQ(choice.shownHidden(), QStringList({"Description", "Active", "/Amplifier/Range"}));
    choice.show("Active");
    EXPECT_EQ(choice.chosen().last(), "Active");
    // Upper and lower case do not matter, so "AMP" finds "/Amplifier/Range". The search narrows
    // only the shown lists, and chosen() keeps its columns.
    choice.setSearch("AMP");
    EXPECT_EQ(choice.shownHidden(), QStringList({"/Amplifier/Range"}));
    EXPECT_TRUE(choice.shownChosen().isEmpty());
    // Hiding a fixed column does nothing: "Setup", "Name", "Value" and "Active" are still the four
    // chosen ones.
    choice.hide("Name");
    EXPECT_EQ(choice.chosen().size(), 4);
    EXPECT_EQ(ColumnChoice::resetColumns(ComponentTag::diPort), QStringList({"Setup", "Name"}));
    EXPECT_EQ(ColumnChoice::resetColumns(ComponentTag::quorvaneDesk).size(), 8);
}

} // namespace
} // namespace component_grid
