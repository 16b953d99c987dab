#pragma once

// The settings of the running app, in memory: the walkthrough of this run and
// the app settings of the connected device.

#include "quorvane_m/shell/app_settings.h"
#include "quorvane_m/shell/walkthrough.h"

namespace shell {

class AppSettingsRepository
{
public:
    Walkthrough walkthrough;
    AppSettings appSettings;

    // The lock that new views get.
    bool locked() const { return appSettings.locked; }
};

} // namespace shell
