// A bench of one device whose listed clients already fill its client limit:
// the connect road answers with the limit text. An executable of its own,
// since the bench is read once per process.

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace connection;

const char* const kFullBench = R"({"devices": [{
    "serialNumber": "QV-9001", "name": "Full device", "model": "Quenby", "port": 7440,
    "clientLimit": 1,
    "clients": [{"address": "192.0.2.40", "hostName": "other-pc", "clientType": "ViewOnly"}]
}]})";

TEST(ConnectLimitTest, AFullDeviceGivesTheLimitText)
{
    QTemporaryDir folder;
    const QString benchFile = folder.filePath("bench.json");
    {
        QFile file(benchFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kFullBench);
    }
    ::setenv("QUORVANEM_BENCH", benchFile.toUtf8(), 1);
    ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath("bench").toUtf8(), 1);
    ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);

    platform::PreferencesStore preferences(folder.filePath("preferences.json"));
    shell::LocalStorageRepository storage(preferences);
    shell::AppSettingsRepository appSettings;
    shell::SettingsCubit settingsCubit(appSettings, storage);
    OpenDAQRepository repository(OpenDAQRepository::makeFacade());
    OpenDAQDeviceRepository devices(repository);
    DeviceConnectionStatusChangeCubit status(repository.facade(), devices);
    DiscoveryRepository discovery(storage);
    ConnectBloc bloc({repository, devices, discovery, status, storage, appSettings, settingsCubit});

    const QString documents = folder.path();
    bool started = false;
    ASSERT_TRUE(testing_support::runToEnd(
        [&]() -> QCoro::Task<> {
            co_await repository.start(documents);
            started = true;
        }(),
        std::chrono::seconds(30)));
    ASSERT_TRUE(started);

    ConnectToDeviceEvent event;
    event.connectionString = "daq.nd://127.0.0.1:7440";
    event.clientType = ClientType::viewOnly;
    ASSERT_TRUE(testing_support::runToEnd(bloc.add(event), std::chrono::seconds(30)));
    const auto* failed = bloc.stateAs<ConnectToDeviceFailedState>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "The device's connection limit is reached.");
    EXPECT_EQ(failed->error, bridge::ConnectionError::connectionLimitReached);
    EXPECT_FALSE(devices.device());
}

} // namespace
