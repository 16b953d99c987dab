/*
 * Checks how device records kept in a JSON preferences file are joined with the devices that a
 * discovery reports. The tests write records through the same storage that the repository reads,
 * and do so before they build it. They then feed in discovered entries and look at the order, the
 * joined fields and which devices may be forgotten.
 */
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace connection;

std::shared_ptr<const bridge::ConnectionInfo> found(const QString& name, const QString& serial)
{
    auto info = std::make_shared<bridge::ConnectionInfo>();
    info->deviceName = name;
    info->deviceSerialNumber = serial;
    // The stored records carry no connection string, so finding this one on a joined entry shows
    // that it came from the discovery.
    info->deviceConnectionString = "daq.nd://127.0.0.1/" + serial;
    return info;
}

class DiscoveryRepositoryTest : public ::testing::Test
{
protected:
    // Declared in order of need: the store's file lies in the folder, and the storage is built on
    // the store.
    QTemporaryDir m_folder;
    platform::PreferencesStore m_store{m_folder.filePath("preferences.json")};
    shell::LocalStorageRepository m_storage{m_store};

    void store(const QString& name, const QString& serial, const QString& layout)
    {
        OpenDAQDevice device;
        device.deviceName = name;
        device.deviceSerialNumber = serial;
        device.controlLayoutId = layout;
        // Stored as true, yet a repository built from these records alone must report them as
        // offline.
        device.isDiscovered = true;
        writeMossbrineDevice(m_storage, device);
    }

    static QStringList serials(const DiscoveryRepository& repository)
    {
        QStringList result;
        for (const auto& device : repository.devices())
            result << device.deviceSerialNumber.value_or("?");
        return result;
    }
};

TEST_F(DiscoveryRepositoryTest, JoinsStoredRecordsBySerialOnlineFirstThenByName)
{
    store("zeta", "S-Z", "layout_z");
    store("Alpha", "S-A", "layout_a");
    store("beta", "S-B", "layout_b");
    DiscoveryRepository repository(m_storage);
    EXPECT_EQ(serials(repository), (QStringList{"S-A", "S-B", "S-Z"}));
    for (const auto& device : repository.devices())
        EXPECT_FALSE(device.isDiscovered) << "stored records alone are offline";

    repository.setDiscovered({found("Yankee", "S-Y"), found("zeta", "S-Z")});
    // S-Z moves from last to second because it is now online; names decide only within the online
    // and the offline group.
    EXPECT_EQ(serials(repository), (QStringList{"S-Y", "S-Z", "S-A", "S-B"}));
    const auto zeta = repository.findBySerialNumber("S-Z");
    ASSERT_TRUE(zeta);
    EXPECT_TRUE(zeta->isDiscovered);
    EXPECT_EQ(zeta->controlLayoutId, "layout_z") << "the stored views key joins the entry";
    EXPECT_EQ(zeta->deviceConnectionString, "daq.nd://127.0.0.1/S-Z");
    EXPECT_EQ(repository.findBySerialNumber("none"), std::nullopt);
}

TEST_F(DiscoveryRepositoryTest, OnlyOfflineDevicesAreForgottenAndTheHooksHearOfIt)
{
    store("Alpha", "S-A", "layout_a");
    store("zeta", "S-Z", "layout_z");
    // A lone bracket does not parse as JSON, and building the repository must survive it.
    m_store.setString("device;BROKEN", "[");
    DiscoveryRepository repository(m_storage);
    repository.setDiscovered({found("zeta", "S-Z")});
    QStringList forgotten;
    repository.addForgetHook([&](const QString& serial) { forgotten << serial; });

    EXPECT_FALSE(repository.forget("S-Z")) << "online";
    EXPECT_FALSE(repository.forget("unknown"));
    EXPECT_TRUE(repository.forget("S-A"));
    EXPECT_EQ(forgotten, QStringList{"S-A"});
    EXPECT_FALSE(m_store.contains("device;S-A"));
    EXPECT_EQ(serials(repository), QStringList{"S-Z"}) << "the unreadable record is skipped";
}

} // namespace
