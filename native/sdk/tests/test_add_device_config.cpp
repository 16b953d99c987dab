#include <gtest/gtest.h>
#include <opendaq/add_device_config.h>

using namespace daq;

TEST(AddDeviceConfig, NestsTheNativeProtocolSectionsWithTheirDefaults)
{
    const auto config = createDefaultAddDeviceConfig();
    struct Case
    {
        const char* path;
        BaseObjectPtr value;
    };
    for (const auto& c : {
             Case{"Device.OpenDAQNativeConfiguration.ConfigProtocolRequestTimeout", 10000},
             Case{"Device.OpenDAQNativeConfiguration.TransportLayerConfig.ClientType", 0},
             Case{"Device.OpenDAQNativeConfiguration.TransportLayerConfig.MonitoringEnabled",
                  false},
             Case{"Device.OpenDAQNativeConfiguration.TransportLayerConfig.InactivityTimeout", 1500},
             Case{"Device.OpenDAQNativeConfiguration.TransportLayerConfig.HeartbeatPeriod", 1000},
             Case{"Streaming.OpenDAQNativeStreaming.TransportLayerConfig.ClientType", 0},
             Case{"Streaming.OpenDAQNativeStreaming.TransportLayerConfig.MonitoringEnabled", false},
             Case{"Streaming.OpenDAQNativeStreaming.TransportLayerConfig.InactivityTimeout", 1500},
             Case{"Streaming.OpenDAQNativeStreaming.TransportLayerConfig.HeartbeatPeriod", 1000},
         }) {
        ASSERT_TRUE(config.hasProperty(c.path)) << c.path;
        EXPECT_TRUE(config.getPropertyValue(c.path) == c.value) << c.path;
    }
}

TEST(AddDeviceConfig, EveryCallGivesIndependentObjects)
{
    const auto first = createDefaultAddDeviceConfig();
    const auto layer = first.getPropertyValue("Device")
                           .asPtr<IPropertyObject>()
                           .getPropertyValue("OpenDAQNativeConfiguration")
                           .asPtr<IPropertyObject>()
                           .getPropertyValue("TransportLayerConfig")
                           .asPtr<IPropertyObject>();
    layer.setPropertyValue("MonitoringEnabled", true);
    EXPECT_TRUE(first.getPropertyValue(
                    "Device.OpenDAQNativeConfiguration.TransportLayerConfig.MonitoringEnabled") ==
                BaseObjectPtr(true));
    EXPECT_TRUE(createDefaultAddDeviceConfig().getPropertyValue(
                    "Device.OpenDAQNativeConfiguration.TransportLayerConfig.MonitoringEnabled") ==
                BaseObjectPtr(false));
}
