#pragma once

// Tells the screens when the lock map of the connected devices changes.

#include "quorvanem/common/state_holder.h"

#include <QMap>
#include <QString>
#include <variant>

namespace connection {

class OpenDAQDeviceRepository;

struct DeviceLockInitialState
{
    friend bool operator==(const DeviceLockInitialState&, const DeviceLockInitialState&) = default;
};

struct DeviceLockChangedState
{
    QMap<QString, bool> devicesLocked;
    friend bool operator==(const DeviceLockChangedState&, const DeviceLockChangedState&) = default;
};

using DeviceLockState = std::variant<DeviceLockInitialState, DeviceLockChangedState>;

class DeviceLockCubit : public common::StateHolder<DeviceLockState>
{
    Q_OBJECT

public:
    explicit DeviceLockCubit(OpenDAQDeviceRepository& devices, QObject* parent = nullptr);
};

} // namespace connection
