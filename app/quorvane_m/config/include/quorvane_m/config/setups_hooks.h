#pragma once

// What the configuration side takes from the setups feature: the header's
// save-setup button, the device file browser with its SFTP login check, and
// the group setup's routines after a member's removal. The app fills them when
// it installs both features; a missing one leaves its place empty or its step
// out.

#include "quorvane_m/connection/opendaq_device.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace config {

// The group setup's routines, read from the screen when a member's removal
// starts; a missing routine counts as a failure (or as no setup to update).
struct GroupSetupCalls
{
    std::function<QCoro::Task<bool>(QString serialNumber)> removeGroupMember;
    std::function<QCoro::Task<std::optional<QString>>(QString serialNumber)>
        removeMemberFromLoadedGroupSetup;
};

struct ConfigSetupsHooks
{
    // The save-setup button of the header.
    std::function<QWidget*(QWidget* parent)> makeSaveSetupButton;
    // Asks the SFTP state holder whether a login for the host and port is known.
    std::function<void(const std::optional<QString>& host, int port)> checkSftpCredentials;
    // The device file browser of the device.
    std::function<QWidget*(const connection::OpenDAQDevice& device)> makeSftpPage;
    // The group setup's routines with the dependencies read from the screen.
    std::function<GroupSetupCalls(QWidget* screen)> readGroupSetup;
};

} // namespace config
