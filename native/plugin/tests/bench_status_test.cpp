// Storing and XCP slave status through the C API against the bench's own blocks, whose
// properties are built the way the devices build them (an Int "Port", selection addresses),
// and the operation modes of a bench device.
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "simulated_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::SimulatedContext;

using mossbrine::testing::text;
using mossbrine::testing::texts;


struct BenchDevice
{
    const char* name;
    const char* connectionString;
    // Port and address of each XCP slave block, in the device's order.
    std::vector<std::pair<std::string, std::string>> xcp;
    size_t storingBlocks;
};

class BenchStatus : public ::testing::TestWithParam<BenchDevice>
{
protected:
    std::string connectDevice()
    {
        Connection_Exception code{};
        EXPECT_TRUE(connect_to_device(&simulated.context, GetParam().connectionString, nullptr,
                                      Client_Type::CONTROL, &code, false));
        if (simulated.context.connected_devices.count != 1)
            return {};
        return text(simulated.context.connected_devices.items[0].id);
    }

    SimulatedContext simulated;
};

TEST_P(BenchStatus, EveryXcpSlaveBlockReportsItsTransport)
{
    const std::string device = connectDevice();
    ASSERT_FALSE(device.empty());
    Array_Of_F_String ids{};
    ASSERT_TRUE(get_device_xcp_function_block_id_list(&simulated.context, device.c_str(), &ids));
    std::vector<std::string> idTexts = texts(ids);
    free_array_of_f_strings(&ids);
    ASSERT_EQ(idTexts.size(), GetParam().xcp.size());

    std::vector<char*> pointers;
    for (auto& id : idTexts)
        pointers.push_back(id.data());
    XCP_Storing_Status_List list{};
    ASSERT_TRUE(get_xcp_status_list(&simulated.context,
                                    ArrayOfStrings{pointers.size(), pointers.data()}, &list));
    ASSERT_EQ(list.count, GetParam().xcp.size());
    for (size_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(text(list.items[i].global_id), idTexts[i]);
        EXPECT_EQ(text(list.items[i].port), GetParam().xcp[i].first) << i;
        EXPECT_EQ(text(list.items[i].ip_address), GetParam().xcp[i].second) << i;
    }
    free_xcp_storing_status_list(&list);

    XCP_Storing_Status_List byDevice{};
    ASSERT_TRUE(get_xcp_status(&simulated.context, device.c_str(), &byDevice));
    EXPECT_TRUE(byDevice.xcp_available);
    ASSERT_EQ(byDevice.count, GetParam().xcp.size());
    EXPECT_EQ(text(byDevice.items[0].port), GetParam().xcp[0].first);
    free_xcp_storing_status_list(&byDevice);
}

TEST_P(BenchStatus, EveryStoringBlockIsListedAndReported)
{
    const std::string device = connectDevice();
    ASSERT_FALSE(device.empty());
    Array_Of_F_String ids{};
    ASSERT_TRUE(
        get_device_storing_function_block_id_list(&simulated.context, device.c_str(), &ids));
    EXPECT_EQ(ids.count, GetParam().storingBlocks);
    free_array_of_f_strings(&ids);

    Function_Block_Storing_Status_List list{};
    ASSERT_TRUE(get_storing_status(&simulated.context, device.c_str(), &list));
    EXPECT_LE(list.count, GetParam().storingBlocks);
    for (size_t i = 0; i < list.count; ++i)
        EXPECT_FALSE(text(list.items[i].function_block_id).empty()) << i;
    free_function_block_storing_status_list(&list);
}

INSTANTIATE_TEST_SUITE_P(
    BenchDevices, BenchStatus,
    ::testing::Values(BenchDevice{"Quenby",
                                  "daq.nd://127.0.0.1:7420",
                                  {{"5555", "0.0.0.0"},
                                   {"No TransportLayers", "No TransportLayers"},
                                   {"No TcpTransportLayer", "No TcpTransportLayer"}},
                                  2},
                      BenchDevice{"Vantor",
                                  "daq.nd://127.0.0.4:7421",
                                  {{"5555", "No IpAddress"}, {"No Port", "0.0.0.0"}},
                                  1}),
    [](const ::testing::TestParamInfo<BenchDevice>& info) { return std::string(info.param.name); });

// Start and stop on a bench device that offers no safe operation (Vantor: idle and operation):
// start measures and locks it, stop only unlocks it and leaves it measuring.
TEST(BenchModes, ADeviceWithoutSafeOperationIsOnlyUnlockedByStop)
{
    SimulatedContext simulated;
    Connection_Exception code{};
    ASSERT_TRUE(connect_to_device(&simulated.context, "daq.nd://127.0.0.4:7421", nullptr,
                                  Client_Type::CONTROL, &code, false));
    ASSERT_EQ(simulated.context.connected_devices.count, 1u);
    const std::string device = text(simulated.context.connected_devices.items[0].id);
    const auto ptr = simulated.instance.findComponent(device).asPtr<daq::IDevice>();
    ptr.setOperationMode(daq::OperationModeType::Idle);

    ASSERT_TRUE(start(&simulated.context, device.c_str()));
    EXPECT_EQ(ptr.getOperationMode(), daq::OperationModeType::Operation);
    EXPECT_TRUE(ptr.isLocked());
    ASSERT_TRUE(stop(&simulated.context, device.c_str()));
    EXPECT_EQ(ptr.getOperationMode(), daq::OperationModeType::Operation);
    EXPECT_FALSE(ptr.isLocked());
}

} // namespace
