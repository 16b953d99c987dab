// The road the app takes: an instance over the module folder, discovery and connecting by
// connection string through the loaded modules.
#include "sim_test_support.h"

#include <opendaq/instance_builder.h>
#include <set>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;

namespace {

// Each call makes a separate instance with connections of its own. The tests use two of them as
// two independent clients.
InstancePtr instanceOverTheModules()
{
    return InstanceBuilder().setModulePath(String(loadedModuleFolder())).build();
}

// Asks the device anew each time, so clients joining or leaving through another instance are
// included.
size_t clientCount(const DevicePtr& device)
{
    return device.getInfo().getConnectedClientsInfo().getCount();
}

} // namespace

TEST(InstanceRoad, DiscoversAndConnectsTheBenchThroughTheLoadedModules)
{
    auto first = instanceOverTheModules();
    std::set<std::string> serials;
    // A set suits the check below, which needs the listed serials to be present but allows others
    // and any order.
    for (const auto& info : first.getAvailableDevices())
        serials.insert(
            DeviceInfoPtr(info.asPtr<IPropertyObject>()).getSerialNumber().toStdString());
    for (const char* serial : {"QV-1001", "QV-1002", "QV-GW01", "AX-3001", "DevSer0", "DevSer1"})
        EXPECT_TRUE(serials.count(serial)) << serial;

    // Connects by the IPv6 form, while the second instance uses the IPv4 form. Both reach the same
    // device, so the exclusive claim must hold across addresses and instances.
    const auto device = first.addDevice(String("daq.nd://[::1]:7421"),
                                        addDeviceConfig(ClientType::ExclusiveControl));
    EXPECT_EQ(device.getInfo().getSerialNumber().toStdString(), "QV-1002");
    auto second = instanceOverTheModules();
    EXPECT_EQ(codeOf([&] {
                  second.addDevice(String("daq.nd://127.0.0.4:7421"),
                                   addDeviceConfig(ClientType::Control));
              }),
              OPENDAQ_ERR_CONTROL_CLIENT_REJECTED);
    const auto watcher =
        second.addDevice(String("daq.nd://127.0.0.4:7421"), addDeviceConfig(ClientType::ViewOnly));
    // The exclusive client and the watcher; the refused control attempt is not counted.
    EXPECT_EQ(clientCount(device), 2u);
    // Releasing an instance ends its connections.
    first = nullptr;
    // Counted through the second instance. The device pointer from the first is still held at this
    // point, and the connection ends nonetheless.
    EXPECT_EQ(clientCount(watcher), 1u);
}

TEST(InstanceRoad, AReferenceDeviceAsTheRootDevice)
{
    const auto instance = InstanceBuilder()
                              .setModulePath(String(loadedModuleFolder()))
                              .setRootDevice(String("daqref://device1"))
                              .build();
    EXPECT_EQ(instance.getName().toStdString(), "Device 1");
    EXPECT_EQ(instance.getInfo().getSerialNumber().toStdString(), "DevSer1");
    EXPECT_EQ(instance.getChannels().getCount(), 2u);
}
