#include "connect/add_device_config.h"
#include "discovery/connection_info.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "stand_in_root.h"

#include <atomic>
#include <coreobjects/property_ptr.h>
#include <gtest/gtest.h>
#include <opendaq/context.h>
#include <string>

namespace {

using mossbrine::testing::AddOutcome;
using mossbrine::testing::deviceInfo;
using mossbrine::testing::StandInBench;

using mossbrine::testing::text;

daq::Int intValue(const daq::PropertyObjectPtr& object, const char* path)
{
    return object.getPropertyValue(path).asPtr<daq::IInteger>().getValue();
}

bool boolValue(const daq::PropertyObjectPtr& object, const char* path)
{
    return object.getPropertyValue(path).asPtr<daq::IBoolean>().getValue();
}

daq::PropertyObjectPtr transportLayer(daq::Int heartbeat)
{
    auto layer = daq::PropertyObject();
    layer.addProperty(daq::BoolProperty("MonitoringEnabled", false));
    layer.addProperty(daq::IntProperty("InactivityTimeout", 1500));
    layer.addProperty(daq::IntProperty("HeartbeatPeriod", heartbeat));
    auto protocol = daq::PropertyObject();
    protocol.addProperty(daq::ObjectProperty("TransportLayerConfig", layer));
    return protocol;
}

TEST(TransportLayerMonitoring, TheHeartbeatStaysBelowTheInactivityTimeout)
{
    struct Case
    {
        int64_t timeout;
        daq::Int inactivity;
        daq::Int heartbeat;
    };
    const Case cases[] = {
        {1500, 1500, 1000}, {1000, 1000, 500}, {150, 150, 100}, {0, 1500, 1000}, {-3, 1500, 1000}};
    for (const Case& c : cases) {
        const auto protocol = transportLayer(1000);
        mossbrine::configureTransportLayerMonitoring(protocol, c.timeout);
        EXPECT_TRUE(boolValue(protocol, "TransportLayerConfig.MonitoringEnabled")) << c.timeout;
        EXPECT_EQ(intValue(protocol, "TransportLayerConfig.InactivityTimeout"), c.inactivity)
            << c.timeout;
        EXPECT_EQ(intValue(protocol, "TransportLayerConfig.HeartbeatPeriod"), c.heartbeat)
            << c.timeout;
    }
}

TEST(TransportLayerMonitoring, ALayerWithoutTimeoutsOnlyGetsMonitoring)
{
    auto layer = daq::PropertyObject();
    layer.addProperty(daq::BoolProperty("MonitoringEnabled", false));
    auto protocol = daq::PropertyObject();
    protocol.addProperty(daq::ObjectProperty("TransportLayerConfig", layer));
    mossbrine::configureTransportLayerMonitoring(protocol, 2000);
    EXPECT_TRUE(boolValue(protocol, "TransportLayerConfig.MonitoringEnabled"));
}

class Connecting : public ::testing::Test
{
protected:
    ~Connecting() override
    {
        mossbrine::releaseConnectionInfoList(context.connected_devices);
        free_context(&context);
    }

    bool connect(const char* target = "daq.nd://10.0.0.5", Client_Type type = Client_Type::CONTROL,
                 bool grouped = false)
    {
        code = Connection_Exception::CONTROL_CLIENT_REJECTED; // the app's zeroed cell
        return connect_to_device(&context, target, nullptr, type, &code, grouped);
    }

    std::string lastError() const
    {
        const ErrorStack& stack = context.error_stack;
        return stack.count == 0 ? "" : text(stack.items[stack.count - 1]);
    }

    StandInBench bench;
    AppContext context = bench.makeContext();
    Connection_Exception code = Connection_Exception::CONTROL_CLIENT_REJECTED;
};

TEST_F(Connecting, TheAddDeviceConfigurationCarriesClientTypeAndTimeouts)
{
    set_connection_timeouts(&context, 5000, 1000);
    ASSERT_TRUE(connect("daq.nd://10.0.0.5", Client_Type::VIEW_ONLY));
    const auto& config = bench.root->lastAddConfig;
    ASSERT_TRUE(config.assigned());
    const char* device = "Device.OpenDAQNativeConfiguration.";
    const char* streaming = "Streaming.OpenDAQNativeStreaming.TransportLayerConfig.";
    EXPECT_EQ(intValue(config, (std::string(device) + "ConfigProtocolRequestTimeout").c_str()),
              5000);
    for (const std::string& layer :
         {std::string(device) + "TransportLayerConfig.", std::string(streaming)}) {
        EXPECT_TRUE(boolValue(config, (layer + "MonitoringEnabled").c_str())) << layer;
        EXPECT_EQ(intValue(config, (layer + "InactivityTimeout").c_str()), 1000) << layer;
        EXPECT_EQ(intValue(config, (layer + "HeartbeatPeriod").c_str()), 500) << layer;
    }
    EXPECT_EQ(intValue(config, (std::string(device) + "TransportLayerConfig.ClientType").c_str()),
              2);
    EXPECT_EQ(intValue(config, (std::string(streaming) + "ClientType").c_str()), 0);
}

TEST_F(Connecting, WithoutTimeoutsTheDefaultsStay)
{
    context.config_request_timeout_ms = 0;
    ASSERT_TRUE(connect());
    const auto& config = bench.root->lastAddConfig;
    EXPECT_EQ(intValue(config, "Device.OpenDAQNativeConfiguration.ConfigProtocolRequestTimeout"),
              10000);
    EXPECT_EQ(intValue(config,
                       "Device.OpenDAQNativeConfiguration.TransportLayerConfig.InactivityTimeout"),
              1500);
    EXPECT_TRUE(boolValue(
        config, "Streaming.OpenDAQNativeStreaming.TransportLayerConfig.MonitoringEnabled"));
}

TEST_F(Connecting, TheEntryDescribesTheDeviceWithNameAndAddressesOfItsDiscoveredEntry)
{
    auto discovered = deviceInfo("daq.nd://[fe80::1]", "Amplifier in the hall", "Amp", "A-1");
    auto capability = daq::ServerCapability("OpenDAQNativeConfiguration", "Native",
                                            daq::ProtocolType::Configuration);
    capability.addAddress("fe80::1");
    capability.addAddress("10.0.0.5");
    discovered.addServerCapability(capability);
    bench.root->available = {discovered};
    discovery(&context, false);

    bench.root->nextInfo = deviceInfo("daq.nd://10.0.0.5", "Amplifier", "Amp", "A-1");
    bench.root->nextOffersDeviceTypes = true;
    ASSERT_TRUE(connect());
    ASSERT_EQ(context.connected_devices.count, 1u);
    const ConnectionInfo& entry = context.connected_devices.items[0];
    EXPECT_NE(entry.device, nullptr);
    EXPECT_EQ(text(entry.id), "/quorvanem/Dev/Device_1");
    EXPECT_EQ(text(entry.device_name), "Amplifier in the hall");
    EXPECT_EQ(text(entry.device_address), "daq.nd://10.0.0.5");
    EXPECT_EQ(text(entry.device_connection_string), "daq.nd://10.0.0.5");
    EXPECT_EQ(text(entry.device_serial_number), "A-1");
    EXPECT_EQ(text(entry.device_model), "Amp");
    EXPECT_EQ(text(entry.device_location), "Lab");
    EXPECT_EQ(text(entry.device_manufacturer), "Maker");
    EXPECT_EQ(text(entry.device_ipv4), "10.0.0.5");
    EXPECT_EQ(text(entry.device_ipv6), "fe80::1");
    EXPECT_TRUE(entry.connected);
    EXPECT_TRUE(entry.can_manipulate_subdevices);
    EXPECT_FALSE(entry.is_grouped_device);
}

TEST_F(Connecting, TheDiscoveredNameIsTakenOnlyWhenItHelps)
{
    bench.root->available = {deviceInfo("daq.nd://a", "", "Amp", "A-1"),
                             deviceInfo("daq.nd://b", "Discovered root", "QuorvaneM", "Q-1")};
    discovery(&context, false);
    bench.root->nextInfo = deviceInfo("daq.nd://a", "Info name", "Amp", "A-1");
    ASSERT_TRUE(connect());
    // The component's own name, since the discovered entry has none.
    EXPECT_EQ(text(context.connected_devices.items[0].device_name), "Device_1");
    EXPECT_FALSE(context.connected_devices.items[0].can_manipulate_subdevices);
}

std::atomic<int> deviceEvents{0};

void countDeviceEvent(void* sender, void* args)
{
    ++deviceEvents;
    // What the app's worker does later: hand both references back.
    DeviceStatusEvent status{};
    handle_device_event(nullptr, sender, args, &status);
}

TEST_F(Connecting, ConnectingAgainListsAndSubscribesEveryDeviceOnce)
{
    code = Connection_Exception::CONTROL_CLIENT_REJECTED;
    ASSERT_TRUE(connect_to_device(&context, "daq.nd://10.0.0.5", &countDeviceEvent,
                                  Client_Type::CONTROL, &code, false));
    ASSERT_TRUE(connect_to_device(&context, "daq.nd://10.0.0.6", &countDeviceEvent,
                                  Client_Type::CONTROL, &code, false));
    ASSERT_EQ(context.connected_devices.count, 2u);
    EXPECT_EQ(text(context.connected_devices.items[0].id), "/quorvanem/Dev/Device_1");
    EXPECT_EQ(text(context.connected_devices.items[1].id), "/quorvanem/Dev/Device_2");
    EXPECT_EQ(context.connected_devices.items[0].device,
              static_cast<daq::IBaseObject*>(bench.rootDevice.getDevices().getItemAt(0)));

    const auto first = bench.rootDevice.getDevices().getItemAt(0);
    EXPECT_EQ(first.getOnComponentCoreEvent().getSubscriberCount(), 1u);
    deviceEvents = 0;
    first.getOnComponentCoreEvent().trigger(first, daq::CoreEventArgs(120, nullptr));
    EXPECT_EQ(deviceEvents, 1);
}

TEST_F(Connecting, RefusalsReportTheirCodes)
{
    struct Case
    {
        AddOutcome outcome;
        Connection_Exception expected;
        const char* error; // the newest error-stack text, "" for none
    };
    const Case cases[] = {
        {AddOutcome::ControlClientRejected, Connection_Exception::CONTROL_CLIENT_REJECTED, ""},
        {AddOutcome::ConnectionLimitReached, Connection_Exception::CONNECTION_LIMIT_REACHED,
         "Error connecting to device: The device takes no more connections"},
        {AddOutcome::OtherError, Connection_Exception::UNDEFINED,
         "Error connecting to device: No device answers at that address"},
        {AddOutcome::NoDevice, Connection_Exception::UNDEFINED, "ERROR: Device not assigned! "},
    };
    for (const Case& c : cases) {
        bench.root->addOutcome = c.outcome;
        const size_t errorsBefore = context.error_stack.count;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(connect());
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.expected) << static_cast<int>(c.outcome);
        EXPECT_EQ(context.connected_devices.count, 0u);
        if (c.error[0] == '\0') {
            EXPECT_EQ(context.error_stack.count, errorsBefore);
            EXPECT_EQ(output, "Another client controls the device\n");
        } else {
            EXPECT_EQ(context.error_stack.count, errorsBefore + 1);
            EXPECT_EQ(lastError(), c.error);
        }
    }
}

TEST_F(Connecting, AGroupConnectFailsAsUndefinedUntilGroupsAreAvailable)
{
    EXPECT_FALSE(connect("groupA", Client_Type::CONTROL, true));
    EXPECT_EQ(code, Connection_Exception::UNDEFINED);
}

TEST_F(Connecting, WithoutAnInstanceNothingConnects)
{
    AppContext empty{};
    Connection_Exception result = Connection_Exception::CONTROL_CLIENT_REJECTED;
    EXPECT_FALSE(
        connect_to_device(&empty, "daq.nd://x", nullptr, Client_Type::CONTROL, &result, false));
    EXPECT_EQ(result, Connection_Exception::UNDEFINED);
    free_context(&empty);
    EXPECT_FALSE(
        connect_to_device(nullptr, "daq.nd://x", nullptr, Client_Type::CONTROL, &result, false));
}

} // namespace
