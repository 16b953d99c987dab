// The grid over the real bridge, plug-in and simulated bench on its manual
// clock: the stored layout, live values through the poll merger, bulk writes
// inside one begin/end update, an input port and the signal rows of counters.

#include "fake_grid_editors.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component_grid/component_grid.h>
#include <quorvane_m/component_grid/data_grid_storage.h>
#include <quorvane_m/component_grid/grid_cells.h>
#include <quorvane_m/component_grid/grid_table_model.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvane_m/signals/poll_merger.h>
#include <quorvane_m/signals/signals_feature.h>
#include <quorvanem/bridge/testing/sim_module.h>
#include <quorvanem/common/fixed_text.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_grid {
namespace {

using namespace std::chrono_literals;
using testing_support::runToEnd;

// The real calls, with the batch and write requests written down in order.
class RecordedCalls final : public GridDeviceCalls
{
public:
    // The inner calls are held by reference and must outlive this wrapper. The samples have to be
    // relayed as well, since the grid listens to this object and not to the inner one.
    explicit RecordedCalls(GridDeviceCalls& inner) : m_inner(inner)
    {
        connect(&inner, &GridDeviceCalls::fetchDataStream, this, &GridDeviceCalls::fetchDataStream);
    }

    // Reads go through unrecorded, so reloading a table or asking the bench again doesn't disturb
    // the lists that the tests compare.
    QCoro::Task<QStringList> getInstanceChannelsTags() override
    {
        return m_inner.getInstanceChannelsTags();
    }
    QCoro::Task<std::vector<bridge::TreeNode>> getInstanceTagChannels(QString tag) override
    {
        return m_inner.getInstanceTagChannels(std::move(tag));
    }
    QCoro::Task<QStringList> getChannelSignals(QString channelGlobalId) override
    {
        return m_inner.getChannelSignals(std::move(channelGlobalId));
    }
    QCoro::Task<connection::PropertyWriteResult> setProperty(QString relativeId, QString property,
                                                             QString value) override
    {
        // The entry has to be written before the strings are moved into the inner call. It
        // therefore marks when a write was asked for, not when it finished.
        log("set " + relativeId + " " + property + "=" + value);
        return m_inner.setProperty(std::move(relativeId), std::move(property), std::move(value));
    }
    QCoro::Task<bool> setAttribute(QString relativeId, QString attribute, QString value) override
    {
        log("attr " + relativeId + " " + attribute + "=" + value);
        return m_inner.setAttribute(std::move(relativeId), std::move(attribute), std::move(value));
    }
    // Functions and procedures leave no entry, so a test can't find them in calls.
    QCoro::Task<connection::PropertyWriteResult> runFunction(QString relativeId, QString property,
                                                             QString arguments) override
    {
        return m_inner.runFunction(std::move(relativeId), std::move(property),
                                   std::move(arguments));
    }
    QCoro::Task<connection::PropertyWriteResult> runProcedure(QString relativeId, QString property,
                                                              QString arguments) override
    {
        return m_inner.runProcedure(std::move(relativeId), std::move(property),
                                    std::move(arguments));
    }
    QCoro::Task<bool> componentBeginUpdate(QString componentId) override
    {
        log("begin " + componentId);
        return m_inner.componentBeginUpdate(std::move(componentId));
    }
    QCoro::Task<bool> componentEndUpdate(QString componentId) override
    {
        log("end " + componentId);
        return m_inner.componentEndUpdate(std::move(componentId));
    }
    QCoro::Task<bool> assignInputPort(qint64 portIndex, QString componentId,
                                      QString signalGlobalId) override
    {
        // The port index is left out of the entry, so the log tells apart the component and the
        // signal, not the port.
        log("assign " + componentId + " " + signalGlobalId);
        return m_inner.assignInputPort(portIndex, std::move(componentId),
                                       std::move(signalGlobalId));
    }
    QCoro::Task<bool> removeInputPort(qint64 portIndex, QString componentId) override
    {
        log("remove " + componentId);
        return m_inner.removeInputPort(portIndex, std::move(componentId));
    }
    // Polling repeats with the clock, so logging it would put a varying number of entries between
    // the writes.
    void getData(const std::vector<common::SignalInfo>& catalogue,
                 const QStringList& fetchIds) override
    {
        m_inner.getData(catalogue, fetchIds);
    }

    QStringList calls;

private:
    void log(const QString& line) { calls.append(line); }

    GridDeviceCalls& m_inner;
};

// The connection layer over the bench, connected to the simulated device, with
// the grid's calls through the poll merger.
struct GridBench : connection::testing::ConnectionBench
{
    // Takes the merged ids and sends them to the facade as one fetch; the answer comes back
    // through the facade's signal.
    signals_feature::PollMerger merger{[this](const std::vector<common::SignalInfo>& catalogue,
                                              const std::vector<std::string>& ids) {
        signals_feature::requestFetch(repository.facade(), catalogue, ids);
    }};
    std::unique_ptr<GridDeviceCalls> realCalls = repositoryGridCalls(repository, merger);
    // The order of these three members matters on the way down: the recorder goes first, then the
    // real calls, whose destructor still uses the merger, and the merger last.
    RecordedCalls calls{*realCalls};

    GridBench()
    {
        // Without a running bench there is nothing to connect to; started stays false and SetUp
        // reports it.
        if (!started)
            return;
        // The lambda is called at once and its closure lives until this whole statement ends. That
        // keeps the captured this valid while runToEnd drives the coroutine, up to 30 seconds.
        const bool ended = runToEnd(
            [this]() -> QCoro::Task<> {
                try {
                    connection::ConnectToDeviceEvent event;
                    event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
                    co_await connectBloc.add(event);
                } catch (...) {
                    // A failed connection is turned into the flag here, so it shows up as a failed
                    // SetUp instead of an exception out of the constructor.
                    started = false;
                }
            }(),
            std::chrono::seconds(30));
        // Ending in time isn't enough: the attempt can finish without a connection, so the bloc's
        // own answer is checked as well.
        started = started && ended && connectBloc.isConnected();
    }
};

GridBench* g_gridBench = nullptr;

// Takes the shared bench down inside the test run, before main returns and static objects are
// destroyed. If no test made a bench, the delete acts on null and does nothing.
struct GridBenchEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete g_gridBench;
        g_gridBench = nullptr;
    }
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of it, and it must not be deleted here.
const auto* const g_gridEnvironment = ::testing::AddGlobalTestEnvironment(new GridBenchEnvironment);

// Builds the bench on first use and gives the same one to the later tests, so what a test changes
// on the device stays there for the next.
GridBench& gridBench()
{
    if (g_gridBench == nullptr)
        g_gridBench = new GridBench();
    return *g_gridBench;
}

class ComponentGridRoadTest : public ::testing::Test
{
protected:
    // The grabs show the app's own look.
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests themselves
        // can rely on a connected bench.
        ASSERT_TRUE(gridBench().started);
        gridBench().calls.calls.clear();
    }

    // Returns a shown grid whose first load has been waited for. The wait is checked with EXPECT
    // because the ASSERT macros need a function that returns void.
    std::unique_ptr<ComponentGrid> makeGrid()
    {
        GridBench& b = gridBench();
        // The grid refers to the bench and to this fixture's editors, so the tests keep it in a
        // local that goes before both.
        auto grid = std::make_unique<ComponentGrid>(
            ComponentGridDeps{b.calls, b.storage, b.devices,
                              [&b]() -> const std::vector<common::SignalInfo>& {
                                  // The return type is spelled out to hand on a reference; a
                                  // deduced one would copy the list at each call. Because b refers
                                  // to the shared bench, its capture stays valid after makeGrid
                                  // returns.
                                  return b.signalStore.signalList();
                              },
                              editors, b.clock},
            QString(), false, false);
        grid->resize(1280, 720);
        grid->show();
        EXPECT_TRUE(waitForLoad(*grid));
        return grid;
    }

    // Runs the event loop for up to 20 seconds of real time. It returns at once when the grid is
    // already loaded, so after a change of tag it relies on chooseTag having left the loaded
    // state.
    bool waitForLoad(ComponentGrid& grid)
    {
        return QTest::qWaitFor(
            [&] { return grid.gridBloc().holds<ComponentGridLoadSuccessState>(); }, 20000);
    }

    void choose(ComponentGrid& grid, ComponentTag tag)
    {
        grid.chooseTag(tag);
        ASSERT_TRUE(waitForLoad(grid));
        QApplication::processEvents();
    }

    // Taps a cell and waits for everything the tap started.
    void tap(ComponentGrid& grid, int row, const QString& column)
    {
        const int c = columnOf(grid, column);
        // Rejects two cases in one go: -1 for a column that isn't shown, and 0, the column that
        // selects rows.
        ASSERT_GT(c, 0) << column.toStdString();
        // The task is kept, not dropped, because its end is the sign that the writes or editors
        // behind the tap are done.
        auto task = grid.tapCell(row, c);
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 20000));
        QApplication::processEvents();
    }

    // Columns are looked up by name since their positions depend on the stored layout. The search
    // starts at 1, past the selecting column, and gives -1 when the name isn't shown.
    int columnOf(ComponentGrid& grid, const QString& column)
    {
        for (int c = 1; c < grid.model().columnCount(); ++c)
            if (grid.model().columnName(c) == column)
                return c;
        return -1;
    }

    QString text(ComponentGrid& grid, int row, const QString& column)
    {
        return grid.model()
            .data(grid.model().index(row, columnOf(grid, column)), Qt::DisplayRole)
            .toString();
    }

    const DataGridCell* cellOf(ComponentGrid& grid, int row, const QString& column)
    {
        return grid.model().cellAt(grid.model().index(row, columnOf(grid, column)));
    }

    testing::FakeGridEditors editors;
};

TEST_F(ComponentGridRoadTest, TheAnalogTableStoresItsLayoutAndShowsEachStepsNewestSample)
{
    GridBench& b = gridBench();
    auto grid = makeGrid();
    const auto device = b.devices.device();
    ASSERT_TRUE(device);
    const QString deviceId = device->id.value_or(QString());
    const DataGrid& table = grid->repository().dataGrid;
    EXPECT_EQ(table.tag, ComponentTag::ai);
    EXPECT_EQ(std::vector<QString>(table.visibleHeaders.begin(), table.visibleHeaders.end()),
              std::vector<QString>({"Setup", "Name", "SampleRate", "Description", "ModuleName",
                                    "/Amplifier/Range", "/Amplifier/Measurement", "Value"}));
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_GE(table.getHeaderIndex("/Amplifier/Range"), 0)
        << "the folder rule names it: " << table.allColumnNames().join(",").toStdString();
    EXPECT_EQ(text(*grid, 0, "/Amplifier/Range"), "10 V ") << "the unit is empty";
    EXPECT_EQ(text(*grid, 0, "/Amplifier/Measurement"), "Voltage ");
    EXPECT_EQ(text(*grid, 0, "ModuleName"), "QV-AI0");
    // The key is made of the device's id, its serial number and the tag, so a table stored for
    // another tag wouldn't be found here.
    const auto stored = readDataGrid(b.storage, deviceId, "QV-1001", ComponentTag::ai);
    ASSERT_TRUE(stored) << "stored under the device's key";
    EXPECT_EQ(stored->visibleHeaders.size(), 8u);

    // Tells the value bloc which rows need live values; the four rows give four tracked signals.
    grid->updateValueVisibility();
    ASSERT_EQ(grid->valueBloc().trackedSignals().size(), 4u);
    const int valueColumn = columnOf(*grid, "Value");
    const auto* info = grid->model().valueInfo(0, valueColumn);
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->signalIds.isEmpty());
    // The cell holds the full path, while the catalogue and the fetched data leave out the first
    // segment: "/quorvanem/Dev/AI0" becomes "Dev/AI0".
    const QString fetchId = bridge::stripFirstPathSegment(info->signalIds.first());
    std::optional<common::SignalInfo> signal;
    for (const auto& entry : b.signalStore.signalList())
        if (QString::fromStdString(entry.id) == fetchId)
            signal = entry;
    ASSERT_TRUE(signal);
    EXPECT_EQ(info->decimals, decimalsForRange(signal->min, signal->max));

    std::optional<double> newest;
    // Stands for the lifetime of the connection. It is declared after newest and so destroyed
    // before it, which cuts the link before the lambda's reference can dangle.
    QObject listener;
    QObject::connect(&b.calls, &GridDeviceCalls::fetchDataStream, &listener,
                     [&](const bridge::FetchData& data) {
                         // Error results and empty blocks are passed over, in line with what the
                         // value bloc does, so newest is a sample the grid should show too.
                         if (const auto* samples = data.data.find(fetchId);
                             samples && !data.hasError && !samples->values().empty())
                             newest = samples->values().back();
                     });
    QString previous;
    for (int step = 0; step < 2; ++step) {
        // The plug-in's readers start with the first request, so a step may come back empty,
        // and a fetch sent before the bench moved on still carries the step before.
        const auto fresh = [&] {
            // Compares the rounded text, not the raw numbers: two samples that differ past the
            // shown decimals would look alike and fail the check for a changed cell. On the first
            // step previous is empty, so the first sample to arrive will do.
            return newest && common::toFixed(*newest, info->decimals) != previous;
        };
        newest.reset();
        for (QDeadlineTimer deadline(20000); !fresh() && !deadline.hasExpired();) {
            // The bench clock makes new samples, the grid's clock triggers the next poll, and the
            // short real wait lets the answer through the event loop. Leaving out one of the three
            // would stall the loop until its deadline.
            ASSERT_TRUE(bridge_test::advanceBenchClock(100ms));
            b.clock.advance(100ms);
            QTest::qWait(25);
        }
        ASSERT_TRUE(fresh()) << "the grid's request went through the merger";
        // Copied before the clock moves again, since a further result may overwrite newest. The
        // 200 ms that follow cover one publishing interval of the value bloc.
        const double expected = *newest;
        b.clock.advance(200ms);
        const QString shown = grid->model().liveText(0, valueColumn);
        EXPECT_EQ(shown, common::toFixed(expected, info->decimals)) << "step " << step;
        EXPECT_NE(shown, previous);
        previous = shown;
    }
    testing_support::grabWidgetToPng(*grid, "component_grid_road_ai");
}

TEST_F(ComponentGridRoadTest, SelectedRowsAreWrittenInsideOneUpdateAndAReloadShowsTheBench)
{
    GridBench& b = gridBench();
    auto grid = makeGrid();
    auto layout = grid->repository().dataGrid;
    // Both columns are hidden in the default layout. They are added to a copy and stored, and
    // choosing the tag again makes the grid read them.
    layout.visibleHeaders.insert("Active");
    layout.visibleHeaders.insert("Invert");
    writeDataGrid(b.storage, layout);
    choose(*grid, ComponentTag::ai);
    for (int row = 0; row < 3; ++row)
        grid->tapCell(row, 0);
    ASSERT_EQ(grid->editState().selectedRowIds.size(), 3u);
    // The device's id is the one that begin and end are expected to carry, so a single update
    // encloses the writes to the three channels.
    const QString batch = b.devices.device()->id.value_or(QString());
    QStringList rows;
    for (int row = 0; row < 3; ++row)
        rows << relativeId(cellOf(*grid, row, "Active")->componentId);

    tap(*grid, 0, "Active");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->editState().pendingNodeIds.empty(); }, 20000));
    // One tap on a selected row writes to the whole selection, in row order. Attributes carry
    // their boolean as "False", whereas properties further down use a lower-case "true".
    EXPECT_EQ(b.calls.calls, QStringList({"begin " + batch, "attr " + rows[0] + " active=False",
                                          "attr " + rows[1] + " active=False",
                                          "attr " + rows[2] + " active=False", "end " + batch}));
    choose(*grid, ComponentTag::ai);
    for (int row = 0; row < 4; ++row) {
        // The cast is unchecked and relies on the column: Active holds an attribute, Invert a
        // property.
        const auto& active =
            static_cast<const bridge::NodeAttribute&>(*cellOf(*grid, row, "Active")->item);
        // Rows 0 to 2 were selected and are now off; row 3 wasn't, and has to be still on.
        EXPECT_EQ(std::get<bool>(active.value), row == 3) << "row " << row;
    }

    for (int row = 0; row < 3; ++row)
        grid->tapCell(row, 0);
    b.calls.calls.clear();
    tap(*grid, 1, "Invert");
    // The tapped property is first written by itself, then again with the batch, so row 1 appears
    // twice. That makes six entries: one set, begin, three sets and end.
    QStringList expected{"set " + rows[1] + " Invert=true", "begin " + batch};
    for (const auto& row : rows)
        expected << "set " + row + " Invert=true";
    expected << "end " + batch;
    EXPECT_EQ(b.calls.calls, expected);
    choose(*grid, ComponentTag::ai);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(
            static_cast<const bridge::NodeProperty&>(*cellOf(*grid, row, "Invert")->item).value,
            row == 3 ? "false" : "true")
            << "row " << row;

    // The bench keeps its channels as they were for the other tests.
    for (int row = 0; row < 3; ++row)
        grid->tapCell(row, 0);
    // Rows 0 to 2 are off by now, so the tap turns them on again, and the tap on Invert below sets
    // them back to false in the same way.
    tap(*grid, 0, "Active");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->editState().pendingNodeIds.empty(); }, 20000));
    choose(*grid, ComponentTag::ai);
    for (int row = 0; row < 3; ++row)
        grid->tapCell(row, 0);
    tap(*grid, 0, "Invert");
}

TEST_F(ComponentGridRoadTest, AnOutputsInputPortConnectsAndDisconnectsAndCountersHaveSignalRows)
{
    GridBench& b = gridBench();
    auto grid = makeGrid();
    choose(*grid, ComponentTag::digitalOut);
    ASSERT_EQ(grid->repository().dataGrid.rows.size(), 1u);
    const auto* port = cellOf(*grid, 0, "InputSignal");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(static_cast<const bridge::NodeInputSignal&>(*port->item).connectedSignals.empty());
    std::optional<common::SignalInfo> analog;
    for (const auto& entry : b.signalStore.signalList())
        if (QString::fromStdString(entry.id).contains("/AI0/"))
            analog = entry;
    ASSERT_TRUE(analog);
    // The answer the editor will give when the tap asks for a signal, so no real dialog has to be
    // operated.
    editors.signalAnswer = std::vector<common::SignalInfo>{*analog};
    tap(*grid, 0, "InputSignal");

    // Asks the bench afresh instead of reading the grid's table, so it shows what the device
    // really holds. It takes the first channel with an input port and gives an empty list when
    // there is none.
    const auto portSignals = [&]() -> std::vector<bridge::TreeNode> {
        std::vector<bridge::TreeNode> channels;
        EXPECT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                channels = co_await b.calls.getInstanceTagChannels("DO");
            }(),
            std::chrono::seconds(20)));
        for (const auto& channel : channels)
            if (!channel.inputPorts.empty())
                return channel.inputPorts.front().children;
        return {};
    };
    const auto connected = portSignals();
    ASSERT_EQ(connected.size(), 1u) << "the bench's port holds the signal";
    // The catalogue id goes to the bridge as it is, the form the component views send too.
    EXPECT_TRUE(b.calls.calls.contains("assign " + port->componentId + " " +
                                       QString::fromStdString(analog->id)))
        << b.calls.calls.join(";").toStdString();
    // The tree reports the full path, so the catalogue id is expected with the root segment in
    // front of it.
    EXPECT_EQ(connected.front().globalId,
              QStringLiteral("/quorvanem/") + QString::fromStdString(analog->id));

    // The reload gives the cell its connected signal; the next tap then leads to removal instead
    // of the signal editor.
    choose(*grid, ComponentTag::digitalOut);
    // The tap() helper can't be used here: it waits for the task to end, and the task itself waits
    // for the dialog that is answered below.
    auto removal = grid->tapCell(0, columnOf(*grid, "InputSignal"));
    QApplication::processEvents();
    auto* dialog = grid->findChild<QDialog*>("remove_input_port_dialog");
    ASSERT_NE(dialog, nullptr) << "a connected port asks first";
    // Accepting lets the suspended tap go on to remove the signal, and its end is awaited before
    // the bench is asked again.
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return removal.isReady(); }, 20000))
        << b.calls.calls.join(";").toStdString();
    EXPECT_TRUE(portSignals().empty());

    choose(*grid, ComponentTag::cnt);
    const auto& counters = grid->repository().dataGrid;
    ASSERT_FALSE(counters.rows.empty());
    ASSERT_EQ(counters.nodes.size(), 1u);
    const auto& counterSignals = counters.nodes.front().outputSignals;
    // One counter node fills several rows: row 0 is the channel and its output signals follow, so
    // row 1 has to carry the first signal's global id.
    ASSERT_EQ(counters.rows.size(), 1 + counterSignals.size()) << "the channel, then its signals";
    EXPECT_EQ(rowKey(counters.rows[1]), counterSignals.front().globalId);
    testing_support::grabWidgetToPng(*grid, "component_grid_road_cnt");
}

} // namespace
} // namespace component_grid
