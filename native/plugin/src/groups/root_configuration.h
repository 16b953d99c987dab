#pragma once

// The local root device's named configurations and group members, reached through its
// "Configuration" functions and its "GroupDeviceSerialNumberList" property.
#include "mossbrine/records.h"

#include <opendaq/device.h>
#include <string>

namespace mossbrine {

// The instance taken as a device: the local root device.
daq::DevicePtr localRootOf(const AppContext& context);

// Calls "Configuration.<name>" of the root, without an argument or with a configuration name.
void callConfiguration(const daq::DevicePtr& root, const char* name);
void callConfiguration(const daq::DevicePtr& root, const char* name,
                       const std::string& configurationName);

// The result of "Configuration.GetCurrentConfiguration"; unassigned when it is no text.
daq::StringPtr currentConfigurationOf(const daq::DevicePtr& root);

// The current configuration's name without the "*" that marks it as modified: the name under
// which it is stored.
std::string storedNameOf(const daq::StringPtr& current);

// Saves the root's group under the current configuration's stored name.
void saveCurrentConfiguration(const daq::DevicePtr& root);

daq::ListPtr<daq::IString> groupMembersOf(const daq::DevicePtr& root);
void setGroupMembers(const daq::DevicePtr& root, const daq::ListPtr<daq::IString>& members);

// Clears every handler of the device's core event and removes it from the instance; a refused
// removal puts the handlers back.
void removeFromInstance(const daq::DevicePtr& instance, const daq::DevicePtr& device);

// Clears the handlers of every device directly beneath the instance and removes it; a failure
// is written to the standard error stream and the walk goes on.
void removeAllDevices(const daq::DevicePtr& instance);

} // namespace mossbrine
