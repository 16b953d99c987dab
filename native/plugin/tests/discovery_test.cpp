#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "stand_in_root.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::deviceInfo;
using mossbrine::testing::StandInBench;

using mossbrine::testing::text;

std::vector<std::string> names(const ConnectionInfoList& list)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < list.count; ++i)
        out.push_back(text(list.items[i].device_name));
    return out;
}

class Discovery : public ::testing::Test
{
protected:
    Discovery()
    {
        bench.root->available = {deviceInfo("daq.nd://10.0.0.5", "Amplifier", "Amp", "A-1"),
                                 deviceInfo("daqref://device0", "Reference", "Ref", "R-1"),
                                 deviceInfo("quorvanem://device", "Local root", "QuorvaneM"),
                                 deviceInfo("daq.nd://10.0.0.6", "Logger", "Log", "L-1")};
        bench.root->configurations = {"A", "B"};
    }
    ~Discovery() override { free_context(&context); }

    StandInBench bench;
    AppContext context = bench.makeContext();
};

TEST_F(Discovery, ListsNetworkDevicesFirstThenOneGroupEntryPerConfiguration)
{
    discovery(&context, false);
    const ConnectionInfoList& list = context.discovered_devices;
    EXPECT_EQ(names(list), (std::vector<std::string>{"Amplifier", "Logger", "A", "B"}));

    const ConnectionInfo& device = list.items[0];
    EXPECT_EQ(device.device, nullptr);
    EXPECT_EQ(text(device.id), "");
    EXPECT_EQ(text(device.device_address), "daq.nd://10.0.0.5");
    EXPECT_EQ(text(device.device_connection_string), "daq.nd://10.0.0.5");
    EXPECT_EQ(text(device.device_serial_number), "A-1");
    EXPECT_EQ(text(device.device_model), "Amp");
    EXPECT_EQ(text(device.device_location), "Lab");
    EXPECT_EQ(text(device.device_manufacturer), "Maker");
    EXPECT_FALSE(device.connected);
    EXPECT_FALSE(device.is_grouped_device);

    const ConnectionInfo& group = list.items[3];
    EXPECT_EQ(group.device, nullptr);
    EXPECT_EQ(text(group.id), "/quorvanem");
    EXPECT_EQ(text(group.device_address), "quorvanem://device");
    EXPECT_EQ(text(group.device_connection_string), "B");
    EXPECT_EQ(text(group.device_serial_number), "B");
    EXPECT_EQ(text(group.device_location), "QuorvaneM");
    EXPECT_EQ(text(group.device_model), "QuorvaneM");
    EXPECT_EQ(text(group.device_manufacturer), "");
    EXPECT_TRUE(group.is_grouped_device);
    EXPECT_EQ(group.server_capability_count, 0u);
    EXPECT_EQ(group.connected_clients, nullptr);
}

TEST_F(Discovery, ReferenceDevicesAreListedOnlyWhenAskedFor)
{
    discovery(&context, true);
    EXPECT_EQ(names(context.discovered_devices),
              (std::vector<std::string>{"Amplifier", "Reference", "Logger", "A", "B"}));
}

TEST_F(Discovery, ASecondDiscoveryReplacesTheFirst)
{
    discovery(&context, true);
    bench.root->available.pop_back();
    bench.root->configurations = {"C"};
    discovery(&context, false);
    EXPECT_EQ(names(context.discovered_devices), (std::vector<std::string>{"Amplifier", "C"}));
}

TEST_F(Discovery, CapabilitiesGiveBothAddressFamiliesAndClientsTheirProtocols)
{
    auto info = deviceInfo("daq.nd://[fe80::1]", "Dual stack", "Dual", "D-1");
    auto native = daq::ServerCapability("OpenDAQNativeConfiguration", "OpenDAQNativeConfiguration",
                                        daq::ProtocolType::ConfigurationAndStreaming);
    native.addConnectionString("daq.nd://10.0.0.5:7420");
    native.addConnectionString("daq.nd://[fe80::1]:7420");
    native.addAddress("fe80::1");
    native.addAddress("10.0.0.5");
    info.addServerCapability(native);
    auto streaming = daq::ServerCapability("OpenDAQLTStreaming", "OpenDAQLTStreaming",
                                           daq::ProtocolType::Streaming);
    streaming.addConnectionString("daq.lt://10.0.0.7");
    streaming.addAddress("10.0.0.7");
    streaming.addAddress("fe80::2");
    info.addServerCapability(streaming);
    info.addConnectedClient(daq::ConnectedClientInfo("10.0.0.9", daq::ProtocolType::Configuration,
                                                     "OpenDAQNativeConfiguration", "Control",
                                                     "workstation"));
    info.addConnectedClient(daq::ConnectedClientInfo("10.0.0.10", daq::ProtocolType::Unknown,
                                                     "Other", "ViewOnly", "tablet"));
    bench.root->available = {info};
    bench.root->configurations = {};

    discovery(&context, false);
    ASSERT_EQ(context.discovered_devices.count, 1u);
    const ConnectionInfo& entry = context.discovered_devices.items[0];
    EXPECT_EQ(text(entry.device_ipv6), "fe80::1");
    EXPECT_EQ(text(entry.device_ipv4), "10.0.0.5");

    ASSERT_EQ(entry.server_capability_count, 2u);
    const OpenDAQServerCapability& first = entry.server_capabilities[0];
    EXPECT_EQ(text(first.name), "OpenDAQNativeConfiguration");
    EXPECT_TRUE(first.has_ipv4);
    EXPECT_TRUE(first.has_ipv6);
    EXPECT_EQ(text(first.connection_string_ipv4), "daq.nd://10.0.0.5:7420");
    EXPECT_EQ(text(first.connection_string_ipv6), "daq.nd://[fe80::1]:7420");
    const OpenDAQServerCapability& second = entry.server_capabilities[1];
    EXPECT_TRUE(second.has_ipv4);
    EXPECT_FALSE(second.has_ipv6);

    ASSERT_EQ(entry.connected_client_count, 2u);
    EXPECT_EQ(text(entry.connected_clients[0].address), "10.0.0.9");
    EXPECT_EQ(entry.connected_clients[0].protocol_type, Protocol_Type::CONFIGURATION);
    EXPECT_EQ(text(entry.connected_clients[0].protocol_name), "OpenDAQNativeConfiguration");
    EXPECT_EQ(text(entry.connected_clients[0].client_type_name), "Control");
    EXPECT_EQ(text(entry.connected_clients[0].host_name), "workstation");
    EXPECT_EQ(entry.connected_clients[1].protocol_type, Protocol_Type::UNKNOWN);
}

TEST_F(Discovery, AFailingConfigurationStoreStillListsTheNetworkDevices)
{
    bench.root->configurationFails = true;
    testing::internal::CaptureStderr();
    discovery(&context, false);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(names(context.discovered_devices), (std::vector<std::string>{"Amplifier", "Logger"}));
    EXPECT_NE(output.find("The configuration folder cannot be read"), std::string::npos);
}

TEST_F(Discovery, AFailingDeviceListingLeavesAnEmptyList)
{
    discovery(&context, false);
    bench.root->available = {daq::DeviceInfoPtr()};
    testing::internal::CaptureStderr();
    discovery(&context, false);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(context.discovered_devices.count, 0u);
    EXPECT_EQ(context.discovered_devices.items, nullptr);
}

TEST_F(Discovery, DeviceDiscoveryOfTheRootListsItsAvailableDevicesWithoutGroups)
{
    for (const char* id : {"", "/", "/quorvanem"}) {
        ConnectionInfoList list{};
        ASSERT_TRUE(device_discovery(&context, id, false, &list)) << id;
        EXPECT_EQ(names(list), (std::vector<std::string>{"Amplifier", "Logger"})) << id;
        free_connection_info_list(&list);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.items, nullptr);
    }
}

TEST_F(Discovery, DeviceDiscoveryOfAnUnknownIdIsFalseWithAnEmptyList)
{
    bench.root->addSubDevice("Dev1");
    for (const char* id : {"/quorvanem/Dev/Missing", "/quorvanem/Dev"}) {
        ConnectionInfoList list{};
        EXPECT_FALSE(device_discovery(&context, id, true, &list)) << id;
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.items, nullptr);
    }
    ConnectionInfoList list{};
    EXPECT_TRUE(device_discovery(&context, "/quorvanem/Dev/Dev1", true, &list));
    EXPECT_EQ(list.count, 0u);
    EXPECT_FALSE(device_discovery(nullptr, "", true, &list));
}

TEST(DiscoveryCounts, AvailableDevicesCountIsAlwaysZero)
{
    EXPECT_EQ(get_available_devices_count(nullptr, nullptr), 0);
}

} // namespace
