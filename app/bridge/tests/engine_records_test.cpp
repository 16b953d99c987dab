// The engine's reading of connection and group records, and its disconnect,
// over a scripted plug-in whose records the test fills itself: a repeated serial
// number and a refused disconnect with devices still connected are cases the
// bench cannot produce on demand. The records are never released through the
// real plug-in.

#include "engine/opendaq.h"
#include "native_records.h"
#include "quorvanem/bridge/detail/worker_loop.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <quorvanem/common/json.h>
#include <string_view>
#include <thread>

using namespace bridge;

namespace {

// The entry points are static functions, because the engine reaches them through plain addresses,
// so they find the running test's fields through current. A test sets what the next call answers
// by filling these fields first, and reads the counters afterwards.
struct RecordsPlugin : bridge_test::ScriptedPlugin<RecordsPlugin>
{
    std::vector<F_String> connectedSerials;
    std::vector<F_String> configuredSerials;
    std::vector<F_String> connectedIds;
    bool disconnectAgrees = false;
    int disconnectCalls = 0;
    int groupRecordsFreed = 0;
    std::string statusDevice;

    // Converts a test's literals into plug-in strings. Keep the result in a field of the plug-in,
    // since array lends out a pointer into the vector it is given.
    std::vector<F_String> texts_of(const std::vector<std::string>& values)
    {
        std::vector<F_String> records;
        for (const auto& value : values)
            records.push_back(text(value));
        return records;
    }

    // A borrowed view with both counts set to the vector's size: four records give 4, 4 and a
    // pointer to the first. The vector must outlive the engine's reading and must not be resized
    // meanwhile.
    static Array_Of_F_String array(std::vector<F_String>& records)
    {
        return Array_Of_F_String{records.size(), records.size(), records.data()};
    }

    static AppContext create_instance(const char*, const char*, CoreEventCallback, const char*)
    {
        AppContext context{};
        context.instance = &current->instance;
        return context;
    }
    static bool get_group_device_info(AppContext*, Multi_Device_Info* info)
    {
        info->connected_serial_numbers = array(current->connectedSerials);
        info->configured_serial_numbers = array(current->configuredSerials);
        info->connected_global_ids = array(current->connectedIds);
        return true;
    }
    // Frees nothing, because the arrays lent out by get_group_device_info belong to the test's
    // vectors. The count lets a test check that the engine hands each reading back once.
    static void free_multi_device_info(Multi_Device_Info*) { ++current->groupRecordsFreed; }
    static bool get_instance_signals(AppContext*) { return true; }
    // The call is counted before the answer is chosen, so a refusal counts as well. A refusal
    // returns before the erase and leaves the connected list as it was.
    static bool disconnect_device(AppContext* context, const char* id, bool, bool, bool)
    {
        ++current->disconnectCalls;
        if (!current->disconnectAgrees)
            return false;
        // As the plug-in does: the entry leaves its connected list, the others stay.
        std::erase_if(current->connected, [id](const ::ConnectionInfo& record) {
            return std::string_view(record.id.data, record.id.length) == id;
        });
        // The erase has moved the remaining records within the vector, so the list is published
        // into the context again before success is reported.
        publishConnected(context);
        return true;
    }
    // Both native event arguments are ignored and the device comes from statusDevice. That is what
    // allows raiseStatusOf to pass null pointers.
    static bool handle_device_event(AppContext*, void*, void*, ::DeviceStatusEvent* output)
    {
        output->device_id = current->text(current->statusDevice);
        output->valid = true;
        // Copied as four raw bytes, so the value goes in without a conversion to the field's own
        // type. The field must be at least that wide.
        const std::uint32_t reconnecting = 2;
        std::memcpy(&output->connection_status, &reconnecting, sizeof reconnecting);
        return true;
    }
    static void free_device_status_event(::DeviceStatusEvent*) {}

    native::SymbolLookup lookup()
    {
        // One table can serve all instances, as it holds only function addresses and the state is
        // found through current. The macro builds the key from the function's own name, so the two
        // cannot differ. Names not defined in this struct, such as connect_to_device, are
        // inherited from the scripted base.
        static const std::map<std::string, void*> symbols = {
#define QUORVANEM_RECORDS_FAKE(name) {#name, reinterpret_cast<void*>(&RecordsPlugin::name)}
            QUORVANEM_RECORDS_FAKE(F_String_cstr),
            QUORVANEM_RECORDS_FAKE(create_instance),
            QUORVANEM_RECORDS_FAKE(is_assigned),
            QUORVANEM_RECORDS_FAKE(get_group_device_info),
            QUORVANEM_RECORDS_FAKE(free_multi_device_info),
            QUORVANEM_RECORDS_FAKE(get_instance_signals),
            QUORVANEM_RECORDS_FAKE(connect_to_device),
            QUORVANEM_RECORDS_FAKE(disconnect_device),
            QUORVANEM_RECORDS_FAKE(handle_device_event),
            QUORVANEM_RECORDS_FAKE(free_device_status_event),
#undef QUORVANEM_RECORDS_FAKE
        };
        return bridge_test::lookupIn(symbols);
    }
};

class EngineRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<OpenDAQ>(loop, plugin.lookup(), "modules", "documents", "000000",
                                           std::make_shared<common::ManualClock>());
    }

    // A failed expectation does not stop here. A reply of another type would unpack as a
    // default-constructed record, so the callers' comparisons would fail too.
    GroupDeviceInfo groupInfo()
    {
        const auto result = engine->getGroupDeviceInfo();
        EXPECT_TRUE(result.isSuccess());
        return result.value().value<GroupDeviceInfo>();
    }

    // The records are in place before connect is called, and the one connection gives a single
    // callback for all the devices in them. A failed assertion leaves just this helper, not the
    // calling test.
    void connectDevices(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids) {
            ::ConnectionInfo record{};
            record.id = plugin.text(id);
            plugin.connected.push_back(record);
        }
        const auto result = engine->connect(
            "daq.nd://bench", {}, {},
            [this](const bridge::DeviceStatusEvent& event) { heard.push_back(event.deviceId); },
            false, ClientType::control);
        ASSERT_TRUE(result.isSuccess());
    }

    // The device's status event raised on a native thread, handled on the loop.
    void raiseStatusOf(const std::string& device)
    {
        // Set before the thread starts, because the scripted handler reads it when the event is
        // handled.
        plugin.statusDevice = device;
        const CoreEventCallback callback = OpenDAQ::_deviceCoreEvents();
        // The join makes sure the native callback has returned, so whatever it queued for this
        // thread is there when processEvents runs. Without it heard could be compared too early.
        std::thread([callback] { callback(nullptr, nullptr); }).join();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the engine goes first, while the loop and the
    // plug-in it was built over still exist.
    RecordsPlugin plugin;
    detail::WorkerLoop loop{{}};
    std::unique_ptr<OpenDAQ> engine;
    QStringList heard;
};

// Turns the set into a list so that a comparison covers the order of the entries as well as their
// presence.
QStringList recordsListOf(const common::OrderedSet<QString>& set)
{
    return QStringList(set.begin(), set.end());
}

TEST_F(EngineRecords, ARepeatedSerialNumberTakesItsIdAlongSoTheIdsStayInStep)
{
    // The repeat at index 2 is not next to its first occurrence, so comparing neighbours alone
    // would not remove it.
    plugin.configuredSerials = plugin.texts_of({"QV-1001", "QV-1002", "QV-1001", "QV-1003"});
    // Index 1 repeats QV-1001, so the id at index 1, A2, has to go with it. Dropping just the
    // serial would pair QV-1002 with A2 and QV-1003 with B.
    plugin.connectedSerials = plugin.texts_of({"QV-1001", "QV-1001", "QV-1002", "QV-1003"});
    plugin.connectedIds = plugin.texts_of(
        {"/quorvanem/Dev/A", "/quorvanem/Dev/A2", "/quorvanem/Dev/B", "/quorvanem/Dev/C"});

    const GroupDeviceInfo info = groupInfo();
    EXPECT_EQ(recordsListOf(info.serialNumbers), QStringList({"QV-1001", "QV-1002", "QV-1003"}));
    EXPECT_EQ(recordsListOf(info.connectedSerialNumbers),
              QStringList({"QV-1001", "QV-1002", "QV-1003"}));
    EXPECT_EQ(recordsListOf(info.connectedDeviceIds),
              QStringList({"/quorvanem/Dev/A", "/quorvanem/Dev/B", "/quorvanem/Dev/C"}))
        << "the repeat's id is skipped, not the next serial's";
    EXPECT_EQ(plugin.groupRecordsFreed, 1);
}

TEST_F(EngineRecords, MoreSerialNumbersThanIdsPairOnlyWhatBothHold)
{
    // Two serials against one id leave one pair, so QV-1002 is dropped rather than listed without
    // an id. The configured list stays unfilled and must come back empty.
    plugin.connectedSerials = plugin.texts_of({"QV-1001", "QV-1002"});
    plugin.connectedIds = plugin.texts_of({"/quorvanem/Dev/A"});

    const GroupDeviceInfo info = groupInfo();
    EXPECT_EQ(recordsListOf(info.connectedSerialNumbers), QStringList({"QV-1001"}));
    EXPECT_EQ(recordsListOf(info.connectedDeviceIds), QStringList({"/quorvanem/Dev/A"}));
    EXPECT_TRUE(info.serialNumbers.empty());
}

TEST_F(EngineRecords, ARefusedDisconnectKeepsEveryConnectedDevicesCallback)
{
    connectDevices({"/quorvanem/Dev/A", "/quorvanem/Dev/B"});

    // A refusal is a successful call whose value is false, not a failure. Forgetting the device on
    // the strength of isSuccess alone would silence one that is still connected.
    const auto refused = engine->disconnect("/quorvanem/Dev/A", false);
    ASSERT_TRUE(refused.isSuccess());
    EXPECT_EQ(refused.value(), QVariant(false));
    EXPECT_EQ(engine->connectedDevices().size(), 2);
    raiseStatusOf("/quorvanem/Dev/A");
    raiseStatusOf("/quorvanem/Dev/B");
    EXPECT_EQ(heard, QStringList({"/quorvanem/Dev/A", "/quorvanem/Dev/B"}));

    plugin.disconnectAgrees = true;
    const auto done = engine->disconnect("/quorvanem/Dev/A", false);
    EXPECT_EQ(done.value(), QVariant(true));
    ASSERT_EQ(engine->connectedDevices().size(), 1);
    EXPECT_EQ(engine->connectedDevices().front().id, QStringLiteral("/quorvanem/Dev/B"));
    // The device has been disconnected, so this event must add nothing: heard grows from two
    // entries to three, and the third is B's.
    raiseStatusOf("/quorvanem/Dev/A");
    raiseStatusOf("/quorvanem/Dev/B");
    EXPECT_EQ(heard, QStringList({"/quorvanem/Dev/A", "/quorvanem/Dev/B", "/quorvanem/Dev/B"}))
        << "the device the plug-in still holds is heard, the disconnected one is not";
    EXPECT_EQ(plugin.disconnectCalls, 2);
}

TEST(ConnectionInfoJson, MissingTextsAreNullAndTheCapabilitiesAnEmbeddedJsonText)
{
    bridge::ConnectionInfo info;
    info.deviceName = QStringLiteral("Quenby \u00b5");
    info.deviceConnectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
    info.deviceSerialNumber = QStringLiteral("QV-1001");
    info.serverCapabilities = {
        ServerCapability{"openDAQ Native Streaming", "daq.ns://127.0.0.1:7420", ""},
        ServerCapability{"openDAQ OpcUa", "", "daq.opcua://[::1]"}};
    // Neither of these crosses.
    info.connectedClients = {ConnectedClientInfo{"ExclusiveControl"}};
    info.isGroupedDevice = true;

    // The whole text is compared, which pins the key order too. Unset texts of the record become
    // null, while an empty connection string inside a capability stays an empty string. The
    // capabilities are a string holding JSON, hence the escaped quotes.
    EXPECT_EQ(
        info.toJson(),
        R"({"id":null,"deviceName":"Quenby µ","deviceAddress":null,)"
        R"("deviceConnectionString":"daq.nd://127.0.0.1:7420","deviceLocation":null,)"
        R"("deviceSerialNumber":"QV-1001","deviceModel":null,"deviceManufacturer":null,)"
        R"("deviceIpv4":null,"deviceIpv6":null,"serverCapabilities":)"
        R"("[{\"name\":\"openDAQ Native Streaming\",)"
        R"(\"connectionStringIPv4\":\"daq.ns://127.0.0.1:7420\",)"
        R"(\"connectionStringIPv6\":\"\"},{\"name\":\"openDAQ OpcUa\",)"
        R"(\"connectionStringIPv4\":\"\",\"connectionStringIPv6\":\"daq.opcua://[::1]\"}]"})");

    // The embedded text reads back as the list.
    const common::Json read = common::parseJson(info.toJson());
    // Two parses are needed: the first yields the capabilities as a string, the second turns that
    // string into the array.
    const common::Json capabilities =
        common::parseJson(read["serverCapabilities"].get<std::string>());
    ASSERT_EQ(capabilities.size(), 2u);
    EXPECT_EQ(capabilities[1]["connectionStringIPv6"], "daq.opcua://[::1]");

    bridge::ConnectionInfo empty;
    // With no capabilities the field is the text of an empty array, not null as the unset texts
    // are.
    EXPECT_EQ(common::parseJson(empty.toJson())["serverCapabilities"], "[]");
}

} // namespace
