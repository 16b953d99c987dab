#include "grid_fixtures.h"
#include "grid_world.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quorvane/platform/preferences_store.h>
#include <quorvane_m/component_grid/component_grid_bloc.h>
#include <quorvane_m/component_grid/component_grid_value_bloc.h>
#include <quorvane_m/component_grid/data_grid_storage.h>
#include <quorvane_m/component_grid/grid_cells.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>

namespace component_grid {
namespace {

using namespace component_grid::testing;
using namespace std::chrono_literals;

const QString kDevice = "/quorvanem/Dev";

class ComponentGridBlocTest : public ::testing::Test, protected GridWorld
{
protected:
    ComponentGridBlocTest()
    {
        // Weird has no ComponentTag, so a load is expected to drop it and keep the other three in
        // this order.
        calls.tags = {"AI", "CNT", "Weird", "DO"};
        calls.channels["AI"] = {aiChannel(kDevice, "AI0"), aiChannel(kDevice, "AI1")};
        calls.channels["CNT"] = {cntChannel(kDevice)};
        calls.channelSignals[kDevice + "/IO/AI0"] = {kDevice + "/IO/AI0/Sig/AI0"};
        // States are noted by index: the tests read 1 as loading, 2 as loaded and 3 as failed, so
        // reordering the state's alternatives changes these numbers.
        bloc.listen(&bloc,
                    [this](const ComponentGridState& state) { states.push_back(state.index()); });
    }

    // The assertion is fatal to this helper alone: a test that calls it carries on after a failure
    // here.
    void load(ComponentTag tag)
    {
        auto task = bloc.load(tag);
        clock.advance(10s);
        // The fake answers on the manual clock; nothing is left waiting.
        ASSERT_TRUE(task.isReady());
    }

    ComponentGridRepository repository;
    // Built from the members before it and those of GridWorld, so it has to stay below repository
    // to be built after it and destroyed before it.
    ComponentGridBloc bloc{calls, storage, repository, devices, clock};
    std::vector<std::size_t> states;
};

TEST_F(ComponentGridBlocTest, AFirstAnalogLoadStoresTheDefaultLayoutUnderTheRootKey)
{
    load(ComponentTag::ai);
    EXPECT_EQ(states, (std::vector<std::size_t>{1, 2}));
    const auto& grid = repository.dataGrid;
    EXPECT_EQ(QStringList(grid.visibleHeaders.begin(), grid.visibleHeaders.end()),
              QStringList({"Setup", "Name", "SampleRate", "Description", "ModuleName",
                           "/Amplifier/Range", "/Amplifier/Measurement", "Value"}));
    EXPECT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(repository.tags, (std::vector<ComponentTag>{ComponentTag::ai, ComponentTag::cnt,
                                                          ComponentTag::digitalOut}));
    EXPECT_EQ(repository.channelSignals.value(kDevice + "/IO/AI0").size(), 1);
    // With no member chosen, the layout is stored under "/" rather than under the device's own id.
    const auto stored = readDataGrid(storage, "/", "SN1", ComponentTag::ai);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->allColumnNames(), grid.allColumnNames());
    EXPECT_EQ(calls.calls.filter("signals").size(), 2);
}

TEST_F(ComponentGridBlocTest, ASecondLoadKeepsTheStoredWidthsAndShownColumns)
{
    load(ComponentTag::ai);
    // copyWith returns a changed header, so it has to be assigned back. The edited layout is then
    // written straight to storage, without the delay that save() has.
    repository.dataGrid.headers[1] = repository.dataGrid.headers[1].copyWith(321.0);
    repository.dataGrid.visibleHeaders.erase("Value");
    writeDataGrid(storage, repository.dataGrid);
    load(ComponentTag::ai);
    EXPECT_EQ(repository.dataGrid.headers[1].width, 321.0);
    EXPECT_FALSE(repository.dataGrid.visibleHeaders.contains("Value"));
}

TEST_F(ComponentGridBlocTest, LoadFailuresEndInTheFailureStateAndTheNextLoadWorks)
{
    // The fixture offers no channels for this tag, so the load is expected to fail without
    // blocking the next one.
    load(ComponentTag::quorvaneDesk);
    EXPECT_EQ(states.back(), 3u);
    load(ComponentTag::cnt);
    EXPECT_EQ(states.back(), 2u);
    // A single counter channel gives three rows, because its signals get rows of their own.
    EXPECT_EQ(repository.dataGrid.rows.size(), 3u);

    devices.clearDevice();
    load(ComponentTag::ai);
    ASSERT_EQ(states.back(), 3u);
    EXPECT_EQ(bloc.stateAs<ComponentGridLoadFailureState>()->message, "No device is connected");
    // Choosing a member doesn't make up for the missing device, so this load fails too.
    bloc.setGlobalIds({"/A/m1"});
    load(ComponentTag::ai);
    EXPECT_EQ(states.back(), 3u);
}

TEST_F(ComponentGridBlocTest, AChosenMemberKeepsItsOwnRowsOnly)
{
    // "/A/m10/IO/AI0" also begins with "/A/m1", so a bare prefix test would let it in. The match
    // has to end at a path separator.
    calls.channels["AI"] = {aiChannel("/A/m1", "AI0"), aiChannel("/A/m10", "AI0"),
                            aiChannel("/A/m2", "AI0")};
    bloc.setGlobalIds({"/A/m1"});
    load(ComponentTag::ai);
    ASSERT_EQ(repository.dataGrid.rows.size(), 1u);
    EXPECT_EQ(rowKey(repository.dataGrid.rows[0]), "/A/m1/IO/AI0");
    EXPECT_TRUE(readDataGrid(storage, "/A/m1", "SN1", ComponentTag::ai));
    bloc.setGlobalIds({"/A/m1", "/A/m2"});
    load(ComponentTag::ai);
    EXPECT_EQ(repository.dataGrid.rows.size(), 2u);
    // Several members share one layout, whose device id is their ids joined by a comma in the
    // given order.
    EXPECT_EQ(repository.dataGrid.deviceId, "/A/m1,/A/m2");
}

TEST_F(ComponentGridBlocTest, ALoadOvertakenByALaterOneLeavesNoTrace)
{
    // The analog answer is held back 500 ms, so the counter load starts while the first is still
    // waiting. One second then lets both finish.
    calls.channelDelays["AI"] = 500ms;
    auto slow = bloc.load(ComponentTag::ai);
    auto quick = bloc.load(ComponentTag::cnt);
    clock.advance(1s);
    ASSERT_TRUE(slow.isReady());
    ASSERT_TRUE(quick.isReady());
    EXPECT_EQ(repository.dataGrid.tag, ComponentTag::cnt);
    // Both loads announce themselves, but one result follows: the overtaken load publishes neither
    // success nor failure and stores no layout.
    EXPECT_EQ(states, (std::vector<std::size_t>{1, 1, 2}));
    EXPECT_FALSE(readDataGrid(storage, "/", "SN1", ComponentTag::ai));
}

TEST_F(ComponentGridBlocTest, FiveSavesGiveOneWriteAndClosingDropsAPendingOne)
{
    load(ComponentTag::ai);
    // The load has already stored the layout, so the key is removed first; finding it again then
    // proves that save() wrote it.
    store.remove(repository.dataGrid.key());
    for (int i = 0; i < 5; ++i) {
        bloc.save();
        clock.advance(50ms);
    }
    // The saves fall at 0, 50, 100, 150 and 200 ms and the clock is now at 250. The first is 250
    // ms old and still unwritten, so a later save restarts the wait. Another 150 ms makes it 200
    // ms since the last one, and the layout is there.
    EXPECT_FALSE(store.contains(repository.dataGrid.key()));
    clock.advance(150ms);
    EXPECT_TRUE(store.contains(repository.dataGrid.key()));

    store.remove(repository.dataGrid.key());
    bloc.save();
    bloc.close();
    clock.advance(1s);
    EXPECT_FALSE(store.contains(repository.dataGrid.key()));
}

TEST_F(ComponentGridBlocTest, TheFilterAndTheDeleteOfTheRootDevice)
{
    load(ComponentTag::ai);
    bloc.filter(QString("ai1"));
    EXPECT_EQ(bloc.stateAs<ComponentGridFullTextFilterState>()->dataGrid.rows.size(), 1u);
    bloc.filter(std::nullopt);
    EXPECT_EQ(bloc.stateAs<ComponentGridFullTextFilterState>()->dataGrid.rows.size(), 2u);
    // The root device's own path has to reach the layout that was stored under "/".
    bloc.deleteGrids("/quorvanem", "SN1");
    EXPECT_FALSE(readDataGrid(storage, "/", "SN1", ComponentTag::ai));
}

class ComponentGridValueBlocTest : public ::testing::Test
{
protected:
    ComponentGridValueBlocTest()
    {
        values.listen(&values, [this](const ComponentGridValueState& state) {
            if (const auto* loaded = std::get_if<ComponentGridValueFetchLoadedState>(&state))
                published.push_back(*loaded);
        });
    }

    // The order matters: calls is built on the clock and values on both, so they are destroyed in
    // reverse.
    common::ManualClock clock;
    FakeGridCalls calls{clock};
    ComponentGridValueBloc values{calls, ComponentGridValueBloc::Catalogue{}, clock};
    std::vector<ComponentGridValueFetchLoadedState> published;
};

TEST_F(ComponentGridValueBlocTest, FetchesEvery100msAndPublishesTheNewestAtMostEvery200ms)
{
    // A second start must not add a second poll. Otherwise the 200 ms checked below would show
    // four fetches instead of two.
    values.start();
    values.start();
    clock.advance(300ms);
    EXPECT_TRUE(calls.fetches.isEmpty()) << "nothing tracked, nothing asked";
    values.addSignal("/quorvanem/Dev/AI0");
    values.addSignal("/other/Dev/AI0");
    values.addSignal("/quorvanem/Dev/S0");
    // Three ids are added but two are tracked: without their first segment, "/quorvanem/Dev/AI0"
    // and "/other/Dev/AI0" are both "Dev/AI0". The value is read back below under the id added
    // later.
    EXPECT_EQ(values.trackedSignals().size(), 2u);
    clock.advance(200ms);
    EXPECT_EQ(calls.fetches, QStringList({"Dev/AI0,Dev/S0", "Dev/AI0,Dev/S0"}));

    calls.publish(fetchResult({{"Dev/AI0", {1.0, 2.0}}}));
    calls.publish(fetchResult({{"Dev/AI0", {3.0}}, {"Dev/S0", {}}}, {{"Dev/S0", {"a", "b"}}}));
    clock.advance(200ms);
    // Two results came within one publishing interval and give one state. AI0 shows 3.0, the last
    // sample of the newer block, and S0 shows "b", the last of its strings.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].values.value("/other/Dev/AI0"), 3.0);
    EXPECT_EQ(published[0].stringValues.value("/quorvanem/Dev/S0"), "b");

    calls.publish(fetchResult({{"Dev/AI0", {9.0}}}, {}, true));
    calls.publish(fetchResult({{"Dev/AI0", {}}}));
    clock.advance(400ms);
    EXPECT_EQ(published.size(), 1u) << "an error result and an empty block change nothing";

    // Removing an id that was never added has to be harmless, and stop() also empties the tracked
    // set.
    values.removeSignal("/never/added");
    values.stop();
    EXPECT_TRUE(values.trackedSignals().empty());
    values.close();
    calls.publish(fetchResult({{"Dev/AI0", {5.0}}}));
    clock.advance(1s);
    EXPECT_EQ(published.size(), 1u);
    // After close() a late result publishes nothing and no timer is left on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace component_grid
