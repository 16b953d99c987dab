#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/setup_target.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "setup_archive_fixture.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace setups;
using connection::OpenDAQDevice;
using setups::testing::archiveOf;
using setups::testing::origin;

std::shared_ptr<const bridge::ConnectionInfo> found(const QString& name, const QString& serial,
                                                    const QString& connectionString,
                                                    bool grouped = false)
{
    auto info = std::make_shared<bridge::ConnectionInfo>();
    info->deviceName = name;
    info->deviceSerialNumber = serial;
    info->deviceConnectionString = connectionString;
    info->isGroupedDevice = grouped;
    return info;
}

class SetupTargetTest : public ::testing::Test
{
protected:
    QTemporaryDir m_folder;
    platform::PreferencesStore m_store{m_folder.filePath("preferences.json")};
    shell::LocalStorageRepository m_storage{m_store};
    connection::DiscoveryRepository m_discovery{m_storage};

    void SetUp() override
    {
        // The current list: one single device and two groups, one of which
        // carries a serial number of its own.
        m_discovery.setDiscovered({found("Alpha", "S-A", "daq.nd://10.0.0.1"),
                                   found("Rig", "S-G", "daq.nd://rig", true),
                                   found("Bay", "S-GX", "daq.nd://bay", true)});
        // Records kept after the last discovery, so not in the current list.
        store("Stored", "S-S", QStringLiteral("daq.nd://10.0.0.2"), {});
        store("Blank", "S-EMPTY", {}, QString());
        store("Nowhere", "S-E", {}, {});
        store("Grouped", "S-GS", QStringLiteral("daq.nd://grouped"), {}, true);
        m_store.setString("device;S-BAD", "[");
    }

    void store(const QString& name, const QString& serial, OptionalText connectionString,
               OptionalText address, bool grouped = false)
    {
        OpenDAQDevice device;
        device.deviceName = name;
        device.deviceSerialNumber = serial;
        device.deviceConnectionString = std::move(connectionString);
        device.deviceAddress = std::move(address);
        device.isGroupedDevice = grouped;
        device.controlLayoutId = "control_layouts_" + serial;
        ASSERT_TRUE(connection::writeMossbrineDevice(m_storage, device));
    }

public:
    OpenDAQDevice listed(const QString& serial) const
    {
        const auto device = m_discovery.findBySerialNumber(serial);
        EXPECT_TRUE(device) << serial.toStdString();
        return device.value_or(OpenDAQDevice{});
    }

    OpenDAQDevice stored(const QString& serial)
    {
        const auto device = connection::readMossbrineDeviceBySerialNumber(m_storage, serial);
        EXPECT_TRUE(device) << serial.toStdString();
        return device.value_or(OpenDAQDevice{});
    }
};

struct TargetCase
{
    const char* name;
    std::function<QByteArray()> bytes;
    std::function<SetupTarget(SetupTargetTest&)> expected;
    std::optional<bool> reachable = {};
};

TEST_F(SetupTargetTest, ResolvesArchivesAgainstTheListAndTheStoredRecords)
{
    const std::vector<TargetCase> cases = {
        {"ListedSerial", [] { return archiveOf(origin("S-A", "daq.nd://elsewhere")); },
         [](SetupTargetTest& t) -> SetupTarget {
             return SetupTargetDevice{t.listed("S-A"), true};
         }},
        {"StoredSerialWithConnectionString", [] { return archiveOf(origin("S-S")); },
         [](SetupTargetTest& t) -> SetupTarget {
             return SetupTargetDevice{t.stored("S-S"), false};
         }},
        {"StoredSerialWithEmptyAddress", [] { return archiveOf(origin("S-EMPTY")); },
         [](SetupTargetTest& t) -> SetupTarget {
             return SetupTargetDevice{t.stored("S-EMPTY"), false};
         }},
        {"StoredSerialWithoutWayThereFallsToConnectionString",
         [] { return archiveOf(origin("S-E", "daq.nd://10.0.0.9", "Nine", "Q8")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetDevice{
                 deviceForConnectionString("daq.nd://10.0.0.9", "Nine", "S-E", "Q8"), false};
         }},
        {"ListedGroupSerialFallsToConnectionString",
         [] { return archiveOf(origin("S-GX", "daq.nd://10.0.0.7")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetDevice{
                 deviceForConnectionString("daq.nd://10.0.0.7", std::nullopt, "S-GX"), false};
         }},
        {"StoredGroupSerialWithoutConnectionStringIsUnknown",
         [] { return archiveOf(origin("S-GS", {}, "Grouped")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetUnknown{origin("S-GS", {}, "Grouped")};
         }},
        {"UnknownSerialWithoutConnectionStringIsUnknown",
         [] { return archiveOf(origin("S-NONE")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetUnknown{origin("S-NONE")};
         }},
        {"ConnectionStringAlone", [] { return archiveOf(origin({}, "daq.nd://10.0.0.3")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetDevice{
                 deviceForConnectionString("daq.nd://10.0.0.3", std::nullopt, std::nullopt), false};
         }},
        {"NoMeta", [] { return archiveOf(std::nullopt); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetUnknown{};
         }},
        {"UnreadableBytes", [] { return QByteArray("not an archive"); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetUnknown{};
         }},
        {"UnreadableStoredRecord", [] { return archiveOf(origin("S-BAD", "daq.nd://x")); },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetUnknown{};
         }},
        {"GroupByNameWithAMissingMember",
         [] {
             return archiveOf(std::nullopt, QmsGroup{"Rig", {}}, {"S-A", "S-Z"});
         },
         [](SetupTargetTest& t) -> SetupTarget {
             return SetupTargetGroup{"Rig", t.listed("S-G"), {"S-A", "S-Z"}, {"S-Z"}};
         },
         true},
        {"GroupByConnectionString",
         [] {
             return archiveOf(origin("S-A"), QmsGroup{"daq.nd://bay", {}}, {"S-A"});
         },
         [](SetupTargetTest& t) -> SetupTarget {
             return SetupTargetGroup{"daq.nd://bay", t.listed("S-GX"), {"S-A"}, {}};
         },
         true},
        {"GroupWithoutDeviceAllMembersListed",
         [] {
             return archiveOf(std::nullopt, QmsGroup{"New", {}}, {"S-A"});
         },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetGroup{"New", std::nullopt, {"S-A"}, {}};
         },
         true},
        {"GroupMemberListedOnlyAsGroupOrStoredIsMissing",
         [] {
             return archiveOf(std::nullopt, QmsGroup{"Alpha", {}}, {"S-GX", "S-S", "S-A"});
         },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetGroup{
                 "Alpha", std::nullopt, {"S-GX", "S-S", "S-A"}, {"S-GX", "S-S"}};
         },
         false},
        {"GroupWithoutMembersOrDevice",
         [] {
             return archiveOf(std::nullopt, QmsGroup{"Empty", {}});
         },
         [](SetupTargetTest&) -> SetupTarget {
             return SetupTargetGroup{"Empty", std::nullopt, {}, {}};
         },
         false},
    };
    ASSERT_TRUE(m_discovery.findBySerialNumber("S-G")->isGroupedDevice);
    ASSERT_FALSE(m_discovery.findBySerialNumber("S-S")) << "stored after the discovery";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto target = resolveSetupTarget(row.bytes(), m_discovery, m_storage);
        EXPECT_EQ(target, row.expected(*this));
        if (row.reachable) {
            ASSERT_TRUE(std::holds_alternative<SetupTargetGroup>(target));
            EXPECT_EQ(std::get<SetupTargetGroup>(target).reachable(), *row.reachable);
        }
    }
}

TEST(SetupTargetPlaceholders, CarryOnlyWhatAConnectionNeeds)
{
    const auto device = deviceForConnectionString("daq.nd://10.0.0.3", std::nullopt, std::nullopt);
    OpenDAQDevice expected;
    expected.deviceName = "";
    expected.deviceAddress = "daq.nd://10.0.0.3";
    expected.deviceSerialNumber = "";
    expected.deviceConnectionString = "daq.nd://10.0.0.3";
    expected.canManipulateSubdevices = true;
    expected.controlLayoutId = "";
    EXPECT_EQ(device, expected);
    EXPECT_EQ(device.clientType, connection::ClientType::control);
    EXPECT_FALSE(device.isGroupedDevice);
    EXPECT_EQ(device.deviceModel, std::nullopt);
    EXPECT_EQ(deviceForConnectionString("c", "n", "s", "m").deviceModel, "m");

    const auto group = deviceForGroup("Rig", "S-G");
    EXPECT_TRUE(group.isGroupedDevice);
    EXPECT_EQ(group.deviceName, "Rig");
    EXPECT_EQ(group.deviceConnectionString, "Rig");
    EXPECT_EQ(group.deviceAddress, "Rig");
    EXPECT_EQ(group.deviceSerialNumber, "S-G");
    EXPECT_TRUE(group.groupSerialNumbers.isEmpty());
}

TEST(SetupTargetIdentity, TheConnectedDeviceRecordGivesItsCleanedIdentity)
{
    OpenDAQDevice device;
    device.deviceModel = " Q8 ";
    device.deviceName = "Quenby";
    device.deviceManufacturer = " ";
    device.deviceSerialNumber = " QV-1001 ";
    device.deviceConnectionString = "daq.nd://127.0.0.1:7420";
    const std::vector<SubdeviceIdentity> modules{{"2", {"MOD8"}, std::nullopt, "B1234"}};

    const auto identity = ConfigDeviceIdentity::fromDevice(device, modules);
    EXPECT_EQ(identity.names, (std::vector<QString>{"Q8", "Quenby"}));
    EXPECT_EQ(identity.serialNumber, "QV-1001");
    EXPECT_EQ(identity.manufacturer, std::nullopt);
    EXPECT_EQ(identity.subdevices, modules);
    EXPECT_EQ(ConfigDeviceIdentity::fromDevice(device).subdevices, std::nullopt);
    EXPECT_EQ(ConfigDeviceIdentity::fromDevice(device),
              ConfigDeviceIdentity::fromDevice(qmsDeviceFieldsOf(device)));

    const auto origin = QmsOrigin::fromDevice(device);
    EXPECT_EQ(origin.model, "Q8");
    EXPECT_EQ(origin.serialNumber, "QV-1001");
    EXPECT_EQ(origin.connectionString, "daq.nd://127.0.0.1:7420");
}

} // namespace
