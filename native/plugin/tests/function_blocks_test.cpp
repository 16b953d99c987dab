/*
 * Exercises the plugin's calls for adding, removing and listing function blocks against a bench
 * tree that is built anew for each test. Parents are addressed by global id, and what a call
 * returns is compared with what the tree then holds. Two helpers wrap the calls that hand out
 * memory, copying the results into standard containers and freeing the originals, and they also
 * detect whether a refused call wrote to its output.
 */
#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"
#include "tree_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::TreeBench;

using mossbrine::testing::blockId;
using mossbrine::testing::deviceId;

// Googletest constructs this fixture once per test, so block numbering and locks never carry over
// from one test to another.
class FunctionBlocks : public ::testing::Test
{
protected:
    TreeBench bench;

    // The new id of an add, or "<untouched>" when the output was left as it was.
    std::pair<bool, std::string> add(const char* parent, const char* type)
    {
        // The pointer, not the text, is compared afterwards, so even an empty string written by
        // the call counts as a touched output and is freed.
        char untouched[] = "<untouched>";
        char* id = untouched;
        const bool added = add_function_block(&bench.app, parent, type, &id);
        std::string text = id;
        if (id != untouched)
            free_char_pointer(id);
        return {added, text};
    }

    // A refused call must return false and leave the list alone; the odd starting count of 7 makes
    // any write to it visible.
    std::vector<std::string> typeIds(const char* component, bool expectListed = true)
    {
        OpenDAQFunctionBlockTypeList list{7, nullptr};
        const bool listed = get_available_function_block_types(&bench.app, component, &list);
        EXPECT_EQ(listed, expectListed) << component;
        std::vector<std::string> ids;
        if (!listed) {
            EXPECT_EQ(list.count, 7u) << "untouched";
            return ids;
        }
        // An empty list has to come with a null items pointer, and a filled one with a real
        // pointer.
        EXPECT_EQ(list.count == 0, list.items == nullptr);
        for (size_t i = 0; i < list.count; ++i)
            ids.push_back(F_String_cstr(&list.items[i].id));
        free_open_daq_function_block_type_list(&list);
        EXPECT_EQ(list.items, nullptr);
        return ids;
    }
};

TEST_F(FunctionBlocks, RootIdsAddToTheInstance)
{
    // All three spellings reach the same parent, which the running suffix proves: 1, 2, then 3.
    EXPECT_EQ(add("", "Scaler"), std::make_pair(true, std::string("/quorvanem/FB/Scaler_1")));
    EXPECT_EQ(add("/", "Scaler"), std::make_pair(true, std::string("/quorvanem/FB/Scaler_2")));
    EXPECT_EQ(add("/quorvanem", "Scaler"),
              std::make_pair(true, std::string("/quorvanem/FB/Scaler_3")));
    EXPECT_EQ(bench.root.getFunctionBlocks().getCount(), 3u);
}

TEST_F(FunctionBlocks, AddsUnderDevicesAndBlocks)
{
    // The device already holds the bench's own block, so the next suffix is 2.
    EXPECT_EQ(add(deviceId, "Scaler"),
              std::make_pair(true, std::string(deviceId) + "/FB/Scaler_2"));
    // A nested block answers with its global id.
    EXPECT_EQ(add(blockId, "Nested"), std::make_pair(true, std::string(blockId) + "/FB/Nested_1"));
    EXPECT_EQ(bench.block.getFunctionBlocks().getCount(), 1u);
}

TEST_F(FunctionBlocks, RefusedAddsSayWhetherTheyTouchedTheOutput)
{
    EXPECT_EQ(add(deviceId, "Unknown"), std::make_pair(false, std::string("<untouched>")));
    // A refusal under a device leaves the output as it was, while a refusal under a block, a
    // signal or an unknown id writes an empty string, which the caller must still free.
    EXPECT_EQ(add(blockId, "Unknown"), std::make_pair(false, std::string()));
    EXPECT_EQ(add("/quorvanem/Dev/Dev1/IO/AI/AI0/Sig/AI", "Scaler"),
              std::make_pair(false, std::string()));
    EXPECT_EQ(add("/quorvanem/Nothing", "Scaler"), std::make_pair(false, std::string()));
    // The app's relative form names the device but is not its global id.
    EXPECT_EQ(add("Dev/Dev1", "Scaler"), std::make_pair(false, std::string("<untouched>")));

    bench.device.lock();
    EXPECT_EQ(add(deviceId, "Scaler"), std::make_pair(false, std::string("<untouched>")));
    // The one block left is the one the bench starts with.
    EXPECT_EQ(bench.device.getFunctionBlocks().getCount(), 1u);
}

TEST_F(FunctionBlocks, DeviceParentRemovesByGlobalIdBelowTheRoot)
{
    // Under a device the local id is refused; the block's global id is needed.
    EXPECT_FALSE(remove_function_block(&bench.app, deviceId, "Scaler_1"));
    bench.device.lock();
    EXPECT_FALSE(remove_function_block(&bench.app, deviceId, blockId));
    bench.device.unlock();
    EXPECT_TRUE(remove_function_block(&bench.app, deviceId, blockId));
    EXPECT_EQ(bench.device.getFunctionBlocks().getCount(), 0u);
    EXPECT_FALSE(remove_function_block(&bench.app, deviceId, blockId));
}

TEST_F(FunctionBlocks, BlockParentRemovesNestedBlocksByLocalId)
{
    ASSERT_TRUE(add(blockId, "Nested").first);
    const std::string nested = std::string(blockId) + "/FB/Nested_1";
    // The rule is reversed under a block: the global id is refused and the local id works.
    EXPECT_FALSE(remove_function_block(&bench.app, blockId, nested.c_str()));
    EXPECT_TRUE(remove_function_block(&bench.app, blockId, "Nested_1"));
    EXPECT_EQ(bench.block.getFunctionBlocks().getCount(), 0u);
}

TEST_F(FunctionBlocks, InstanceBlocksAreRemovedWithTheEmptyParent)
{
    ASSERT_TRUE(add("", "Scaler").first);
    // The instance's global id is accepted as a parent for adding but refused for removing, where
    // the empty string is needed.
    EXPECT_FALSE(remove_function_block(&bench.app, "/quorvanem", "/quorvanem/FB/Scaler_1"));
    EXPECT_TRUE(remove_function_block(&bench.app, "", "/quorvanem/FB/Scaler_1"));
    EXPECT_EQ(bench.root.getFunctionBlocks().getCount(), 0u);
    EXPECT_FALSE(remove_function_block(&bench.app, "", "/quorvanem/FB/Scaler_1"));
    EXPECT_FALSE(remove_function_block(&bench.app, "/quorvanem/Nothing", blockId));
}

TEST_F(FunctionBlocks, TypesOfferedUnderEachKindOfComponent)
{
    EXPECT_EQ(typeIds(""), std::vector<std::string>{"Scaler"});
    EXPECT_EQ(typeIds("/"), std::vector<std::string>{"Scaler"});
    EXPECT_EQ(typeIds(deviceId), std::vector<std::string>{"Scaler"});
    EXPECT_EQ(typeIds(blockId), std::vector<std::string>{"Nested"});
    // A component that exists but offers no types still succeeds with an empty list, unlike the
    // unknown ids below, which are refused.
    EXPECT_TRUE(typeIds("/quorvanem/Dev/Dev1/IO/AI/AI0").empty());
    typeIds("/quorvanem/Nothing", false);
    typeIds("Dev/Dev1", false);
}

} // namespace
