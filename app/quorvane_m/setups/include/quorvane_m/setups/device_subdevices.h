#pragma once

// The modules of a connected device as the setup identities name them: one
// record per sub-device, from the device structure and each sub-device's
// device information.

#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/qms_origin.h"

#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace connection {
class OpenDAQRepository;
}

namespace setups {

inline constexpr std::chrono::seconds kSubdeviceReadLimit{10};

// None when the id is blank or the structure cannot be read within `limit`;
// a sub-device whose information cannot be read within `limit` keeps only its
// slot and its name. Never throws.
QCoro::Task<std::optional<std::vector<QmsSubdevice>>>
readDeviceSubdevices(connection::OpenDAQRepository& repository, QString deviceId,
                     std::chrono::milliseconds limit = kSubdeviceReadLimit);

// The retarget prompts' listing of the connected device's modules.
SubdeviceLister subdeviceListing(connection::OpenDAQRepository& repository);

} // namespace setups
