#include "growable_array.h"
#include "live_tree.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "strings/f_string.h"
#include "tree_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::addLiveDevice;
using mossbrine::testing::addSignal;
using mossbrine::testing::StandInBench;
using mossbrine::testing::texts;
using mossbrine::testing::valueDescriptor;

class ChannelTags : public ::testing::Test
{
protected:
    ChannelTags()
    {
        auto& device = addLiveDevice(bench, "dev1");
        const auto out = device.addChannel("do0", "DO");
        out.getTags().add("DO");
        const auto in = device.addChannel("ai0");
        in.getTags().add("AI");
        in.getTags().add("DO");
        addSignal(in, "a", valueDescriptor());
        addSignal(in, "b", valueDescriptor());
        device.addChannel("empty");
        device.addBlock("fb", "Block");
    }
    ~ChannelTags() override
    {
        free_f_string(error.message);
        free_context(&context);
    }

    StandInBench bench;
    AppContext context = bench.makeContext();
    OpenDAQ_Error error{};
};

TEST_F(ChannelTags, TagsAreDistinctAndSorted)
{
    Array_Of_F_String tags{};
    ASSERT_TRUE(get_instance_channel_tags(&context, &tags, &error));
    EXPECT_EQ(texts(tags), (std::vector<std::string>{"AI", "DO"}));
    EXPECT_EQ(tags.capacity, 2u);
    free_array_of_f_strings(&tags);
}

TEST_F(ChannelTags, AChannelListsTheGlobalIdsOfItsSignals)
{
    Array_Of_F_String signals{};
    ASSERT_TRUE(get_channel_signals(&context, "Dev/dev1/IO/AI/ai0", &signals, &error));
    EXPECT_EQ(texts(signals), (std::vector<std::string>{"/quorvanem/Dev/dev1/IO/AI/ai0/Sig/a",
                                                        "/quorvanem/Dev/dev1/IO/AI/ai0/Sig/b"}));
    free_array_of_f_strings(&signals);
    ASSERT_TRUE(get_channel_signals(&context, "Dev/dev1/IO/AI/empty", &signals, &error));
    EXPECT_EQ(signals.count, 0u);
    free_array_of_f_strings(&signals);
}

TEST_F(ChannelTags, RefusalsCarryTheirMessages)
{
    Array_Of_F_String signals{};
    EXPECT_FALSE(get_channel_signals(&context, nullptr, &signals, &error));
    EXPECT_EQ(error.code, 0);
    EXPECT_STREQ(F_String_cstr(&error.message), "AppContext, device_id or output not set");
    EXPECT_FALSE(get_channel_signals(&context, "Dev/none", &signals, &error));
    EXPECT_STREQ(F_String_cstr(&error.message),
                 "Instance does not contain the component you are looking for");
    EXPECT_FALSE(get_channel_signals(&context, "Dev/dev1/FB/fb", &signals, &error));
    EXPECT_EQ(error.code, 1) << "a function block is not a channel: the SDK's error";
    EXPECT_FALSE(get_instance_channel_tags(nullptr, &signals, nullptr));
    free_array_of_f_strings(&signals);
}

// The tree bench's channel AI0 carries "AI" and "Main"; here Dev2's channel CH carries "AI" too.
class TagChannels : public ::testing::Test
{
protected:
    TagChannels()
    {
        const auto other = bench.root.findComponent("/quorvanem/Dev/Dev2/IO/CH");
        other.getTags().add("AI");
    }

    static std::vector<std::string> globalIds(const TreeNode* nodes, size_t count)
    {
        std::vector<std::string> ids;
        for (size_t i = 0; i < count; ++i)
            ids.emplace_back(F_String_cstr(&nodes[i].attributes.global_id));
        return ids;
    }

    mossbrine::testing::TreeBench bench;
};

TEST_F(TagChannels, ChannelsCarryingTheTagComeAsCompleteNodes)
{
    TreeNode* nodes = nullptr;
    size_t count = 0;
    ASSERT_TRUE(get_instance_tag_channels(&bench.app, "AI", &nodes, &count));
    EXPECT_EQ(globalIds(nodes, count), (std::vector<std::string>{"/quorvanem/Dev/Dev1/IO/AI/AI0",
                                                                 "/quorvanem/Dev/Dev2/IO/CH"}));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(mossbrine::arrayLength(nodes), count);
    EXPECT_GT(nodes[0].signals_count, 0u) << "the node is filled like get_component fills it";
    EXPECT_STREQ(F_String_cstr(&nodes[0].attributes.tags), "[AI,Main]");
    free_instance_tag_channels(nodes, count);
}

TEST_F(TagChannels, TheTagMatchesExactly)
{
    struct Case
    {
        const char* tag;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        {"Main", {"/quorvanem/Dev/Dev1/IO/AI/AI0"}},
        {"ai", {}},
        {"A", {}},
        {"", {}},
        {"Nobody", {}},
    };
    for (const auto& c : cases) {
        TreeNode marker{};
        TreeNode* nodes = &marker; // overwritten by the call
        size_t count = 7;
        ASSERT_TRUE(get_instance_tag_channels(&bench.app, c.tag, &nodes, &count)) << c.tag;
        EXPECT_EQ(globalIds(nodes, count), c.ids) << c.tag;
        if (c.ids.empty()) {
            EXPECT_EQ(nodes, nullptr) << c.tag;
        }
        free_instance_tag_channels(nodes, count);
    }
}

TEST_F(TagChannels, ChannelsWhoseNodeCannotBeFilledAreLeftOut)
{
    bench.disconnect(); // without a connected device get_component fills no node
    TreeNode* nodes = nullptr;
    size_t count = 7;
    ASSERT_TRUE(get_instance_tag_channels(&bench.app, "AI", &nodes, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(nodes, nullptr);
}

TEST_F(TagChannels, MissingArgumentsLeaveTheOutputsUntouched)
{
    TreeNode marker{};
    TreeNode* nodes = &marker;
    size_t count = 7;
    EXPECT_FALSE(get_instance_tag_channels(nullptr, "AI", &nodes, &count));
    EXPECT_FALSE(get_instance_tag_channels(&bench.app, nullptr, &nodes, &count));
    EXPECT_FALSE(get_instance_tag_channels(&bench.app, "AI", nullptr, &count));
    EXPECT_FALSE(get_instance_tag_channels(&bench.app, "AI", &nodes, nullptr));
    EXPECT_EQ(nodes, &marker);
    EXPECT_EQ(count, 7u);
}

} // namespace
