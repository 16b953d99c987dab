#pragma once

// The settings of the connected device that the app keeps: JSON form
// {"showMonitor", "locked"}, stored under "appSettings_" and the device's
// settings key.

#include "quorvanem/common/json.h"

namespace shell {

struct AppSettings
{
    bool showMonitor = true;
    bool locked = false;

    // Settings with the monitor shown and the given lock.
    AppSettings copyWith(bool newLocked) const { return {true, newLocked}; }

    common::Json toJson() const;
    static AppSettings fromJson(const common::Json& json);

    bool operator==(const AppSettings&) const = default;
};

} // namespace shell
