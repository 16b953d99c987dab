/*
 * Checks the device record by itself and in storage: its JSON form, the host it gives for SFTP,
 * the rules that recognise a maker and allow the grid, and its life under a key made of the prefix
 * "device;" and the serial number. Most rules are tables of inputs with the expected result, run
 * through one loop. The fully filled record serves both the JSON round trip and the storage test.
 */
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/shell/local_storage_repository.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using namespace connection;

// The enumerations are set away from their defaults (control, noError, NONE, TRACKING), so a key
// lost on the way through JSON shows up as an unequal record.
OpenDAQDevice full()
{
    OpenDAQDevice device;
    device.id = "/quorvanem/Dev/QV-1001";
    device.deviceName = "Quenby Q8";
    device.deviceAddress = "127.0.0.1";
    device.deviceConnectionString = "daq.nd://127.0.0.1:7420";
    device.deviceSerialNumber = "QV-1001";
    device.deviceModel = "Quenby";
    device.deviceManufacturer = "Quorvane";
    device.deviceIpv4 = "127.0.0.1";
    device.deviceIpv6 = "::1";
    device.signalCount = 12;
    device.serverCapabilities = {
        {"OpenDAQNativeStreaming", "daq.nd://127.0.0.1:7420", "daq.nd://[::1]:7420"}};
    device.isDiscovered = true;
    device.clientType = ClientType::viewOnly;
    device.connectedClients = {{"ExclusiveControl"}};
    device.groupSerialNumbers = {"A", "B"};
    device.connectionError = bridge::ConnectionError::tooManyClients;
    device.isConnected = true;
    device.syncError = bridge::SyncError::ERROR;
    device.syncTracking = bridge::SyncTracking::FREE_RUNNING;
    device.canManipulateSubdevices = true;
    device.controlLayoutId = "control_layouts_x";
    return device;
}

TEST(OpenDAQDeviceTest, JsonKeepsEveryFieldAndWritesEnumerationsWithTheirType)
{
    const OpenDAQDevice device = full();
    const common::Json json = device.toJson();
    EXPECT_EQ(json.at("clientType"), "ClientType.viewOnly");
    EXPECT_EQ(json.at("connectionError"), "ConnectionError.tooManyClients");
    EXPECT_EQ(json.at("syncError"), "SyncError.ERROR");
    EXPECT_EQ(json.at("syncTracking"), "SyncTracking.FREE_RUNNING");
    EXPECT_EQ(json.at("serverCapabilities")[0].at("connectionStringIPv6"), "daq.nd://[::1]:7420");
    // Goes through text and back, not just through the Json object, so that writing and parsing
    // are covered too.
    EXPECT_EQ(OpenDAQDevice::fromJson(common::parseJson(common::writeJson(json))), device);
}

TEST(OpenDAQDeviceTest, MissingKeysTakeThePlaceholderValuesAndWrongKindsFail)
{
    const OpenDAQDevice read = OpenDAQDevice::fromJson(common::parseJson("{}"));
    // An empty object is valid input: each missing key leaves the field at its default.
    EXPECT_EQ(read, OpenDAQDevice{});
    EXPECT_EQ(read.clientType, ClientType::control);
    EXPECT_EQ(read.connectionError, bridge::ConnectionError::noError);
    EXPECT_EQ(read.syncError, bridge::SyncError::NONE);
    EXPECT_EQ(read.syncTracking, bridge::SyncTracking::TRACKING);
    // One wrong kind per entry: an array as the root, a number for a text, a text for a flag, an
    // unknown enumeration name, a number inside a list of texts, and an object where a list
    // belongs.
    for (const char* bad : {"[]", R"({"deviceName":3})", R"({"isConnected":"yes"})",
                            R"({"clientType":"ClientType.admin"})", R"({"groupSerialNumbers":[1]})",
                            R"({"serverCapabilities":{}})"}) {
        EXPECT_THROW(OpenDAQDevice::fromJson(common::parseJson(bad)), common::JsonError) << bad;
    }
}

struct HostCase
{
    std::optional<QString> ipv4;
    std::optional<QString> ipv6;
    std::optional<QString> host;
};

TEST(OpenDAQDeviceTest, SftpHostPrefersAZonedIpv6WithoutBrackets)
{
    // An IPv6 address with a zone (the part after the percent sign) wins even when an IPv4 address
    // exists, and loses its brackets. Without a zone the IPv4 address is taken, and an IPv6
    // address alone gives no host. An empty IPv4 text counts as none.
    const HostCase cases[] = {
        {"192.168.1.5", "[fe80::1%eth0]", QString("fe80::1%eth0")},
        {"192.168.1.5", "fe80::1", QString("192.168.1.5")},
        {std::nullopt, "fe80::1", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, "[fe80::2%3]", QString("fe80::2%3")},
    };
    for (const HostCase& c : cases) {
        OpenDAQDevice device;
        device.deviceIpv4 = c.ipv4;
        device.deviceIpv6 = c.ipv6;
        EXPECT_EQ(device.sftpHost(), c.host) << c.ipv6.value_or("-").toStdString();
    }
}

struct MakerCase
{
    const char* manufacturer;
    const char* model;
    bool quorvane;
    bool grid;
};

TEST(OpenDAQDeviceTest, MakerAndModelWordsDecideQuorvaneDevicesAndTheGrid)
{
    // With an empty manufacturer the model alone can decide. The QUENBY row is the one that is
    // recognised but gets no grid, and the last row shows that the maker's word also counts inside
    // a longer name.
    const MakerCase cases[] = {
        {"Quorvane", "Anything", true, true},  {"", "QUENBY Q8", true, false},
        {"", "Vantor V2", true, true},         {"", "GatewayDevice", true, true},
        {"", "granvelt", true, true},          {"", "QuorvaneM Desk", true, true},
        {"Axelor", "AX-30", false, false},     {"", "", false, false},
        {"OpenQuorvane GmbH", "x", true, true}};
    for (const MakerCase& c : cases) {
        OpenDAQDevice device;
        device.deviceManufacturer = QString(c.manufacturer);
        device.deviceModel = QString(c.model);
        EXPECT_EQ(isQuorvaneDevice(device), c.quorvane) << c.model;
        EXPECT_EQ(device.canShowGrid(), c.grid) << c.model;
    }
}

TEST(OpenDAQDeviceTest, StoredRecordsLiveUnderTheSerialAndKeepTheirViewsKey)
{
    QTemporaryDir folder;
    platform::PreferencesStore store(folder.filePath("preferences.json"));
    shell::LocalStorageRepository storage(store);
    EXPECT_EQ(readMossbrineDeviceBySerialNumber(storage, "QV-1001"), std::nullopt);

    const OpenDAQDevice device = OpenDAQDevice{full()}.withControlLayoutId();
    EXPECT_EQ(device.controlLayoutId, "control_layouts_x") << "an existing key stays";
    ASSERT_TRUE(writeMossbrineDevice(storage, device));
    EXPECT_TRUE(store.contains("device;QV-1001"));
    EXPECT_EQ(readMossbrineDeviceBySerialNumber(storage, "QV-1001"), device);
    EXPECT_EQ(storedMossbrineDeviceSerials(storage), QStringList{"QV-1001"});

    // The key is built from the serial number, so a record without one is refused instead of being
    // stored under a bare prefix.
    EXPECT_FALSE(writeMossbrineDevice(storage, OpenDAQDevice{})) << "no serial, no record";
    store.setString("device;BAD", "{not json");
    // A direct read raises on a broken record, so a caller that walks over all serials has to
    // expect the error for each one.
    EXPECT_THROW(readMossbrineDeviceBySerialNumber(storage, "BAD"), common::JsonError);
    removeMossbrineDevice(storage, "QV-1001");
    EXPECT_FALSE(store.contains("device;QV-1001"));

    const QString made = OpenDAQDevice{}.withControlLayoutId().controlLayoutId.value();
    EXPECT_TRUE(made.startsWith("control_layouts_"));
    // A suffix that does not parse gives a null QUuid, whose version is not Random, so this also
    // checks that the suffix is a well-formed UUID.
    const QUuid uuid(made.mid(QString("control_layouts_").size()));
    EXPECT_EQ(uuid.version(), QUuid::Random);
}

} // namespace
