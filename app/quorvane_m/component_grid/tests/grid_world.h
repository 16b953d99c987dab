#pragma once

// The grid's neighbours for one test: a manual clock, a preferences file, the
// device repository with a current device, and the scriptable device calls.

#include "fake_grid_calls.h"

#include <QTemporaryDir>
#include <quorvane/platform/preferences_store.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvane_m/shell/local_storage_repository.h>

namespace component_grid::testing {

struct GridWorld
{
    // The local root device by default, under serial number "SN1".
    explicit GridWorld(const QString& deviceId = QStringLiteral("/quorvanem"))
    {
        connection::OpenDAQDevice device;
        device.id = deviceId;
        device.deviceSerialNumber = QStringLiteral("SN1");
        device.deviceName = QStringLiteral("QV-1001");
        devices.setDevice(device);
    }

    common::ManualClock clock;
    QTemporaryDir folder;
    platform::PreferencesStore store{folder.filePath("prefs.json")};
    shell::LocalStorageRepository storage{store};
    connection::OpenDAQRepository opendaq{connection::OpenDAQRepository::makeFacade()};
    connection::OpenDAQDeviceRepository devices{opendaq};
    FakeGridCalls calls{clock};
};

} // namespace component_grid::testing
