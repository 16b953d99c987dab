// Disconnecting a single device or the whole group, and releasing what the data path and the
// instance's function blocks kept for them.
#include "admin/device_lookup.h"
#include "c_api_guard.h"
#include "context/instance_access.h"
#include "disconnect/signal_state.h"
#include "discovery/connection_info.h"
#include "groups/multidevice_groups.h"
#include "groups/root_configuration.h"
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "strings/error_stack.h"
#include "strings/f_string.h"
#include "strings/string_lists.h"

#include <iostream>

namespace mossbrine {

namespace {

void removeAllFunctionBlocks(const daq::DevicePtr& instance)
{
    for (const daq::FunctionBlockPtr block : instance.getFunctionBlocks()) {
        guardCApi(
            false,
            [&] {
                instance.removeFunctionBlock(block);
                return true;
            },
            [&block](const CaughtError& error) {
                if (error.fromSdk) {
                    std::clog << error.message << '\n';
                    return;
                }
                std::clog << "Unknown error while removing instance function block. Function "
                             "block "
                          << textOrEmpty(block.getName()) << "is not removed\n";
            });
    }
}

bool disconnectGroup(AppContext& context, const char* name)
{
    F_String errorText{};
    const bool disconnected = guardCApi(
        false, [&] { return disconnect_multidevice(&context, name, &errorText); },
        [&](const CaughtError& error) {
            setText(errorText, error.fromSdk ? error.message
                                             : std::string("Error disconnecting grouped device"));
        });
    if (!disconnected || errorText.length != 0)
        pushError(context.error_stack, viewOf(errorText));
    F_String_free(&errorText);
    // A refused disconnect leaves the group connected, and its live data with it.
    if (disconnected) {
        releaseSignalState(context);
        guardCApi(
            false,
            [&] {
                removeAllFunctionBlocks(instanceOf(context));
                return true;
            },
            [](const CaughtError& error) { std::clog << error.message << '\n'; });
    }
    return disconnected;
}

bool disconnectSingle(AppContext& context, const char* id)
{
    ConnectionInfoList& connected = context.connected_devices;
    const ConnectionInfo* entry = connectedEntryOf(context, id);
    if (!entry || !entry->device)
        return false;
    const ptrdiff_t index = entry - connected.items;
    return guardCApi(
        false,
        [&] {
            const auto instance = instanceOf(context);
            const daq::DevicePtr device(static_cast<daq::IDevice*>(connected.items[index].device));
            for (const daq::DevicePtr beneath : instance.getDevices()) {
                if (beneath.getGlobalId() == id) {
                    removeFromInstance(instance, device);
                    break;
                }
            }
            // The entry goes with its texts and its device reference; later entries move up.
            releaseConnectionInfo(connected.items[index]);
            stbds_arrdel(connected.items, index);
            connected.count = arrayLength(connected.items);
            if (connected.count == 0)
                arrayFree(connected.items);
            releaseSignalState(context);
            removeAllFunctionBlocks(instance);
            return true;
        },
        [&](const CaughtError& error) {
            pushError(context.error_stack, error.fromSdk ? "Error removing device: " + error.message
                                                         : std::string("Error removing device"));
        });
}

} // namespace

} // namespace mossbrine

using namespace mossbrine;

bool disconnect_device(AppContext* context, const char* id, bool /*unused*/, bool /*unused*/,
                       bool grouped)
{
    if (!context || !id)
        return false;
    return grouped ? disconnectGroup(*context, id) : disconnectSingle(*context, id);
}
