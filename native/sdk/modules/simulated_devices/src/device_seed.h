#pragma once

#include "device_state.h"

#include <filesystem>

namespace daq::sim {

// What a device holds when it leaves the factory: the stored configuration "Default" in
// `configurations` and, beside it, the folder "Default" with its setup archive "Default.qms"
// (that configuration, no views, the device it was made on). Failures are only reported on
// stderr: a device without them still works.
void seedDeviceFiles(const DeviceState& device, const std::filesystem::path& configurations);

} // namespace daq::sim
