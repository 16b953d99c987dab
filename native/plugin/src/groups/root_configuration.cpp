#include "groups/root_configuration.h"

#include "c_api_guard.h"
#include "context/instance_access.h"

#include <coretypes/function_ptr.h>
#include <cstdio>

namespace mossbrine {

namespace {

std::string configurationPath(const char* name)
{
    return std::string("Configuration.") + name;
}

} // namespace

daq::DevicePtr localRootOf(const AppContext& context)
{
    return instanceOf(context);
}

void callConfiguration(const daq::DevicePtr& root, const char* name)
{
    const auto procedure = root.getPropertyValue(configurationPath(name)).asPtr<daq::IProcedure>();
    procedure();
}

void callConfiguration(const daq::DevicePtr& root, const char* name,
                       const std::string& configurationName)
{
    const auto procedure = root.getPropertyValue(configurationPath(name)).asPtr<daq::IProcedure>();
    procedure(daq::String(configurationName));
}

daq::StringPtr currentConfigurationOf(const daq::DevicePtr& root)
{
    const auto function =
        root.getPropertyValue(configurationPath("GetCurrentConfiguration")).asPtr<daq::IFunction>();
    return function().asPtrOrNull<daq::IString>();
}

std::string storedNameOf(const daq::StringPtr& current)
{
    std::string name(current.assigned() ? current.view() : std::string_view{});
    if (!name.empty() && name.back() == '*')
        name.pop_back();
    return name;
}

void saveCurrentConfiguration(const daq::DevicePtr& root)
{
    callConfiguration(root, "Save", storedNameOf(currentConfigurationOf(root)));
}

daq::ListPtr<daq::IString> groupMembersOf(const daq::DevicePtr& root)
{
    return root.getPropertyValue("GroupDeviceSerialNumberList").asPtr<daq::IList>();
}

void setGroupMembers(const daq::DevicePtr& root, const daq::ListPtr<daq::IString>& members)
{
    root.setPropertyValue("GroupDeviceSerialNumberList", members);
}

void removeFromInstance(const daq::DevicePtr& instance, const daq::DevicePtr& device)
{
    // The removal's own events must not reach the app, so the handlers go first; a refused
    // removal leaves the device connected, and its events must keep flowing.
    const daq::EventPtr coreEvent = device.getOnComponentCoreEvent();
    const auto handlers = coreEvent.getSubscribers();
    daq::checkErrorInfo(coreEvent->clear());
    try {
        instance.removeDevice(device);
    } catch (...) {
        for (const daq::EventHandlerPtr handler : handlers)
            coreEvent.addHandler(handler);
        throw;
    }
}

void removeAllDevices(const daq::DevicePtr& instance)
{
    for (const daq::DevicePtr device : instance.getDevices()) {
        guardCApi(
            false,
            [&] {
                removeFromInstance(instance, device);
                return true;
            },
            [&device](const CaughtError& error) {
                std::string id;
                guardCApi(
                    false,
                    [&] {
                        id = device.getGlobalId().toStdString();
                        return true;
                    },
                    [](const CaughtError&) {});
                std::fprintf(stderr, "Failed to remove device %s: %s\n", id.c_str(),
                             error.message.c_str());
            });
    }
}

} // namespace mossbrine
