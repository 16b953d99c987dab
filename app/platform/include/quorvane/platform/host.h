#pragma once

#include <QStringList>

#include "quorvane/platform/binary_messenger.h"

namespace platform {

// What the host runner hands the app when it starts it.
struct HostContext
{
    QStringList arguments; // without the program name
    BinaryMessenger* messenger = nullptr;
};

} // namespace platform

// The app's entry point, called by the host runner once the plug-ins are
// registered; it returns the process exit code.
int quorvaneMMain(const platform::HostContext& host);
