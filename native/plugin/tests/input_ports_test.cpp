#include "mossbrine/mossbrine_plugin.h"
#include "strings/f_string.h"
#include "tree_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::TreeBench;

using mossbrine::testing::blockId;
const std::string aiId = "/quorvanem/Dev/Dev1/IO/AI/AI0/Sig/AI";
const std::string timeId = "/quorvanem/Dev/Dev1/IO/AI/AI0/Sig/Time";
const std::string otherId = "/quorvanem/Dev/Dev2/IO/CH/Sig/V";

class InputPorts : public ::testing::Test
{
protected:
    TreeBench bench;

    daq::SignalPtr signalAt(size_t position) const
    {
        return bench.block.getInputPorts().getItemAt(position).getSignal();
    }
};

TEST_F(InputPorts, AssignConnectsAndReplaces)
{
    ASSERT_TRUE(assign_input_port(&bench.app, 0, blockId, aiId.c_str()));
    EXPECT_EQ(signalAt(0), bench.aiSignal);
    ASSERT_TRUE(assign_input_port(&bench.app, 0, blockId, otherId.c_str()));
    EXPECT_EQ(signalAt(0), bench.otherSignal);
    EXPECT_EQ(bench.aiSignal.getConnections().getCount(), 0u);
    ASSERT_TRUE(assign_input_port(&bench.app, 1, blockId, aiId.c_str()));
    EXPECT_EQ(signalAt(1), bench.aiSignal);
}

TEST_F(InputPorts, RefusedAssignmentsLeaveThePortsAlone)
{
    EXPECT_FALSE(assign_input_port(&bench.app, 2, blockId, aiId.c_str()));
    EXPECT_FALSE(assign_input_port(&bench.app, 0, blockId, timeId.c_str())) << "not accepted";
    EXPECT_FALSE(assign_input_port(&bench.app, 0, "/quorvanem/Nothing", aiId.c_str()));
    EXPECT_FALSE(assign_input_port(&bench.app, 0, blockId, "/quorvanem/Nothing"));
    EXPECT_FALSE(assign_input_port(&bench.app, 0, aiId.c_str(), aiId.c_str())) << "no block";
    EXPECT_FALSE(assign_input_port(&bench.app, 0, blockId, blockId)) << "no signal";
    EXPECT_FALSE(signalAt(0).assigned());
}

TEST_F(InputPorts, LockedDevicesProtectBlocksAndSignals)
{
    bench.otherDevice.lock();
    EXPECT_FALSE(assign_input_port(&bench.app, 0, blockId, otherId.c_str()));
    bench.otherDevice.unlock();

    ASSERT_TRUE(assign_input_port(&bench.app, 0, blockId, aiId.c_str()));
    bench.device.lock();
    EXPECT_FALSE(assign_input_port(&bench.app, 0, blockId, otherId.c_str()));
    EXPECT_FALSE(remove_input_port(&bench.app, 0, blockId));
    EXPECT_EQ(signalAt(0), bench.aiSignal);
}

TEST_F(InputPorts, RemoveFreesThePort)
{
    EXPECT_TRUE(remove_input_port(&bench.app, 0, blockId)) << "already free";
    ASSERT_TRUE(assign_input_port(&bench.app, 0, blockId, aiId.c_str()));
    EXPECT_TRUE(remove_input_port(&bench.app, 0, blockId));
    EXPECT_FALSE(signalAt(0).assigned());
    EXPECT_EQ(bench.app.error_stack.count, 0u);
}

TEST_F(InputPorts, RemoveOnAMissingBlockLeavesOneMessage)
{
    EXPECT_FALSE(remove_input_port(&bench.app, 0, "/quorvanem/Nothing"));
    ASSERT_EQ(bench.app.error_stack.count, 1u);
    EXPECT_EQ(std::string(F_String_cstr(&bench.app.error_stack.items[0]))
                  .rfind("Error removing signal from function block: ", 0),
              0u);
}

TEST_F(InputPorts, CandidatesAreFilteredByAcceptance)
{
    bench.catalogue("Dev/Dev1/IO/AI/AI0/Sig/AI", bench.aiSignal);
    bench.catalogue("Dev/Dev1/IO/AI/AI0/Sig/Time", bench.timeSignal);
    bench.catalogue("Dev/Dev2/IO/CH/Sig/V", bench.otherSignal);
    bench.catalogue("Dev/Lost", nullptr);

    std::string ai = "Dev/Dev1/IO/AI/AI0/Sig/AI";
    std::string time = "Dev/Dev1/IO/AI/AI0/Sig/Time";
    std::string unknown = "Dev/Unknown";
    std::string lost = "Dev/Lost";
    std::string other = "Dev/Dev2/IO/CH/Sig/V";
    std::vector<char*> pointers = {other.data(), time.data(), unknown.data(), lost.data(),
                                   ai.data()};
    const ArrayOfStrings candidates{pointers.size(), pointers.data()};

    const ArrayOfStrings accepted =
        get_available_signal_ids_for_function_block(&bench.app, blockId, 1, candidates);
    ASSERT_EQ(accepted.count, 2u);
    EXPECT_EQ(accepted.items[0], other.data()) << "the caller's own pointers, in its order";
    EXPECT_EQ(accepted.items[1], ai.data());
    free_available_signal_ids_for_function_block(accepted);

    for (const char* block : {"/quorvanem/Nothing", blockId}) {
        const ArrayOfStrings none = get_available_signal_ids_for_function_block(
            &bench.app, block, 0, std::string(block) == blockId ? ArrayOfStrings{} : candidates);
        EXPECT_EQ(none.count, 0u) << block;
        EXPECT_EQ(none.items, nullptr) << block;
        free_available_signal_ids_for_function_block(none);
    }
}

} // namespace
