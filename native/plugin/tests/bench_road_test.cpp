// Discovery, connecting and events through the C API against the simulated bench.
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "simulated_bench.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using mossbrine::testing::injectBenchFault;
using mossbrine::testing::SimulatedContext;

using mossbrine::testing::text;

const ConnectionInfo* bySerial(const ConnectionInfoList& list, const std::string& serial)
{
    for (size_t i = 0; i < list.count; ++i) {
        if (text(list.items[i].device_serial_number) == serial)
            return &list.items[i];
    }
    return nullptr;
}

// Events that the forwarder handed over, kept for the test's "worker" to handle.
std::mutex eventsMutex;
std::vector<std::pair<void*, void*>> events;

void recordEvent(void* sender, void* args)
{
    const std::lock_guard lock(eventsMutex);
    events.emplace_back(sender, args);
}

std::vector<std::pair<void*, void*>> takeEvents()
{
    const std::lock_guard lock(eventsMutex);
    return std::exchange(events, {});
}

bool connect(SimulatedContext& simulated, const char* connectionString, Client_Type type,
             Connection_Exception& code, CoreEventCallback deviceEvents = nullptr)
{
    code = Connection_Exception::CONTROL_CLIENT_REJECTED; // the app's zeroed cell
    return connect_to_device(&simulated.context, connectionString, deviceEvents, type, &code,
                             false);
}

TEST(BenchRoad, DiscoveryListsTheBenchWithBothAddressFamilies)
{
    SimulatedContext simulated;
    discovery(&simulated.context, false);
    const ConnectionInfoList& list = simulated.context.discovered_devices;
    EXPECT_EQ(bySerial(list, "DevSer0"), nullptr);
    const ConnectionInfo* quenby = bySerial(list, "QV-1001");
    ASSERT_NE(quenby, nullptr);
    EXPECT_EQ(text(quenby->device_connection_string), "daq.nd://127.0.0.1:7420");
    EXPECT_EQ(text(quenby->device_ipv4), "127.0.0.1");
    EXPECT_EQ(text(quenby->device_ipv6), "::1");
    EXPECT_EQ(text(quenby->device_name), "Quenby Q8");
    ASSERT_EQ(quenby->server_capability_count, 2u);
    const OpenDAQServerCapability& native = quenby->server_capabilities[0];
    EXPECT_TRUE(native.has_ipv4);
    EXPECT_TRUE(native.has_ipv6);
    EXPECT_EQ(text(native.connection_string_ipv6), "daq.nd://[::1]:7420");
    ASSERT_GE(quenby->connected_client_count, 1u);
    EXPECT_EQ(text(quenby->connected_clients[0].client_type_name), "ViewOnly");
    EXPECT_FALSE(quenby->is_grouped_device);

    discovery(&simulated.context, true);
    EXPECT_NE(bySerial(simulated.context.discovered_devices, "DevSer0"), nullptr);
    EXPECT_NE(bySerial(simulated.context.discovered_devices, "DevSer1"), nullptr);
}

TEST(BenchRoad, EachClientTypeConnectsWhereControlIsFree)
{
    SimulatedContext simulated;
    Connection_Exception code{};
    discovery(&simulated.context, false);
    ASSERT_TRUE(
        connect(simulated, "daq.nd://127.0.0.1:7420", Client_Type::EXCLUSIVE_CONTROL, code));
    ASSERT_TRUE(connect(simulated, "daq.nd://127.0.0.1:7423", Client_Type::VIEW_ONLY, code));
    ASSERT_EQ(simulated.context.connected_devices.count, 2u);
    const ConnectionInfo& quenby = simulated.context.connected_devices.items[0];
    EXPECT_EQ(text(quenby.device_serial_number), "QV-1001");
    EXPECT_EQ(text(quenby.device_name), "Quenby Q8");
    EXPECT_EQ(text(quenby.device_ipv4), "127.0.0.1");
    EXPECT_EQ(text(quenby.device_ipv6), "::1");
    EXPECT_EQ(text(quenby.device_manufacturer), "Quorvane");
    EXPECT_TRUE(quenby.connected);

    SimulatedContext other;
    EXPECT_TRUE(connect(other, "daq.nd://127.0.0.4:7421", Client_Type::CONTROL, code));
}

TEST(BenchRoad, RefusalsAndLimitsComeBackAsTheirCodes)
{
    SimulatedContext simulated;
    Connection_Exception code{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(connect(simulated, "daq.nd://127.0.0.1:7423", Client_Type::CONTROL, code));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(code, Connection_Exception::CONTROL_CLIENT_REJECTED);
    EXPECT_EQ(simulated.context.error_stack.count, 0u);

    // Vantor takes two clients.
    SimulatedContext first;
    SimulatedContext second;
    ASSERT_TRUE(connect(first, "daq.nd://127.0.0.4:7421", Client_Type::VIEW_ONLY, code));
    ASSERT_TRUE(connect(second, "daq.nd://127.0.0.4:7421", Client_Type::VIEW_ONLY, code));
    EXPECT_FALSE(connect(simulated, "daq.nd://127.0.0.4:7421", Client_Type::VIEW_ONLY, code));
    EXPECT_EQ(code, Connection_Exception::CONNECTION_LIMIT_REACHED);
    ASSERT_EQ(simulated.context.error_stack.count, 1u);
    EXPECT_EQ(text(simulated.context.error_stack.items[0]).rfind("Error connecting to device: ", 0),
              0u);

    EXPECT_FALSE(connect(simulated, "daq.nd://127.0.0.9:1", Client_Type::CONTROL, code));
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
    EXPECT_EQ(simulated.context.connected_devices.count, 0u);
}

TEST(BenchRoad, AConnectThatYieldsNoDeviceIsUndefined)
{
    // The module manager turns a module's missing device into an SDK error.
    SimulatedContext simulated;
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectYieldsNoDevice", "true"));
    Connection_Exception code{};
    const bool connected =
        connect(simulated, "daq.nd://127.0.0.1:7420", Client_Type::CONTROL, code);
    ASSERT_TRUE(injectBenchFault("QV-1001", "ConnectYieldsNoDevice", "false"));
    EXPECT_FALSE(connected);
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
    const ErrorStack& errors = simulated.context.error_stack;
    ASSERT_EQ(errors.count, 1u);
    EXPECT_EQ(text(errors.items[0]).rfind("Error connecting to device: ", 0), 0u);
}

// What the app's worker does with the forwarded events: each goes to both handlers, which
// give back the references they were handed.
struct HandledEvents
{
    std::set<std::string> changeNames;
    std::vector<DeviceStatusEvent> statuses;
    bool identicalEntries = true;
};

HandledEvents handleForwardedEvents(AppContext& context)
{
    HandledEvents handled;
    for (const auto& [sender, args] : takeEvents()) {
        static_cast<daq::IBaseObject*>(sender)->addRef();
        static_cast<daq::IBaseObject*>(args)->addRef();
        CoreEventChangesList changes{};
        if (handle_core_event(&context, sender, args, &changes)) {
            handled.identicalEntries = handled.identicalEntries &&
                                       changes.count == context.connected_devices.count &&
                                       text(changes.items[0].event_name) ==
                                           text(changes.items[changes.count - 1].event_name);
            handled.changeNames.insert(text(changes.items[0].event_name));
            free_core_event_changes_list(changes);
        }
        DeviceStatusEvent status{};
        if (handle_device_event(&context, sender, args, &status))
            handled.statuses.push_back(status);
    }
    return handled;
}

void freeStatuses(HandledEvents& handled)
{
    for (DeviceStatusEvent& status : handled.statuses)
        free_device_status_event(&status);
}

TEST(BenchRoad, CoreEventsOfTwoConnectedDevicesAndDeviceStatusEvents)
{
    takeEvents();
    SimulatedContext simulated(&recordEvent);
    Connection_Exception code{};
    ASSERT_TRUE(
        connect(simulated, "daq.nd://127.0.0.1:7420", Client_Type::CONTROL, code, &recordEvent));
    ASSERT_TRUE(
        connect(simulated, "daq.nd://127.0.0.4:7421", Client_Type::VIEW_ONLY, code, &recordEvent));
    ASSERT_EQ(simulated.context.connected_devices.count, 2u);
    const std::string vantorId = text(simulated.context.connected_devices.items[1].id);

    HandledEvents connecting = handleForwardedEvents(simulated.context);
    EXPECT_TRUE(connecting.identicalEntries);
    EXPECT_TRUE(connecting.changeNames.count("ComponentAdded"));
    freeStatuses(connecting);

    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectionLost"));
    HandledEvents lost = handleForwardedEvents(simulated.context);
    EXPECT_TRUE(lost.changeNames.count("StatusChanged"));
    EXPECT_TRUE(lost.changeNames.count("ConnectionStatusChanged"));
    ASSERT_FALSE(lost.statuses.empty());
    for (const DeviceStatusEvent& status : lost.statuses) {
        EXPECT_EQ(text(status.device_id), vantorId);
        EXPECT_EQ(status.connection_status, ConnectionStatus::RECONNECTING);
        EXPECT_EQ(status.sync_error, SyncError::ERROR);
        EXPECT_EQ(status.sync_tracking, SyncTracking::FREE_RUNNING);
    }
    EXPECT_FALSE(simulated.context.connected_devices.items[1].connected);
    EXPECT_TRUE(simulated.context.connected_devices.items[0].connected);
    freeStatuses(lost);

    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectionRecovered"));
    HandledEvents recovered = handleForwardedEvents(simulated.context);
    ASSERT_FALSE(recovered.statuses.empty());
    EXPECT_EQ(recovered.statuses.back().connection_status, ConnectionStatus::CONNECTED);
    EXPECT_TRUE(simulated.context.connected_devices.items[1].connected);
    freeStatuses(recovered);
}

} // namespace

namespace {

TEST(BenchRoad, ARefusedDisconnectKeepsTheDevicesEventsFlowing)
{
    // Only the device's own handler records: what arrives came through it.
    takeEvents();
    SimulatedContext simulated;
    Connection_Exception code{};
    ASSERT_TRUE(
        connect(simulated, "daq.nd://127.0.0.4:7421", Client_Type::VIEW_ONLY, code, &recordEvent));
    const std::string id = text(simulated.context.connected_devices.items[0].id);
    HandledEvents connecting = handleForwardedEvents(simulated.context);
    freeStatuses(connecting);

    ASSERT_TRUE(injectBenchFault("QV-1002", "RefuseDisconnect"));
    EXPECT_FALSE(disconnect_device(&simulated.context, id.c_str(), false, false, false));
    ASSERT_EQ(simulated.context.connected_devices.count, 1u);
    HandledEvents refused = handleForwardedEvents(simulated.context);
    freeStatuses(refused);

    // The device is still there, and what happens to it still reaches the app.
    ASSERT_TRUE(injectBenchFault("QV-1002", "ConnectionLost"));
    HandledEvents lost = handleForwardedEvents(simulated.context);
    EXPECT_TRUE(lost.changeNames.count("ConnectionStatusChanged"));
    EXPECT_FALSE(lost.statuses.empty());
    EXPECT_FALSE(simulated.context.connected_devices.items[0].connected);
    freeStatuses(lost);

    // The refusal was once: the next disconnect goes through.
    EXPECT_TRUE(disconnect_device(&simulated.context, id.c_str(), false, false, false));
    EXPECT_EQ(simulated.context.connected_devices.count, 0u);
    HandledEvents removed = handleForwardedEvents(simulated.context);
    freeStatuses(removed);
    // The bench is the process's: the next test finds the device connected again.
    EXPECT_TRUE(injectBenchFault("QV-1002", "ConnectionRecovered"));
}

} // namespace
