/*
 * Checks what clients find before and just after connecting: the devices on offer, their
 * connection strings and capabilities, and the structure of reference and gateway devices. The
 * first two tests go through the loaded modules and look devices up by serial number in the
 * discovered list; the first takes its expected values from the parsed default bench text. The
 * gateway test uses a bench of its own in a temporary folder instead.
 */
#include "sim_test_support.h"

#include <cstdlib>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
namespace fs = std::filesystem;

namespace {

// Returns the first match, or an unassigned pointer when no device has the serial number. Callers
// must test assigned() before using the result.
DeviceInfoPtr infoWithSerial(const ListPtr<IPropertyObject>& infos, const std::string& serial)
{
    for (const auto& item : infos) {
        const DeviceInfoPtr info(item);
        if (info.getSerialNumber().toStdString() == serial)
            return info;
    }
    return nullptr;
}

// Keeps the list's order, so comparisons with the result also check which address comes first.
std::vector<std::string> texts(const ListPtr<IString>& list)
{
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(StringPtr(item).toStdString());
    return out;
}

} // namespace

// The expectations are computed from the same bench text rather than written out, so devices added
// to that text are covered without a change here.
TEST(Discovery, LoadedModulesListTheDefaultBenchWithBothAddressFamilies)
{
    LoadedClient client;
    const auto infos = client.manager.getAvailableDevices();
    const auto bench = parseBench(defaultBenchText());
    for (const auto& spec : bench.devices) {
        const auto info = infoWithSerial(infos, spec.serialNumber);
        // A device that is not discoverable must be missing from the list. It has no info to
        // inspect, so the loop goes on to the next one.
        if (!spec.discoverable) {
            EXPECT_FALSE(info.assigned()) << spec.serialNumber << " is reached through its gateway";
            continue;
        }
        ASSERT_TRUE(info.assigned()) << spec.serialNumber;
        const auto port = std::to_string(spec.port);
        const auto& ip = spec.ipv4;
        // The main connection string uses the IPv4 address; the IPv6 form appears only in the
        // capability lists below.
        EXPECT_EQ(info.getConnectionString().toStdString(), "daq.nd://" + ip + ":" + port);
        EXPECT_EQ(info.getName().toStdString(), spec.name);
        EXPECT_EQ(info.getManufacturer().toStdString(), spec.manufacturer);
        EXPECT_EQ(info.getModel().toStdString(), spec.model);
        const auto config = info.getServerCapability("OpenDAQNativeConfiguration");
        EXPECT_EQ(config.getProtocolName().toStdString(), "OpenDAQNativeConfiguration");
        EXPECT_EQ(config.getProtocolType(), ProtocolType::Configuration);
        EXPECT_EQ(
            texts(config.getConnectionStrings()),
            (std::vector<std::string>{"daq.nd://" + ip + ":" + port, "daq.nd://[::1]:" + port}));
        EXPECT_EQ(texts(config.getAddresses()), (std::vector<std::string>{ip, "::1"}));
        // Streaming is offered at the same addresses and port as configuration; only the prefix
        // changes, from daq.nd to daq.ns.
        const auto streaming = info.getServerCapability("OpenDAQNativeStreaming");
        EXPECT_EQ(streaming.getProtocolType(), ProtocolType::Streaming);
        EXPECT_EQ(
            texts(streaming.getConnectionStrings()),
            (std::vector<std::string>{"daq.ns://" + ip + ":" + port, "daq.ns://[::1]:" + port}));
        // Clients defined in the bench text are visible at discovery, before this client has
        // connected to anything.
        EXPECT_EQ(info.getConnectedClientsInfo().getCount(), spec.clients.size());
    }
    // The bench's other clients are listed with their client types.
    const ConnectedClientInfoPtr other(
        infoWithSerial(infos, "AX-3001").getConnectedClientsInfo().getItemAt(0));
    EXPECT_EQ(other.getClientTypeName().toStdString(), "ExclusiveControl");
    EXPECT_EQ(other.getAddress().toStdString(), "192.0.2.30");
    EXPECT_EQ(other.getHostName().toStdString(), "control-room");
}

TEST(Discovery, ReferenceDevicesAsTheReferenceModuleOffersThem)
{
    LoadedClient client;
    const auto infos = client.manager.getAvailableDevices();
    for (int i = 0; i < 2; ++i) {
        const auto info = infoWithSerial(infos, "DevSer" + std::to_string(i));
        ASSERT_TRUE(info.assigned());
        EXPECT_EQ(info.getConnectionString().toStdString(), "daqref://device" + std::to_string(i));
        EXPECT_EQ(info.getName().toStdString(), "Device " + std::to_string(i));
    }
    const auto device = client.root.addDevice("daqref://device0");
    EXPECT_EQ(device.getName().toStdString(), "Device 0");
    const auto channel = device.findComponent("IO/AI/RefCh0");
    ASSERT_TRUE(channel.assigned());
    EXPECT_TRUE(channel.supportsInterface<IChannel>());
    for (const char* name : {"Frequency", "Amplitude", "NoiseAmplitude", "Waveform", "SampleRate"})
        EXPECT_TRUE(channel.hasProperty(name)) << name;
    // The path is relative to the channel, so the full path below the device is
    // IO/AI/RefCh0/Sig/AI0.
    const auto value = channel.findComponent("Sig/AI0").asPtr<ISignal, SignalPtr>();
    const auto domain = value.getDomainSignal();
    ASSERT_TRUE(domain.assigned());
    EXPECT_EQ(domain.getLocalId().toStdString(), "AI0Time");
    // The time signal is hidden but still reachable through its value signal, which readers need
    // for timestamps.
    EXPECT_FALSE(domain.getVisible());
    const auto time = domain.getDescriptor();
    EXPECT_EQ(time.getUnit().getSymbol().toStdString(), "s");
    // One tick is a microsecond. Together with the linear rule and the origin, this lets a reader
    // turn a tick into an absolute time.
    EXPECT_EQ(time.getTickResolution(), Ratio(1, 1000000));
    EXPECT_EQ(time.getRule().getType(), DataRuleType::Linear);
    EXPECT_FALSE(time.getOrigin().toStdString().empty());
    EXPECT_EQ(device.getChannels().getCount(), 2u);
}

TEST(Discovery, GatewayOffersDeviceTypesAndItsOwnSubDevices)
{
    const auto folder = testFolder();
    Client client(defaultBench(folder));
    const auto device = client.connect(gateway);
    EXPECT_EQ(device.getInfo().getModel().toStdString(), "GatewayDevice");
    // The gateway names the protocol by which devices can be added beneath it; the plain device
    // below has no such type.
    EXPECT_TRUE(device.getAvailableDeviceTypes().hasKey("OpenDAQNativeConfiguration"));
    const auto subs = device.getDevices();
    // Asserted before the first element is read, because a shorter list would make that access
    // fail.
    ASSERT_EQ(subs.getCount(), 2u);
    EXPECT_EQ(DevicePtr(subs.getItemAt(0)).getInfo().getSerialNumber().toStdString(), "QV-2001");
    const auto available = device.getAvailableDevices();
    EXPECT_EQ(available.getCount(), 2u);
    // A device without sub-devices takes none.
    const auto plain = client.connect(q8);
    // No device types and a refused addDevice belong together: the device announces that it takes
    // none and also rejects an attempt with a well-formed connection string.
    EXPECT_TRUE(plain.getAvailableDeviceTypes().getCount() == 0);
    EXPECT_EQ(codeOf([&] { plain.addDevice("daq.nd://127.0.0.2:7430"); }),
              OPENDAQ_ERR_NOT_SUPPORTED);
    fs::remove_all(folder);
}
