// Function blocks of the reference module through the C API, on an SDK instance that loads the
// module from its module path as the app's instance does.
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <opendaq/instance_builder.h>
#include <string>
#include <unistd.h>

namespace {

// The module file in a folder of its own, as the instance's module path.
struct ModulePath
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mossbrine_ref_fb_" + std::to_string(::getpid()));
    ModulePath()
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path module = REF_FB_MODULE_FILE;
        std::filesystem::create_symlink(module, folder / module.filename());
    }
    ~ModulePath() { std::filesystem::remove_all(folder); }
};

class ReferenceBlocks : public ::testing::Test
{
protected:
    ReferenceBlocks()
    {
        instance = daq::InstanceBuilder()
                       .setModulePath(modules.folder.string())
                       .setGlobalLogLevel(daq::LogLevel::Warn)
                       .build();
        app.instance = static_cast<daq::IInstance*>(instance.addRefAndReturn());
        // The default root device stands for the connection, as after a group connection.
        ConnectionInfo& entry = mossbrine::arrayAppendZeroed(app.connected_devices.items);
        app.connected_devices.count = 1;
        entry.is_grouped_device = true;
    }
    ~ReferenceBlocks() override
    {
        mossbrine::arrayFree(app.connected_devices.items);
        app.connected_devices.count = 0;
        free_context(&app);
        instance = nullptr;
    }

    ModulePath modules;
    daq::InstancePtr instance;
    AppContext app{};
};

TEST_F(ReferenceBlocks, AddConfigureShowAndRemoveAnFftBlockAtTheRoot)
{
    OpenDAQFunctionBlockTypeList types{};
    ASSERT_TRUE(get_available_function_block_types(&app, "", &types));
    bool offered = false;
    for (size_t i = 0; i < types.count; ++i)
        offered = offered || std::string(F_String_cstr(&types.items[i].id)) == "RefFBModuleFFT";
    free_open_daq_function_block_type_list(&types);
    ASSERT_TRUE(offered);

    char* id = nullptr;
    ASSERT_TRUE(add_function_block(&app, "", "RefFBModuleFFT", &id));
    const std::string blockId = id;
    free_char_pointer(id);
    EXPECT_EQ(blockId.rfind(instance.getGlobalId().toStdString() + "/FB/", 0), 0u) << blockId;

    OpenDAQ_Error error{};
    EXPECT_TRUE(set_property(&app, blockId.c_str(), "BlockSize", "256", &error))
        << F_String_cstr(&error.message);
    EXPECT_EQ(static_cast<daq::Int>(instance.findComponent(blockId).getPropertyValue("BlockSize")),
              256);

    TreeNode node{};
    ASSERT_TRUE(get_component(&app, blockId.c_str(), &node));
    EXPECT_STREQ(F_String_cstr(&node.type), "IFunctionBlock");
    EXPECT_GE(node.input_ports_count, 1u);
    EXPECT_GE(node.signals_count, 1u);
    bool blockSizeShown = false;
    for (size_t i = 0; i < node.node_properties_count; ++i)
        blockSizeShown =
            blockSizeShown ||
            (std::string(F_String_cstr(&node.node_properties[i].name)) == "BlockSize" &&
             std::string(F_String_cstr(&node.node_properties[i].value)) == "256");
    EXPECT_TRUE(blockSizeShown);
    free_tree_node(&node);

    EXPECT_TRUE(remove_function_block(&app, "", blockId.c_str()));
    EXPECT_EQ(instance.getFunctionBlocks().getCount(), 0u);
}

} // namespace
