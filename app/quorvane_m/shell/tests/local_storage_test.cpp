#include "quorvane_m/shell/loading_cubit.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/quorvane_m_app.h"
#include "quorvane_m/shell/settings_cubit.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace shell;

class LocalStorageTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    platform::PreferencesStore m_store{m_dir.filePath("preferences.json")};
    LocalStorageRepository m_repository{m_store};
};

TEST_F(LocalStorageTest, AWalkthroughNeverStoredIsAbsentAndTheAppStartsItEnabled)
{
    EXPECT_FALSE(m_repository.readWalkthrough().has_value());
    QuorvaneMApp app({}, {m_dir.filePath("docs"), m_dir.filePath("support")});
    EXPECT_EQ(app.appSettingsRepository().walkthrough, Walkthrough{});
    EXPECT_TRUE(app.appSettingsRepository().walkthrough.enabled);
    EXPECT_FALSE(app.appSettingsRepository().walkthrough.configPage);
}

TEST_F(LocalStorageTest, WalkthroughIsStoredAsJsonAndReadBack)
{
    Walkthrough walkthrough;
    walkthrough.configPage = true;
    walkthrough.livePage = true;
    EXPECT_TRUE(m_repository.writeWalkthrough(walkthrough));
    EXPECT_EQ(m_store.getString("walkthrough"),
              QString("{\"enabled\":true,\"connectPage\":false,\"statusPage\":false,"
                      "\"configPage\":true,\"livePage\":true}"));
    EXPECT_EQ(m_repository.readWalkthrough(), walkthrough);

    m_store.setString("walkthrough", "{\"enabled\":false}");
    EXPECT_EQ(m_repository.readWalkthrough(), (Walkthrough{false, false, false, false, false}));
    m_store.setString("walkthrough", "{\"enabled\":1}");
    EXPECT_THROW(m_repository.readWalkthrough(), common::JsonError);
}

TEST_F(LocalStorageTest, SetupKeysAreRemovedByAnEmptyValue)
{
    EXPECT_EQ(m_repository.getLoadedGroupSetup("G1"), std::nullopt);
    m_repository.setLoadedGroupSetup("G1", QString("Setup A"));
    EXPECT_EQ(m_store.getString("loaded_group_setup_G1"), QString("Setup A"));
    EXPECT_EQ(m_repository.getLoadedGroupSetup("G1"), QString("Setup A"));
    m_repository.setLoadedGroupSetup("G1", QString());
    EXPECT_FALSE(m_store.contains("loaded_group_setup_G1"));
    m_repository.setLoadedGroupSetup("G1", QString("B"));
    m_repository.setLoadedGroupSetup("G1", std::nullopt);
    EXPECT_FALSE(m_store.contains("loaded_group_setup_G1"));

    EXPECT_EQ(m_repository.getSetupsFolderCustomPath(), std::nullopt);
    m_repository.setSetupsFolderCustomPath("/data/setups");
    EXPECT_EQ(m_repository.getSetupsFolderCustomPath(), QString("/data/setups"));
    m_repository.setSetupsFolderCustomPath("");
    EXPECT_FALSE(m_store.contains("setups_folder_custom_path"));
}

TEST_F(LocalStorageTest, ConnectionTimeoutsHaveTheirDefaults)
{
    EXPECT_EQ(m_repository.configTimeoutMs(), 20000);
    EXPECT_EQ(m_repository.inactivityTimeoutMs(), 30000);
    m_repository.setConfigTimeoutMs(5000);
    m_repository.setInactivityTimeoutMs(7000);
    EXPECT_EQ(m_store.getInt("native_config_timeout_ms"), 5000);
    EXPECT_EQ(m_repository.configTimeoutMs(), 5000);
    EXPECT_EQ(m_repository.inactivityTimeoutMs(), 7000);
    m_store.setString("native_config_timeout_ms", "abc");
    EXPECT_EQ(m_repository.configTimeoutMs(), 20000);
}

TEST_F(LocalStorageTest, SettingsCubitKeepsWritesAndAnnouncesEveryState)
{
    AppSettingsRepository settings;
    SettingsCubit cubit(settings, m_repository);
    std::vector<std::size_t> seen;
    cubit.listen(&cubit, [&](const SettingsState& state) { seen.push_back(state.index()); });

    auto write = cubit.writeAppSettings("DevSer0", AppSettings{}.copyWith(true));
    EXPECT_TRUE(write.isReady());
    EXPECT_TRUE(settings.locked());
    EXPECT_EQ(m_store.getString("appSettings_DevSer0"),
              QString("{\"showMonitor\":true,\"locked\":true}"));
    EXPECT_EQ(m_repository.readAppSettings("DevSer0"), (AppSettings{true, true}));

    auto read1 = cubit.readAppSettings();
    auto read2 = cubit.readAppSettings();
    const auto index = [](auto state) {
        return SettingsState(state).index();
    };
    EXPECT_EQ(seen, (std::vector<std::size_t>{
                        index(SettingsWriteLoadingState{}), index(SettingsWriteSuccessState{}),
                        index(SettingsReadLoadingState{}), index(SettingsReadSuccessState{}),
                        index(SettingsReadLoadingState{}), index(SettingsReadSuccessState{})}));
}

TEST(LoadingCubit, CountsSteps)
{
    LoadingCubit cubit;
    EXPECT_TRUE(cubit.holds<LoadingInitialState>());
    cubit.startLoading(3);
    EXPECT_EQ(cubit.state(), LoadingState(LoadingStartState{3}));
    cubit.stepLoading(2);
    EXPECT_EQ(cubit.state(), LoadingState(LoadingStepState{2, 3}));
    cubit.stopLoading();
    EXPECT_TRUE(cubit.holds<LoadingEndState>());
    cubit.stepLoading(1);
    EXPECT_EQ(cubit.state(), LoadingState(LoadingStepState{1, 0}));
}

} // namespace
