// Device groups and sub-devices end to end: the instance that create_instance builds over the
// real local root device module and the bench's simulated device modules, driven only through
// the C API, with the bench's faults for the members' status changes.
#include "discovery/connection_info.h"
#include "mossbrine/mossbrine_plugin.h"
#include "simulated_bench.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <opendaq/instance.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mossbrine::testing::injectBenchFault;
using mossbrine::testing::simulatedModuleFolder;

std::string rootBenchText(const F_String& value)
{
    return F_String_cstr(&value);
}

// What the device callback was handed; each pair goes back through handle_device_event.
struct RootBenchEvents
{
    std::mutex mutex;
    std::vector<std::pair<void*, void*>> raised;
};

RootBenchEvents& rootBenchEvents()
{
    static RootBenchEvents events;
    return events;
}

void rootBenchDeviceEvent(void* sender, void* args)
{
    auto& events = rootBenchEvents();
    const std::lock_guard lock(events.mutex);
    events.raised.emplace_back(sender, args);
}

// The local root over the bench: the root device module beside the simulated modules, the
// stored groups in a documents folder of the test's own.
class RootBench : public ::testing::Test
{
protected:
    RootBench()
    {
        fs::remove_all(m_base);
        fs::create_directories(m_base / "modules");
        fs::create_directories(m_base / "documents");
        // Links to the copies the other bench tests load, so the process holds one bench.
        for (const auto& module : fs::directory_iterator(simulatedModuleFolder()))
            if (module.path().extension() == ".so")
                fs::create_symlink(module.path(), m_base / "modules" / module.path().filename());
        const fs::path root = QUORVANEM_DEVICE_MODULE_FILE;
        fs::create_symlink(root, m_base / "modules" / root.filename());
        context = create_instance((m_base / "modules").c_str(), (m_base / "documents").c_str(),
                                  nullptr, "000000");
        handleEvents();
    }
    ~RootBench() override
    {
        handleEvents();
        mossbrine::releaseConnectionInfoList(context.connected_devices);
        free_context(&context);
        fs::remove_all(m_base);
    }

    daq::InstancePtr instance() const
    {
        return daq::InstancePtr(static_cast<daq::IInstance*>(context.instance));
    }

    // Hands every event raised so far back to the plug-in; the status records among them.
    std::vector<std::pair<std::string, ConnectionStatus>> handleEvents()
    {
        std::vector<std::pair<void*, void*>> raised;
        {
            auto& events = rootBenchEvents();
            const std::lock_guard lock(events.mutex);
            raised.swap(events.raised);
        }
        std::vector<std::pair<std::string, ConnectionStatus>> statuses;
        for (const auto& [sender, args] : raised) {
            DeviceStatusEvent status{};
            if (handle_device_event(&context, sender, args, &status) && status.valid)
                statuses.emplace_back(rootBenchText(status.device_id), status.connection_status);
            free_device_status_event(&status);
        }
        return statuses;
    }

    // The statuses that the fault gives on the device callback.
    std::vector<std::pair<std::string, ConnectionStatus>> statusesAfter(const char* serial,
                                                                        const char* fault)
    {
        handleEvents();
        EXPECT_TRUE(injectBenchFault(serial, fault)) << fault;
        // The bench reports on the caller's thread; a short grace covers a device that does not.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        auto statuses = handleEvents();
        while (statuses.empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
            statuses = handleEvents();
        }
        return statuses;
    }

    // The global id of the device with this serial number beneath `parent` (the root: null).
    std::string idBeneath(const std::string& serial, daq::DevicePtr parent = nullptr) const
    {
        if (!parent.assigned())
            parent = instance().getRootDevice();
        for (const daq::DevicePtr device : parent.getDevices())
            if (device.getInfo().getSerialNumber().toStdString() == serial)
                return device.getGlobalId().toStdString();
        return {};
    }

    fs::path m_base =
        fs::temp_directory_path() / ("mossbrine_root_bench_" + std::to_string(::getpid()));
    AppContext context{};
};

std::vector<std::string> rootBenchTexts(const Array_Of_F_String& list)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < list.count; ++i)
        items.push_back(rootBenchText(list.items[i]));
    return items;
}

TEST_F(RootBench, AGroupIsStoredThenConnectedAndItsMembersReportTheirStatus)
{
    ASSERT_TRUE(is_assigned(context.instance));
    char first[] = "QV-1001";
    char second[] = "QV-1002";
    char* serials[] = {first, second};
    F_String error{};
    EXPECT_EQ(create_multidevice(&context, "RootBenchRig", ArrayOfStrings{2, serials},
                                 Client_Type::CONTROL, &error),
              0)
        << rootBenchText(error);
    free_f_string(error);

    Connection_Exception code = Connection_Exception::UNDEFINED;
    ASSERT_TRUE(connect_to_device(&context, "RootBenchRig", rootBenchDeviceEvent,
                                  Client_Type::CONTROL, &code, true));
    // The group connects as one entry, the local root; its members lie beneath it.
    ASSERT_EQ(context.connected_devices.count, 1u);
    EXPECT_TRUE(context.connected_devices.items[0].is_grouped_device);
    EXPECT_EQ(rootBenchText(context.connected_devices.items[0].device_connection_string),
              "RootBenchRig");
    const std::string quenby = idBeneath("QV-1001");
    const std::string vantor = idBeneath("QV-1002");
    ASSERT_FALSE(quenby.empty());
    ASSERT_FALSE(vantor.empty());
    EXPECT_EQ(instance().getRootDevice().getDevices().getCount(), 2u);

    Multi_Device_Info info{};
    ASSERT_TRUE(get_group_device_info(&context, &info));
    EXPECT_EQ(rootBenchTexts(info.configured_serial_numbers),
              (std::vector<std::string>{"QV-1001", "QV-1002"}));
    const auto connectedSerials = rootBenchTexts(info.connected_serial_numbers);
    const auto connectedIds = rootBenchTexts(info.connected_global_ids);
    free_multi_device_info(&info);
    ASSERT_EQ(connectedSerials.size(), 2u);
    ASSERT_EQ(connectedIds.size(), 2u);
    for (size_t i = 0; i < connectedSerials.size(); ++i)
        EXPECT_EQ(connectedIds[i], idBeneath(connectedSerials[i])) << "the n-th id";

    // Each member has the device callback: a status change of one member names that member.
    struct Row
    {
        const char* fault;
        ConnectionStatus status;
    };
    for (const Row& row : {Row{"ConnectionLost", ConnectionStatus::RECONNECTING},
                           Row{"ConnectionRecovered", ConnectionStatus::CONNECTED},
                           Row{"ConnectionUnrecoverable", ConnectionStatus::UNRECOVERABLE},
                           Row{"ConnectionRecovered", ConnectionStatus::CONNECTED}}) {
        for (const char* serial : {"QV-1001", "QV-1002"}) {
            const std::string member = serial == std::string("QV-1001") ? quenby : vantor;
            const auto statuses = statusesAfter(serial, row.fault);
            ASSERT_FALSE(statuses.empty()) << serial << " " << row.fault;
            EXPECT_EQ(statuses.back().first, member) << serial << " " << row.fault;
            EXPECT_EQ(statuses.back().second, row.status) << serial << " " << row.fault;
        }
    }

    EXPECT_FALSE(disconnect_device(&context, "OtherRig", true, false, true))
        << "only the current group disconnects";
    EXPECT_EQ(instance().getRootDevice().getDevices().getCount(), 2u);
    EXPECT_TRUE(disconnect_device(&context, "RootBenchRig", true, false, true));
    EXPECT_EQ(instance().getRootDevice().getDevices().getCount(), 0u);
    EXPECT_TRUE(delete_multidevice(&context, "RootBenchRig", &error)) << rootBenchText(error);
    free_f_string(error);
}

// The gateway brings its listed devices along; one given back is taken again by its listed
// connection string, and a string that no device answers is refused as undefined.
TEST_F(RootBench, TheGatewayGivesBackAndTakesAgainASubdeviceItLists)
{
    ASSERT_TRUE(is_assigned(context.instance));
    Connection_Exception code = Connection_Exception::UNDEFINED;
    ASSERT_TRUE(connect_to_device(&context, "daq.nd://127.0.0.5:7422", nullptr,
                                  Client_Type::CONTROL, &code, false));
    const std::string gateway = idBeneath("QV-GW01");
    ASSERT_FALSE(gateway.empty());
    const daq::DevicePtr gatewayDevice = instance().findComponent(gateway).asPtr<daq::IDevice>();

    ConnectionInfoList listed{};
    ASSERT_TRUE(device_discovery(&context, gateway.c_str(), false, &listed));
    std::string granvelt;
    for (size_t i = 0; i < listed.count; ++i)
        if (rootBenchText(listed.items[i].device_serial_number) == "QV-2001")
            granvelt = rootBenchText(listed.items[i].device_connection_string);
    free_connection_info_list(&listed);
    ASSERT_FALSE(granvelt.empty()) << "the gateway lists QV-2001";

    const std::string brought = idBeneath("QV-2001", gatewayDevice);
    ASSERT_FALSE(brought.empty()) << "the gateway brings QV-2001 along";
    ASSERT_TRUE(disconnect_subdevice(&context, gateway.c_str(), brought.c_str()));
    EXPECT_TRUE(idBeneath("QV-2001", gatewayDevice).empty());

    struct Row
    {
        const char* name;
        std::string connectionString;
        bool added;
    };
    for (const Row& row :
         {Row{"listed", granvelt, true}, Row{"unknown", "daq.nd://127.0.0.1:7499", false}}) {
        const size_t before = gatewayDevice.getDevices().getCount();
        code = Connection_Exception::CONTROL_CLIENT_REJECTED;
        EXPECT_EQ(connect_to_subdevice(&context, gateway.c_str(), row.connectionString.c_str(),
                                       Client_Type::CONTROL, &code),
                  row.added)
            << row.name;
        EXPECT_EQ(gatewayDevice.getDevices().getCount(), before + (row.added ? 1 : 0)) << row.name;
        if (!row.added) {
            EXPECT_EQ(code, Connection_Exception::UNDEFINED) << row.name;
        }
    }
    EXPECT_FALSE(idBeneath("QV-2001", gatewayDevice).empty()) << "QV-2001 is beneath it again";
    EXPECT_TRUE(disconnect_device(&context, gateway.c_str(), true, false, false));
}

} // namespace
