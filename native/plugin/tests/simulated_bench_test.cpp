// The tree, write, call, function-block and port functions against a simulated bench device,
// connected through the C API on an SDK instance that loads the simulated devices' module from
// its module path, as the app's instance does.
#include "discovery/connection_info.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "simulated_bench.h"
#include "strings/f_string.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <opendaq/instance_builder.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using mossbrine::testing::text;

// The simulated devices' modules, shared with the other bench tests of this process (a loaded
// module keeps its bench until the process ends), and the reference module in a folder of its
// own for the device's statistics blocks.
std::string modulePath()
{
    static const std::filesystem::path referenceFolder = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("mossbrine_sim_ref_fb_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        const std::filesystem::path module = REF_FB_MODULE_FILE;
        std::filesystem::create_symlink(module, path / module.filename());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("mossbrine_sim_ref_fb_" + std::to_string(::getpid())),
                                        ignored);
        });
        return path;
    }();
    return mossbrine::testing::simulatedModuleFolder() + ";" + referenceFolder.string();
}

// One instance connected to the bench's Q8 for the whole suite, so that what the bench creates
// on its first connection lives outside the tests' object counts.
class SimulatedBench : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        instance = new daq::InstancePtr(daq::InstanceBuilder()
                                            .setModulePath(modulePath())
                                            .setGlobalLogLevel(daq::LogLevel::Warn)
                                            .build());
        app = AppContext{};
        app.instance = static_cast<daq::IInstance*>(instance->addRefAndReturn());
        app.config_request_timeout_ms = 20000;
        Connection_Exception code = Connection_Exception::UNDEFINED;
        ASSERT_TRUE(connect_to_device(&app, "daq.nd://127.0.0.1:7420", nullptr,
                                      Client_Type::CONTROL, &code, false));
        deviceId = text(app.connected_devices.items[0].id);
        warmUp();
    }
    // The bench keeps some state of its own from the first write of each kind on; doing each
    // once here keeps that out of the tests' object counts.
    static void warmUp()
    {
        const std::string channel = deviceId + "/IO/AI0";
        set_attribute(&app, channel.c_str(), "name", "Warm", nullptr);
        set_attribute(&app, channel.c_str(), "name", "AI0", nullptr);
        set_property(&app, deviceId.c_str(), "Label", "\"Warm\"", nullptr);
        set_property(&app, deviceId.c_str(), "Label", "\"Bench Q8\"", nullptr);
        const auto device = instance->findComponent(deviceId).asPtr<daq::IDevice>();
        device.lock();
        device.unlock();
        char* id = nullptr;
        if (add_function_block(&app, deviceId.c_str(), "RefFBModuleStatistics", &id)) {
            remove_function_block(&app, deviceId.c_str(), id);
            free_char_pointer(id);
        }
    }
    static void TearDownTestSuite()
    {
        mossbrine::releaseConnectionInfoList(app.connected_devices);
        free_context(&app);
        delete instance;
        instance = nullptr;
    }

    daq::DevicePtr device() const
    {
        return instance->findComponent(deviceId).asPtr<daq::IDevice>();
    }
    std::string channelId() const { return deviceId + "/IO/AI0"; }

    static daq::InstancePtr* instance;
    static AppContext app;
    static std::string deviceId;
};

daq::InstancePtr* SimulatedBench::instance = nullptr;
AppContext SimulatedBench::app{};
std::string SimulatedBench::deviceId;

const NodeProperty* propertyNamed(const TreeNode& node, const std::string& name)
{
    for (size_t i = 0; i < node.node_properties_count; ++i)
        if (text(node.node_properties[i].name) == name)
            return &node.node_properties[i];
    return nullptr;
}

TEST_F(SimulatedBench, DevicePropertiesAndCallablesBecomeRecords)
{
    TreeNode node{};
    ASSERT_TRUE(get_component(&app, deviceId.c_str(), &node));
    EXPECT_EQ(text(node.type), "IDevice");
    const NodeProperty* rate = propertyNamed(node, "SampleRate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(text(rate->type), "int");
    EXPECT_EQ(rate->min_value, 1.0);
    EXPECT_EQ(rate->max_value, 100000.0);
    EXPECT_NE(text(rate->unit).find("Hz"), std::string::npos);
    const NodeProperty* range = propertyNamed(node, "InputRange");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(text(range->type), "int");
    EXPECT_NE(text(range->possible_values).find("10 V"), std::string::npos);
    for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
             {"Gain", "float"}, {"Label", "string"}, {"Highpass", "bool"}}) {
        const NodeProperty* property = propertyNamed(node, name);
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(text(property->type), type) << name;
    }
    const NodeProperty* configuration = propertyNamed(node, "Configuration");
    ASSERT_NE(configuration, nullptr);
    bool callableShown = false;
    for (size_t i = 0; i < configuration->children_count; ++i)
        callableShown =
            callableShown ||
            (text(configuration->children[i].name) == "GetConfigurations" &&
             text(configuration->children[i].type) == "func" &&
             text(configuration->children[i].value).find("CallableInfo") != std::string::npos);
    EXPECT_TRUE(callableShown);
    free_tree_node(&node);

    TreeNode status{};
    ASSERT_TRUE(get_status_subtree(&app, "", &status)) << "the root ids start at the device";
    EXPECT_EQ(text(status.attributes.global_id), deviceId);
    EXPECT_EQ(status.node_properties_count, 0u);
    free_tree_node(&status);
}

TEST_F(SimulatedBench, WritesAnswerAndALockedDeviceRefuses)
{
    OpenDAQ_Error error{};
    ASSERT_TRUE(set_property(&app, deviceId.c_str(), "Label", "\"Bench under test\"", &error));
    EXPECT_FALSE(set_property(&app, deviceId.c_str(), "Missing", "1", &error));
    EXPECT_EQ(text(error.message), "Error setting the property: The property with the given name "
                                   "is not part of the property object");
    free_f_string(error.message);

    device().lock();
    error = OpenDAQ_Error{};
    EXPECT_FALSE(set_property(&app, deviceId.c_str(), "Label", "\"Locked\"", &error));
    EXPECT_EQ(error.code, 2);
    free_f_string(error.message);
    char* result = nullptr;
    EXPECT_TRUE(
        run_function(&app, deviceId.c_str(), "Configuration.GetConfigurations", "", &result))
        << "a const function runs on a locked device";
    EXPECT_NE(std::string(result ? result : "").find("List"), std::string::npos);
    free_char_pointer(result);
    device().unlock();
    EXPECT_TRUE(set_property(&app, deviceId.c_str(), "Label", "\"Bench Q8\"", nullptr));
}

TEST_F(SimulatedBench, RenamingAnAiChannelRenamesItsSignal)
{
    ASSERT_TRUE(set_attribute(&app, channelId().c_str(), "name", "Left arm", nullptr));
    const auto channel = instance->findComponent(channelId()).asPtr<daq::IChannel>();
    EXPECT_EQ(channel.getSignals().getItemAt(0).getName(), "Left arm");
    ASSERT_TRUE(set_attribute(&app, channelId().c_str(), "name", "AI0", nullptr));
}

TEST_F(SimulatedBench, FunctionBlocksOfTheDeviceAreAddedWiredAndRemoved)
{
    OpenDAQFunctionBlockTypeList types{};
    ASSERT_TRUE(get_available_function_block_types(&app, deviceId.c_str(), &types));
    std::vector<std::string> ids;
    for (size_t i = 0; i < types.count; ++i)
        ids.push_back(text(types.items[i].id));
    free_open_daq_function_block_type_list(&types);
    // The maker's types in the bench's order, then the one this test's bench adds.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), "QNStoringVrk");
    EXPECT_EQ(ids[1], "QNXcpSlave");
    EXPECT_EQ(ids.back(), "RefFBModuleStatistics");

    char* id = nullptr;
    ASSERT_TRUE(add_function_block(&app, deviceId.c_str(), "RefFBModuleStatistics", &id));
    const std::string blockId = id;
    free_char_pointer(id);
    const auto block = instance->findComponent(blockId).asPtr<daq::IFunctionBlock>();
    ASSERT_TRUE(block.assigned());
    ASSERT_GT(block.getInputPorts().getCount(), 0u);
    const auto signal =
        instance->findComponent(channelId()).asPtr<daq::IChannel>().getSignals().getItemAt(0);
    ASSERT_TRUE(
        assign_input_port(&app, 0, blockId.c_str(), signal.getGlobalId().toStdString().c_str()));
    EXPECT_EQ(block.getInputPorts().getItemAt(0).getSignal(), signal);
    EXPECT_TRUE(remove_input_port(&app, 0, blockId.c_str()));
    EXPECT_TRUE(remove_function_block(&app, deviceId.c_str(), blockId.c_str()));
    EXPECT_FALSE(instance->findComponent(blockId).assigned());
}

} // namespace
