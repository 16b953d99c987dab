#pragma once

#include <coreobjects/property_object_ptr.h>

namespace daq {

/*
 * The configuration handed to addDevice: "Device" → "OpenDAQNativeConfiguration" with
 * "ConfigProtocolRequestTimeout" (ms) and "TransportLayerConfig", and "Streaming" →
 * "OpenDAQNativeStreaming" → "TransportLayerConfig". Each transport layer has "ClientType"
 * (0 control, 1 exclusive control, 2 view only), "MonitoringEnabled", "InactivityTimeout" and
 * "HeartbeatPeriod" (ms). Every call gives new objects.
 */
PropertyObjectPtr createDefaultAddDeviceConfig();

} // namespace daq
