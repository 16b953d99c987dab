#include "c_api_guard.h"
#include "context/instance_access.h"
#include "context/root_id.h"
#include "mossbrine/mossbrine_plugin.h"
#include "strings/error_stack.h"

#include <iostream>
#include <opendaq/device.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using daq::OperationModeType;

// The devices directly under the local root for a root id, else the one device the id names;
// empty when the id names nothing.
std::vector<daq::DevicePtr> targetsOf(const AppContext& context, const char* id)
{
    const auto instance = mossbrine::instanceOf(context);
    std::vector<daq::DevicePtr> targets;
    if (mossbrine::namesRootDevice(id)) {
        for (const auto& device : instance.getDevices())
            targets.push_back(device);
        return targets;
    }
    const auto component = instance.findComponent(id);
    if (component.assigned())
        targets.push_back(component.asPtr<daq::IDevice>());
    return targets;
}

bool offers(const daq::DevicePtr& device, OperationModeType mode)
{
    for (const auto& offered : device.getAvailableOperationModes())
        if (static_cast<daq::Int>(offered) == static_cast<daq::Int>(mode))
            return true;
    return false;
}

// Switches the device (and its sub-devices) to the mode; a locked device is unlocked first.
// The text of the refusal, also written to the standard log stream, when the device refuses
// the switch; listing or reading its modes fails the whole call.
std::optional<std::string> switchMode(const daq::DevicePtr& device, OperationModeType mode)
{
    if (!offers(device, mode) || device.getOperationMode() == mode)
        return std::nullopt;
    try {
        if (device.isLocked())
            device.unlock();
        device.setOperationModeRecursive(mode);
        return std::nullopt;
    } catch (const std::exception& e) {
        std::clog << e.what() << std::endl;
        return std::string(e.what());
    }
}

// Sets the mode on every target and then locks (start) or unlocks (stop) it. A refused mode
// ends the call, except that under the root a start still locks that device and goes on; the
// answer is false then all the same, with an error naming each device that refused, since
// that device does not measure.
bool acquire(AppContext* context, const char* deviceId, OperationModeType mode, bool locked,
             const char* function)
{
    if (!context)
        return false;
    return mossbrine::guardCApi(function, false, [&] {
        const bool root = mossbrine::namesRootDevice(deviceId);
        const auto targets = targetsOf(*context, deviceId ? deviceId : "");
        if (targets.empty() && !root)
            return false;
        const bool rootGoesOn = root && locked;
        bool allSwitched = true;
        for (const auto& device : targets) {
            if (const auto refusal = switchMode(device, mode)) {
                if (!rootGoesOn)
                    return false;
                allSwitched = false;
                mossbrine::pushError(context->error_stack, "Device " +
                                                               device.getGlobalId().toStdString() +
                                                               " refused Operation: " + *refusal);
            }
            if (device.isLocked() != locked)
                locked ? device.lock() : device.unlock();
        }
        return allSwitched;
    });
}

} // namespace

bool start(AppContext* context, const char* deviceId)
{
    return acquire(context, deviceId, OperationModeType::Operation, true, __func__);
}

bool stop(AppContext* context, const char* deviceId)
{
    return acquire(context, deviceId, OperationModeType::SafeOperation, false, __func__);
}
