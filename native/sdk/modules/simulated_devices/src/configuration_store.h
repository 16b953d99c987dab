#pragma once

#include "device_state.h"

#include <coreobjects/property_object_ptr.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace daq::sim {

/*
 * Named configurations of a device: "<name>.json" files in the device's own folder holding the
 * values the state keeps. The device's "Configuration" object calls into it; the state hands
 * loaded values to every connected client tree.
 */
class ConfigurationStore
{
public:
    explicit ConfigurationStore(std::shared_ptr<DeviceState> state);

    // At most 64 characters of letters, digits, "_", "-" and "."; not "." or "..".
    static bool isValidName(const std::string& name);

    void save(const std::string& name);
    void load(const std::string& name);
    void newConfiguration();
    void remove(const std::string& name);
    std::vector<std::string> names() const;
    // The current name, with "*" when values changed since it was saved or loaded.
    std::string current() const;
    // A stored configuration's text; for the empty name, the running one's.
    std::string retrieve(const std::string& name) const;

private:
    std::filesystem::path fileOf(const std::string& name) const;
    // What Save writes: the serial number and the running values.
    std::string runningRecord() const;
    void refuseWhenLocked() const;

    std::shared_ptr<DeviceState> m_state;
};

// The "Configuration" object with Save, Load, New, Delete, GetConfigurations,
// GetCurrentConfiguration and Retrieve. The callables hold the store weakly: once the device is
// gone they fail with InvalidState.
PropertyObjectPtr createConfigurationObject(const std::shared_ptr<ConfigurationStore>& store);

} // namespace daq::sim
