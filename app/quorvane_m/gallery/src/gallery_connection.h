#pragma once

// The gallery's one connection over the simulated bench, for scenarios
// outside the connection screens.

#include <QString>
#include <functional>

namespace connection {
class ConnectBloc;
class DeviceConnectionStatusChangeCubit;
class DeviceLockCubit;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class AppSettingsRepository;
class LocalStorageRepository;
} // namespace shell

namespace gallery {

struct GalleryConnection
{
    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    connection::DiscoveryRepository& discovery;
    connection::ConnectBloc& connectBloc;
    connection::DeviceConnectionStatusChangeCubit& status;
    connection::DeviceLockCubit& locks;
    shell::AppSettingsRepository& appSettings;
    shell::LocalStorageRepository& storage;
    // A control connection to the device of the connection string.
    std::function<void(const QString& connectionString)> connectTo;
};

GalleryConnection galleryConnection();

} // namespace gallery
