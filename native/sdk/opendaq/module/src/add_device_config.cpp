/*
 * Builds the default addDevice configuration bottom-up: the innermost transport settings first,
 * then the protocol sections around them, then the root.
 */
#include <coreobjects/property_ptr.h>
#include <opendaq/add_device_config.h>

namespace daq {

namespace {

// Called once for the device and once for streaming, so changing one section's transport settings
// leaves the other's alone.
PropertyObjectPtr transportLayerConfig()
{
    auto config = PropertyObject();
    config.addProperty(IntProperty("ClientType", 0));
    config.addProperty(BoolProperty("MonitoringEnabled", false));
    // The heartbeat period of 1000 ms is kept below this timeout, so a beat sent on time arrives
    // before 1500 ms of silence have passed.
    config.addProperty(IntProperty("InactivityTimeout", 1500));
    config.addProperty(IntProperty("HeartbeatPeriod", 1000));
    return config;
}

// Adds the level named after the protocol.
PropertyObjectPtr section(const char* name, const PropertyObjectPtr& content)
{
    auto holder = PropertyObject();
    holder.addProperty(ObjectProperty(name, content));
    return holder;
}

} // namespace

PropertyObjectPtr createDefaultAddDeviceConfig()
{
    auto configuration = PropertyObject();
    configuration.addProperty(IntProperty("ConfigProtocolRequestTimeout", 10000));
    configuration.addProperty(ObjectProperty("TransportLayerConfig", transportLayerConfig()));

    auto streaming = PropertyObject();
    streaming.addProperty(ObjectProperty("TransportLayerConfig", transportLayerConfig()));

    auto config = PropertyObject();
    config.addProperty(
        ObjectProperty("Device", section("OpenDAQNativeConfiguration", configuration)));
    config.addProperty(ObjectProperty("Streaming", section("OpenDAQNativeStreaming", streaming)));
    return config;
}

} // namespace daq
