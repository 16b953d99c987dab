#pragma once

// "ComponentStatus" values a bench file gives channels and function blocks
// (by local id), set when the device is made:
//   "componentStatuses": [{"component": "AI0", "status": "Warning", "message": "..."}]

#include <nlohmann/json.hpp>
#include <opendaq/context.h>
#include <opendaq/device.h>
#include <string>
#include <vector>

namespace daq::sim {

struct ComponentStatusSpec
{
    std::string component;
    // "Ok", "Warning" or "Error".
    std::string status;
    std::string message;
};

// The device entry's list; none when absent. Throws InvalidParameterException.
std::vector<ComponentStatusSpec> parseComponentStatuses(const nlohmann::json& device,
                                                        const std::string& where);

// Sets each status on the channel or function block of that local id; an id the
// device does not have is left out.
void applyComponentStatuses(const ContextPtr& context, const DevicePtr& device,
                            const std::vector<ComponentStatusSpec>& statuses);

} // namespace daq::sim
