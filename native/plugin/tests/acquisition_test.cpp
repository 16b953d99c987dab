#include "live_tree.h"
#include "mossbrine/mossbrine_plugin.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using daq::OperationModeType;
using mossbrine::testing::addLiveDevice;
using mossbrine::testing::LiveDevice;
using mossbrine::testing::StandInBench;

class Acquisition : public ::testing::Test
{
protected:
    Acquisition() : first(addLiveDevice(bench, "dev1")), second(addLiveDevice(bench, "dev2")) {}
    ~Acquisition() override { free_context(&context); }

    static daq::DevicePtr ptr(LiveDevice& device) { return device.self().asPtr<daq::IDevice>(); }

    StandInBench bench;
    LiveDevice& first;
    LiveDevice& second;
    AppContext context = bench.makeContext();
};

TEST_F(Acquisition, TheRootIdActsOnEveryDeviceBelowTheRoot)
{
    for (const char* id : {"/quorvanem", "", "/quo"}) {
        ASSERT_TRUE(start(&context, id)) << id;
        for (LiveDevice* device : {&first, &second}) {
            EXPECT_EQ(ptr(*device).getOperationMode(), OperationModeType::Operation);
            EXPECT_TRUE(ptr(*device).isLocked());
        }
        EXPECT_FALSE(bench.rootDevice.isLocked()) << "never the root itself";
        ASSERT_TRUE(stop(&context, id)) << id;
        for (LiveDevice* device : {&first, &second}) {
            EXPECT_EQ(ptr(*device).getOperationMode(), OperationModeType::SafeOperation);
            EXPECT_FALSE(ptr(*device).isLocked());
        }
    }
}

TEST_F(Acquisition, ALockedDeviceInSafeOperationIsUnlockedSwitchedAndLockedAgain)
{
    ptr(first).setOperationMode(OperationModeType::SafeOperation);
    ptr(first).lock();
    ASSERT_TRUE(start(&context, "/quorvanem/Dev/dev1"));
    EXPECT_EQ(ptr(first).getOperationMode(), OperationModeType::Operation);
    EXPECT_TRUE(ptr(first).isLocked());
    EXPECT_FALSE(ptr(second).isLocked());
}

TEST_F(Acquisition, ADeviceWithoutSafeOperationIsOnlyUnlockedByStop)
{
    first.modes = {OperationModeType::Idle, OperationModeType::Operation};
    ptr(first).setOperationMode(OperationModeType::Operation);
    ASSERT_TRUE(start(&context, "/quorvanem/Dev/dev1"));
    EXPECT_TRUE(ptr(first).isLocked());
    ASSERT_TRUE(stop(&context, "/quorvanem/Dev/dev1"));
    EXPECT_EQ(ptr(first).getOperationMode(), OperationModeType::Operation);
    EXPECT_FALSE(ptr(first).isLocked());
}

TEST_F(Acquisition, ARefusedModeStopsOnlyStopAndASingleDevice)
{
    ptr(first).setOperationMode(OperationModeType::Idle);
    first.refuseModeChange = true;
    EXPECT_FALSE(start(&context, "/quorvanem")) << "the first device does not measure";
    EXPECT_TRUE(ptr(first).isLocked());
    EXPECT_TRUE(ptr(second).isLocked());
    EXPECT_EQ(ptr(second).getOperationMode(), OperationModeType::Operation);
    ASSERT_EQ(context.error_stack.count, 1u);
    const std::string refusal = F_String_cstr(&context.error_stack.items[0]);
    EXPECT_NE(refusal.find("/quorvanem/Dev/dev1"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("dev2"), std::string::npos) << refusal;

    EXPECT_FALSE(stop(&context, "/quorvanem"));
    EXPECT_TRUE(ptr(second).isLocked()) << "the second device is left as it was";
    EXPECT_EQ(ptr(second).getOperationMode(), OperationModeType::Operation);

    ptr(first).unlock();
    EXPECT_FALSE(start(&context, "/quorvanem/Dev/dev1"));
    EXPECT_FALSE(ptr(first).isLocked());
}

TEST_F(Acquisition, ModesThatCannotBeListedFailEvenUnderTheRoot)
{
    first.failModeListing = true;
    EXPECT_FALSE(start(&context, "/quorvanem"));
    EXPECT_FALSE(stop(&context, "/quorvanem"));
    EXPECT_FALSE(start(&context, "/quorvanem/Dev/dev1"));
}

TEST_F(Acquisition, UnknownIdsAndComponentsThatAreNoDevicesFail)
{
    first.addChannel("ch0");
    EXPECT_FALSE(start(&context, "/quorvanem/Dev/none"));
    EXPECT_FALSE(stop(&context, "/quorvanem/Dev/dev1/IO/AI/ch0"));
    EXPECT_FALSE(start(nullptr, "/quorvanem"));
}

} // namespace
