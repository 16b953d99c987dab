// The engine's native events and debounce tick over a scripted plug-in: the
// records are the test's own, so that cases the bench cannot produce (a status
// number no enumeration knows, an invalid record) are reachable.

#include "bridge_test_support.h"
#include "engine/opendaq.h"
#include "native_records.h"
#include "quorvanem/bridge/detail/worker_loop.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace bridge;
using bridge_test::DebugLines;

namespace {

using common::ManualClock;
using common::WallTime;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The scripted plug-in; its functions have the C API's exact signatures.
struct FakePlugin : bridge_test::ScriptedPlugin<FakePlugin>
{
    // Kept from create_instance, so a test can raise core events exactly as the plug-in would.
    CoreEventCallback coreCallback = nullptr;
    // The two event scripts fill in the output record and say whether there was one. An unset
    // script counts as a refusal.
    std::function<bool(CoreEventChangesList*)> coreEvent;
    std::function<bool(::DeviceStatusEvent*)> deviceEvent;
    int changeListsFreed = 0;
    int statusRecordsFreed = 0;
    int catalogueRefreshes = 0;
    int readerResets = 0;
    // Runs inside every catalogue refresh (the plug-in drops its packet readers there).
    std::function<void()> duringRefresh;

    // The C API passes plain function pointers, which carry no object, so the functions are static
    // and reach the test's plug-in through current.
    static AppContext create_instance(const char*, const char*, CoreEventCallback callback,
                                      const char*)
    {
        current->coreCallback = callback;
        AppContext context{};
        context.instance = &current->instance;
        return context;
    }
    static bool handle_core_event(AppContext*, void*, void*, CoreEventChangesList* output)
    {
        return current->coreEvent && current->coreEvent(output);
    }
    static void free_core_event_changes_list(CoreEventChangesList) { ++current->changeListsFreed; }
    // The leading colons pick the C record; the bridge has a type of the same name that the engine
    // hands to its callbacks.
    static bool handle_device_event(AppContext*, void*, void*, ::DeviceStatusEvent* output)
    {
        return current->deviceEvent && current->deviceEvent(output);
    }
    static void free_device_status_event(::DeviceStatusEvent*) { ++current->statusRecordsFreed; }
    static bool get_instance_signals(AppContext*)
    {
        ++current->catalogueRefreshes;
        if (current->duringRefresh)
            current->duringRefresh();
        return true;
    }
    static void reset_readers(AppContext*) { ++current->readerResets; }

    // Gives the engine the table in which it finds its functions by name. The macro makes each key
    // from the function's own name, so a fake must be spelled exactly like the symbol it replaces.
    // The table holds only static functions, so one copy serves every test.
    native::SymbolLookup lookup()
    {
        static const std::map<std::string, void*> symbols = {
#define QUORVANEM_FAKE(name) {#name, reinterpret_cast<void*>(&FakePlugin::name)}
            QUORVANEM_FAKE(F_String_cstr),
            QUORVANEM_FAKE(create_instance),
            QUORVANEM_FAKE(is_assigned),
            QUORVANEM_FAKE(handle_core_event),
            QUORVANEM_FAKE(free_core_event_changes_list),
            QUORVANEM_FAKE(handle_device_event),
            QUORVANEM_FAKE(free_device_status_event),
            QUORVANEM_FAKE(get_instance_signals),
            QUORVANEM_FAKE(reset_readers),
            QUORVANEM_FAKE(connect_to_device),
#undef QUORVANEM_FAKE
        };
        return bridge_test::lookupIn(symbols);
    }
};

// Builds a fresh engine over the fake for each test and collects what it reports. Native events
// are queued and handled when the test runs the Qt event loop, and the debounce tick moves only
// with the manual clock.
class EngineEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<OpenDAQ>(loop, plugin.lookup(), "modules", "documents", "000000",
                                           clock);
        engine->onTreeChanged = [this](const bridge::DeviceStructure& structure) {
            trees.push_back(structure);
        };
        // The engine must have handed its callback over while it was being built, as
        // raiseCoreEvent calls it.
        ASSERT_NE(plugin.coreCallback, nullptr);
    }

    // A native thread raises the event; the engine handles it on its loop.
    void raiseCoreEvent()
    {
        const CoreEventCallback callback = plugin.coreCallback;
        // Joining first makes sure that the callback has returned and its event is queued before
        // processEvents looks for it.
        std::thread([callback] { callback(nullptr, nullptr); }).join();
        QCoreApplication::processEvents();
    }

    void raiseDeviceEvent()
    {
        // Device events have a callback of their own, asked of the engine class and not taken from
        // create_instance.
        const CoreEventCallback callback = OpenDAQ::_deviceCoreEvents();
        std::thread([callback] { callback(nullptr, nullptr); }).join();
        QCoreApplication::processEvents();
    }

    // Every core event reports one change of this name, with this structure.
    void scriptChange(const std::string& name, ::DeviceStructure structure = {})
    {
        // The record is a member because the plug-in hands out a pointer to it, which must still
        // be valid when the event is handled. The arrays inside a given structure stay the test's
        // own and must live as long.
        change = CoreEventChanges{};
        change.global_id = plugin.text("/quorvanem/Dev/A/IO/ch0");
        change.event_name = plugin.text(name);
        change.attribute_name = plugin.text("Name");
        change.attribute_value = plugin.text("Renamed");
        change.device_structure = structure;
        plugin.coreEvent = [this](CoreEventChangesList* output) {
            output->count = 1;
            output->items = &change;
            return true;
        };
    }

    // The status is a plain number, so that a test can also give one outside the enumeration.
    void scriptStatus(std::uint32_t connection, bool valid = true,
                      const std::string& device = "/quorvanem/Dev/A")
    {
        plugin.deviceEvent = [this, connection, valid, device](::DeviceStatusEvent* output) {
            output->device_id = plugin.text(device);
            output->valid = valid;
            // Copies the raw number into the field, so no conversion to the enumeration stands in
            // the way of a value such as 7.
            std::memcpy(&output->connection_status, &connection, sizeof connection);
            return true;
        };
    }

    // Puts all the ids into the plug-in's connected list and makes one connect call, so every
    // device gets the same status callback, which collects into statuses.
    void connectDevices(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids) {
            ::ConnectionInfo record{};
            record.id = plugin.text(id);
            plugin.connected.push_back(record);
        }
        const auto result = engine->connect(
            "daq.nd://bench", {}, engine->onTreeChanged,
            [this](const bridge::DeviceStatusEvent& event) { statuses.push_back(event); }, false,
            ClientType::control);
        ASSERT_TRUE(result.isSuccess());
    }

    // Members are destroyed in reverse order, so the plug-in, the loop and the clock, declared
    // before the engine, outlive it.
    FakePlugin plugin;
    detail::WorkerLoop loop{{}};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<OpenDAQ> engine;
    CoreEventChanges change{};
    std::vector<bridge::DeviceStructure> trees;
    std::vector<bridge::DeviceStatusEvent> statuses;
};

TEST(DebouncedRefresh, FiresOnlyMoreThan200WholeMillisecondsAfterTheLastEvent)
{
    const WallTime last{};
    struct Case
    {
        const char* what;
        bool flag;
        bool hasTime;
        microseconds elapsed;
        bool fires;
    };
    const Case cases[] = {
        {"no flag", false, true, microseconds(500000), false},
        {"no event time", true, false, microseconds(500000), false},
        {"exactly 200 ms", true, true, microseconds(200000), false},
        {"200.999 ms", true, true, microseconds(200999), false},
        {"201 ms", true, true, microseconds(201000), true},
    };
    // The elapsed time is cut to whole milliseconds and must then be greater than 200. So 200.999
    // ms counts as 200 and does not fire, while 201 ms does. A missing flag or event time stops it
    // at any age.
    for (const auto& c : cases) {
        EXPECT_EQ(shouldFireDebouncedRefresh(c.hasTime ? std::optional(last) : std::nullopt,
                                             last + c.elapsed, c.flag),
                  c.fires)
            << c.what;
    }
}

// The events come at 0, 50 and so on up to 450 ms. The ticks at 200 and 400 ms each find an event
// only 50 ms old and do nothing.
TEST_F(EngineEvents, ABurstOfChangesGivesTreeCallsAtOnceAndOneRefreshAfterIt)
{
    scriptChange("PropertyValueChanged");
    for (int event = 0; event < 10; ++event) {
        raiseCoreEvent();
        clock->advance(milliseconds(50));
    }
    EXPECT_EQ(trees.size(), 10u);
    for (const auto& structure : trees)
        EXPECT_TRUE(structure.isEmpty());
    EXPECT_EQ(plugin.changeListsFreed, 10) << "each list goes back once";
    EXPECT_EQ(plugin.catalogueRefreshes, 0) << "events 50 ms apart postpone the refresh";

    // Moves the clock from 500 to 900 ms. At the 600 ms tick the last event is 150 ms old, at the
    // 800 ms tick it is 350 ms old, and there the one refresh runs.
    clock->advance(milliseconds(400));
    EXPECT_EQ(plugin.catalogueRefreshes, 1);
    EXPECT_EQ(plugin.readerResets, 1);
    clock->advance(milliseconds(1000));
    EXPECT_EQ(plugin.catalogueRefreshes, 1) << "the flags were cleared";
}

TEST_F(EngineEvents, TheReadersThatARefreshDropsBringNoFurtherRefresh)
{
    scriptChange("PropertyValueChanged");
    raiseCoreEvent();
    // Dropped packet readers disconnect from their signals on the refreshing thread.
    plugin.duringRefresh = [this] {
        // Changes the script while the refresh is running, so the event raised from inside it is a
        // disconnection and not another property change.
        scriptChange("SignalDisconnected");
        plugin.coreCallback(nullptr, nullptr);
    };
    clock->advance(milliseconds(400));
    EXPECT_EQ(plugin.catalogueRefreshes, 1);
    QCoreApplication::processEvents();
    // One call came from the first event and one from the disconnection. Without this check the
    // test would also pass if the second event had been lost.
    EXPECT_EQ(trees.size(), 2u) << "the disconnection was handled";
    // Five more ticks go by, enough for a refresh if the disconnection had asked for one.
    clock->advance(milliseconds(1000));
    EXPECT_EQ(plugin.catalogueRefreshes, 1) << "or every refresh would bring the next";
}

TEST_F(EngineEvents, AnEventExactly200msBeforeATickWaitsForTheNextTick)
{
    // The ticks come every 200 ms from the start; the event comes at 0.
    scriptChange("StatusChanged");
    raiseCoreEvent();
    clock->advance(milliseconds(200));
    // At this tick the event is exactly 200 ms old, which is not more than 200. At the next it is
    // 400 ms old and the refresh runs.
    EXPECT_EQ(plugin.catalogueRefreshes, 0);
    clock->advance(milliseconds(200));
    EXPECT_EQ(plugin.catalogueRefreshes, 1);
    EXPECT_TRUE(trees.empty()) << "a status change calls no tree callback";
}

TEST_F(EngineEvents, AnAttributeChangeReportsTheAttributeAndTheConvertedStructure)
{
    // Both entries have the same id, so the converted map keeps one of them, and the check below
    // shows that the later name wins. The arrays must stay in scope until the event has been
    // raised.
    DeviceStructureItem blocks[] = {{plugin.text("/d/FB/a"), plugin.text("Filter")},
                                    {plugin.text("/d/FB/a"), plugin.text("Renamed filter")}};
    DeviceStructureItem device[] = {{plugin.text("/d"), plugin.text("Device")}};
    ::DeviceStructure record{};
    record.function_blocks = {2, blocks};
    record.device = {1, device};
    record.can_add_devices = true;
    scriptChange("AttributeChanged", record);
    QStringList attribute;
    engine->onAttributeChanged = [&](const QString& id, const QString& name, const QString& value) {
        attribute = {id, name, value};
    };
    DebugLines lines;
    raiseCoreEvent();

    // The list stands in parentheses because the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ(attribute, (QStringList{"/quorvanem/Dev/A/IO/ch0", "Name", "Renamed"}));
    ASSERT_EQ(trees.size(), 1u);
    const bridge::DeviceStructure& structure = trees.front();
    ASSERT_EQ(structure.functionBlocks.size(), 1u) << "a later equal id replaces the name";
    EXPECT_EQ(structure.functionBlocks.at("/d/FB/a"), "Renamed filter");
    EXPECT_EQ(structure.device.at("/d"), "Device");
    EXPECT_TRUE(structure.canAddDevices);
    // The record left this flag unset, so it shows that the two permissions are converted
    // separately.
    EXPECT_FALSE(structure.canAddFunctionBlocks);
    EXPECT_TRUE(lines.contains("coreEvent : AttributeChanged"));
}

// The record does carry a channel, yet the tree callback must get an empty structure: for this
// event name the structure is not passed on.
TEST_F(EngineEvents, AnUpdateEndGivesAnEmptyStructureAndOnlyTheSignalRefresh)
{
    DeviceStructureItem channels[] = {{plugin.text("/d/IO/ch"), plugin.text("Channel")}};
    ::DeviceStructure record{};
    record.channels = {1, channels};
    scriptChange("ComponentUpdateEnd", record);
    raiseCoreEvent();
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_TRUE(trees.front().isEmpty());
    clock->advance(milliseconds(400));
    EXPECT_EQ(plugin.catalogueRefreshes, 1);
}

// A refused event filled in no list, so there is none to give back and no change to report.
TEST_F(EngineEvents, ARefusedCoreEventOnlyWritesItsLine)
{
    plugin.coreEvent = [](CoreEventChangesList*) {
        return false;
    };
    DebugLines lines;
    raiseCoreEvent();
    EXPECT_TRUE(lines.contains("Error handling core event"));
    EXPECT_TRUE(trees.empty());
    EXPECT_EQ(plugin.changeListsFreed, 0);
    // Three ticks pass, so a refresh would have run if the event had asked for one.
    clock->advance(milliseconds(600));
    EXPECT_EQ(plugin.catalogueRefreshes, 0) << "no flag was set";
}

TEST_F(EngineEvents, DeviceStatusGoesToTheDevicesCallbackOrToTheLocalRoot)
{
    connectDevices({"/quorvanem/Dev/A", "/quorvanem/Dev/B"});
    scriptStatus(2, true, "/quorvanem/Dev/B");
    raiseDeviceEvent();
    // Both devices were given the same callback, so a single entry shows that the status went to
    // one device and not to each.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].deviceId, "/quorvanem/Dev/B");
    EXPECT_EQ(statuses[0].connectionStatus, bridge::ConnectionStatus::RECONNECTING);
    EXPECT_TRUE(statuses[0].valid);
    EXPECT_EQ(plugin.statusRecordsFreed, 1);

    // Once the local root is registered it hears every device.
    std::vector<bridge::DeviceStatusEvent> atRoot;
    // The next connect must report the local root alone, so the earlier devices are taken off the
    // plug-in's list first.
    plugin.connected.clear();
    ::ConnectionInfo root{};
    root.id = plugin.text("/quorvanem");
    plugin.connected.push_back(root);
    ASSERT_TRUE(engine
                    ->connect(
                        "group", {}, {},
                        [&](const bridge::DeviceStatusEvent& event) { atRoot.push_back(event); },
                        true, ClientType::control)
                    .isSuccess());
    // The script still reports the same device. Its own callback now stays silent and the root's
    // is called, so a status is not delivered twice.
    raiseDeviceEvent();
    EXPECT_EQ(statuses.size(), 1u);
    ASSERT_EQ(atRoot.size(), 1u);
    EXPECT_EQ(atRoot[0].deviceId, "/quorvanem/Dev/B");
}

TEST_F(EngineEvents, InvalidOrUnknownStatusRecordsProduceNoEvent)
{
    connectDevices({"/quorvanem/Dev/A"});
    // The status number itself is a known one, so it is the valid mark alone that stops the event.
    scriptStatus(1, false);
    raiseDeviceEvent();
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(plugin.statusRecordsFreed, 0) << "an invalid record holds nothing";

    DebugLines lines;
    // No status has the number 7, so the conversion fails after the record was filled in. The
    // record must be freed on this path too, or each such event would leak one.
    scriptStatus(7);
    raiseDeviceEvent();
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(lines.anyStartsWith("Error handling device event"));
    EXPECT_EQ(plugin.statusRecordsFreed, 1) << "the record still goes back";

    // A good record straight after the bad one must get through, as one failed event may not stop
    // those that follow.
    scriptStatus(3);
    raiseDeviceEvent();
    ASSERT_EQ(statuses.size(), 1u) << "the loop goes on";
    EXPECT_EQ(statuses[0].connectionStatus, bridge::ConnectionStatus::UNRECOVERABLE);

    plugin.deviceEvent = [](::DeviceStatusEvent*) {
        return false;
    };
    raiseDeviceEvent();
    EXPECT_TRUE(lines.contains("Error handling device event"));
}

TEST_F(EngineEvents, EventsRaisedAfterTheEngineEndedAreDropped)
{
    scriptChange("PropertyValueChanged");
    const CoreEventCallback callback = plugin.coreCallback;
    // Called directly and without running the event loop, so the event is still waiting when the
    // engine is destroyed. Handling it afterwards must not reach the engine or its tree callback.
    callback(nullptr, nullptr);
    engine.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(trees.empty());
}

} // namespace
