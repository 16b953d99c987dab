/*
 * Republishes the device repository's map of locked devices as states for listeners, starting with
 * the first map that is not empty.
 */
#include "quorvane_m/connection/device_lock_cubit.h"

#include "quorvane_m/connection/opendaq_device_repository.h"

namespace connection {

DeviceLockCubit::DeviceLockCubit(OpenDAQDeviceRepository& devices, QObject* parent)
    : StateHolder(DeviceLockInitialState{}, parent)
{
    // Equal maps compare equal, so only a change publishes.
    connect(&devices, &OpenDAQDeviceRepository::devicesLockedChanged, this,
            [this](const QMap<QString, bool>& locked) {
                // An empty map is skipped only in the initial state. Once a lock has been
                // published, an empty map has to go out, as it reports the unlocking.
                if (const auto* last = stateAs<DeviceLockChangedState>(); !last && locked.isEmpty())
                    return;
                emitState(DeviceLockChangedState{locked});
            });
}

} // namespace connection
