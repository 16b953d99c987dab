#include "admin_bench.h"
#include "discovery/connection_info.h"
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "record_text.h"
#include "strings/f_string.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using mossbrine::testing::AdminBench;
using mossbrine::testing::FixtureDevice;

using mossbrine::testing::text;

daq::DevicePtr pointerOf(FixtureDevice& device)
{
    return daq::DevicePtr(static_cast<daq::IDevice*>(&device));
}

class Administration : public ::testing::Test
{
protected:
    Administration() { first.logs = {{"sys", "System", "0123456789"}, {"empty", "Empty", ""}}; }
    ~Administration() override
    {
        mossbrine::releaseConnectionInfoList(context.connected_devices);
        free_context(&context);
    }

    ConnectionInfo& connect(const daq::DevicePtr& device, const std::string& id)
    {
        ConnectionInfo& entry = mossbrine::arrayAppendZeroed(context.connected_devices.items);
        context.connected_devices.count = mossbrine::arrayLength(context.connected_devices.items);
        mossbrine::setText(entry.id, id);
        entry.device = device.assigned() ? device.addRefAndReturn() : nullptr;
        return entry;
    }

    AdminBench bench;
    FixtureDevice& first = bench.root->attach("Dev1", "S1");
    FixtureDevice& second = bench.root->attach("Dev2", "S2");
    AppContext context = bench.makeContext();
};

struct LogRead
{
    F_String log{};
    F_String error{};
    bool failed = false;
    bool result = false;
    ~LogRead()
    {
        F_String_free(&log);
        F_String_free(&error);
    }
};

TEST_F(Administration, LogsAreReadInPagesAndFailuresAreWorded)
{
    struct Case
    {
        const char* device;
        const char* logId;
        int size;
        int offset;
        bool result;
        const char* log;
        const char* error;
    };
    const Case cases[] = {
        {"/quorvanem/Dev/Dev1", "sys", -1, 0, true, "0123456789", ""},
        {"/quorvanem/Dev/Dev1", "sys", 4, 3, true, "3456", ""},
        {"/quorvanem/Dev/Dev1", "kernel", -1, 0, false, "", "Log with id: kernel not found!"},
        {"/quorvanem/Dev/Dev1", "empty", -1, 0, false, "", "Empty string"},
        {"/quorvanem/Dev/Dev1", "sys", -1, 20, false, "", "Empty string"},
        {"/quorvanem/Dev/Dev9", "sys", -1, 0, false, "", "Device not assigned"},
        {"/quorvanem", "sys", -1, 0, false, "", "Device not assigned"},
        {"/quorvanem/Dev/Dev1", "sys", -5, 0, false, "",
         "The log size must be -1 or more and the offset 0 or more."},
    };
    for (const Case& c : cases) {
        LogRead read;
        read.failed = !c.result; // the call must write the flag either way
        read.result = get_device_log(&context, c.device, c.logId, &read.log, &read.failed,
                                     &read.error, c.size, c.offset);
        EXPECT_EQ(read.result, c.result) << c.device << " " << c.logId;
        EXPECT_EQ(read.failed, !c.result) << c.logId;
        EXPECT_EQ(text(read.log), c.log) << c.logId;
        EXPECT_EQ(text(read.error), c.error) << c.logId;
    }
}

TEST_F(Administration, LogFileInfosOfAConnectedDevice)
{
    Log_File_Info_Array infos{};
    EXPECT_FALSE(get_device_log_file_infos(&context, "/quorvanem/Dev/Dev1", &infos));
    connect(pointerOf(first), "/quorvanem/Dev/Dev1");
    ASSERT_TRUE(get_device_log_file_infos(&context, "/quorvanem/Dev/Dev1", &infos));
    ASSERT_EQ(infos.count, 2u);
    const Log_File_Info& sys = infos.items[0];
    EXPECT_EQ(text(sys.id), "sys");
    EXPECT_EQ(text(sys.local_path), "/var/log/sys");
    EXPECT_EQ(text(sys.name), "System");
    EXPECT_EQ(text(sys.description), "Log of System");
    EXPECT_EQ(sys.size, 10);
    EXPECT_EQ(text(sys.encoding), "utf-8");
    EXPECT_EQ(text(sys.last_modified), "2026-12-15T06:00:00Z");
    free_log_file_info_array(&infos);
    EXPECT_EQ(infos.items, nullptr);
    EXPECT_EQ(infos.count, 0u);
    free_log_file_info_array(&infos);
    EXPECT_FALSE(get_device_log_file_infos(&context, nullptr, &infos));
}

TEST_F(Administration, LockStatesListGroupMembersAfterTheirGroup)
{
    pointerOf(second).lock();
    connect(pointerOf(first), "/quorvanem/Dev/Dev1");
    LockedDevicesList single = get_devices_locked(&context);
    ASSERT_EQ(single.count, 1u);
    EXPECT_EQ(text(single.items[0].device_id), "/quorvanem/Dev/Dev1");
    EXPECT_FALSE(single.items[0].locked);
    free_locked_devices_list(&single);
    EXPECT_EQ(single.items, nullptr);

    mossbrine::releaseConnectionInfoList(context.connected_devices);
    connect(nullptr, "/quorvanem").is_grouped_device = true;
    LockedDevicesList group = get_devices_locked(&context);
    ASSERT_EQ(group.count, 3u);
    EXPECT_EQ(text(group.items[0].device_id), "/quorvanem");
    EXPECT_EQ(text(group.items[1].device_id), "/quorvanem/Dev/Dev1");
    EXPECT_EQ(text(group.items[2].device_id), "/quorvanem/Dev/Dev2");
    EXPECT_TRUE(group.items[2].locked);
    free_locked_devices_list(&group);

    mossbrine::releaseConnectionInfoList(context.connected_devices);
    LockedDevicesList none = get_devices_locked(&context);
    EXPECT_EQ(none.count, 0u);
    free_locked_devices_list(&none);
}

TEST_F(Administration, LockingALockedDeviceDoesNotLockItAgain)
{
    ASSERT_TRUE(set_device_lock(&context, "/quorvanem/Dev/Dev1", true));
    EXPECT_TRUE(pointerOf(first).isLocked());
    EXPECT_TRUE(set_device_lock(&context, "/quorvanem/Dev/Dev1", true));
    EXPECT_EQ(first.lockCalls, 1);
    EXPECT_FALSE(pointerOf(second).isLocked());

    ASSERT_TRUE(set_device_lock(&context, "/quorvanem", true));
    EXPECT_TRUE(pointerOf(second).isLocked());
    ASSERT_TRUE(set_device_lock(&context, "", false));
    EXPECT_FALSE(pointerOf(first).isLocked());
    EXPECT_FALSE(pointerOf(second).isLocked());

    EXPECT_FALSE(set_device_lock(&context, "/quorvanem/Dev/Dev9", true));
    EXPECT_FALSE(set_device_lock(&context, nullptr, true));
}

TEST_F(Administration, OperationModesCrossTheApiCountedFromZero)
{
    first.modes.push_back(daq::OperationModeType::Unknown);
    first.modes.push_back(static_cast<daq::OperationModeType>(7));
    struct Case
    {
        daq::OperationModeType sdk;
        bool result;
        int mode;
    };
    for (const Case& c : {Case{daq::OperationModeType::Idle, true, 0},
                          Case{daq::OperationModeType::Operation, true, 1},
                          Case{daq::OperationModeType::SafeOperation, true, 2},
                          Case{daq::OperationModeType::Unknown, false, -1},
                          Case{static_cast<daq::OperationModeType>(7), false, -1}}) {
        pointerOf(first).setOperationMode(c.sdk);
        int mode = -1;
        EXPECT_EQ(get_device_operation_mode(&context, "/quorvanem/Dev/Dev1", &mode), c.result)
            << static_cast<int>(c.sdk);
        EXPECT_EQ(mode, c.mode) << static_cast<int>(c.sdk);
    }
    int mode = -1;
    EXPECT_FALSE(get_device_operation_mode(&context, "/quorvanem", &mode));
    EXPECT_FALSE(get_device_operation_mode(&context, "/quorvanem/Dev/Dev1", nullptr));
}

TEST_F(Administration, ChangingTheModeUnlocksALockedDevice)
{
    pointerOf(first).lock();
    ASSERT_TRUE(change_device_operation_mode(&context, "/quorvanem/Dev/Dev1", 0));
    EXPECT_EQ(pointerOf(first).getOperationMode(), daq::OperationModeType::Idle);
    EXPECT_FALSE(pointerOf(first).isLocked());

    pointerOf(second).lock();
    ASSERT_TRUE(change_device_operation_mode(&context, "/quorvanem/Dev/Dev2", 1));
    EXPECT_TRUE(pointerOf(second).isLocked()) << "the mode did not change";

    ASSERT_TRUE(change_device_operation_mode(&context, "/quorvanem", 2));
    EXPECT_EQ(pointerOf(first).getOperationMode(), daq::OperationModeType::SafeOperation);
    EXPECT_EQ(pointerOf(second).getOperationMode(), daq::OperationModeType::SafeOperation);
}

TEST_F(Administration, ModesOutsideTheRangeOrTheDeviceOfferAreRefused)
{
    EXPECT_FALSE(change_device_operation_mode(&context, "/quorvanem", 3));
    EXPECT_FALSE(change_device_operation_mode(&context, "/quorvanem", -1));
    EXPECT_EQ(pointerOf(first).getOperationMode(), daq::OperationModeType::Operation);

    second.modes = {daq::OperationModeType::Operation};
    EXPECT_FALSE(change_device_operation_mode(&context, "/quorvanem/Dev/Dev2", 0));
    // The root's walk stops at the first device that refuses.
    first.modes = {daq::OperationModeType::Operation};
    EXPECT_FALSE(change_device_operation_mode(&context, "/quorvanem", 0));
    EXPECT_EQ(pointerOf(second).getOperationMode(), daq::OperationModeType::Operation);
    EXPECT_FALSE(change_device_operation_mode(&context, "/quorvanem/Dev/Dev9", 0));
}

TEST_F(Administration, DeviceInfoListsTheVisibleInfoProperties)
{
    for (const char* id : {"/quorvanem/Dev/Dev1", "/quorvanem"}) {
        Device_Info info = get_device_info(&context, id);
        std::vector<std::string> names;
        for (size_t i = 0; i < info.count; ++i)
            names.push_back(text(info.items[i].name));
        EXPECT_NE(std::find(names.begin(), names.end(), "serialNumber"), names.end()) << id;
        free_device_info(info);
    }
    // Only the exact id names the root; a leading part of it is looked up and names nothing.
    for (const char* id : {"/quorv", "", "/quorvanem/Dev/Nope"}) {
        Device_Info none = get_device_info(&context, id);
        EXPECT_EQ(none.count, 0u) << id;
        EXPECT_EQ(none.items, nullptr) << id;
        free_device_info(none);
    }
}

} // namespace
