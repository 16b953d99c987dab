/*
 * Verifies the data that simulated signals produce: sample counts, timestamps, values, and how
 * they react to rate, descriptor and mode changes. Most tests follow one pattern: connect, create
 * a packet reader, step the manual clock, pump the bench, then read the packets. Time moves only
 * by those steps, so counts and ticks can be compared exactly. The reader must exist before the
 * step, since it collects only what is sent after it was made.
 */
#include "gps_track.h"
#include "sim_test_support.h"

#include <cmath>
#include <numbers>
#include <opendaq/packet_reader.h>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
namespace fs = std::filesystem;

namespace {

// The manual clock's first reading, in microseconds. Expected ticks are written as this value plus
// an offset.
constexpr int64_t start = 1'700'000'000'000'000;

// Members are built top to bottom, each from the ones above it, and destroyed in reverse. The
// client therefore disconnects before its bench and clock go away.
class Generators : public ::testing::Test
{
protected:
    void TearDown() override { fs::remove_all(m_folder); }
    SignalPtr signal(const DevicePtr& device, const std::string& path)
    {
        return device.findComponent(String(path)).asPtr<ISignal, SignalPtr>();
    }
    // Moving the clock only makes samples due; pump then sends them. It has sent them by the time
    // it returns, so tests can read right away without waiting.
    void advance(int64_t micros)
    {
        m_clock->advance(micros);
        m_bench->pump();
    }

    fs::path m_folder = testFolder();
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(start);
    std::shared_ptr<Bench> m_bench = defaultBench(m_folder, m_clock);
    Client m_client{m_bench};
};

// The data packets read, in order, after the connection's event.
std::vector<DataPacketPtr> dataPackets(const PacketReaderPtr& reader)
{
    // readAll empties the reader, so a second call returns only packets that arrived since. Event
    // packets taken out along the way are dropped, and a test that needs them must read the
    // packets itself.
    std::vector<DataPacketPtr> out;
    for (const auto& packet : reader.readAll())
        if (PacketPtr(packet.asPtr<IPacket>()).getType() == PacketType::Data)
            out.push_back(packet.asPtr<IDataPacket>());
    return out;
}

// Reads the first timestamp from the domain packet. It requires a signal with a domain whose ticks
// are 64-bit integers, and at least one sample.
int64_t firstTick(const DataPacketPtr& packet)
{
    return static_cast<const int64_t*>(packet.getDomainPacket().getData())[0];
}

} // namespace

TEST_F(Generators, ManualClockYieldsExactSampleCountsAndTimestamps)
{
    const auto device = m_client.connect(q8);
    const auto ai0 = signal(device, "IO/AI0/Sig/AI0");
    const auto reader = PacketReader(ai0);
    // One second at 1 kS/s gives ticks from start to start + 999'000. The sample at start +
    // 1'000'000 begins exactly at the new time and is not yet included.
    advance(1'000'000);
    auto packets = dataPackets(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].getSampleCount(), 1000u);
    const auto* ticks = static_cast<const int64_t*>(packets[0].getDomainPacket().getData());
    EXPECT_EQ(ticks[0], start);
    EXPECT_EQ(ticks[999], start + 999'000);
    // AI0: 2.5 sin(2π 5 t)
    const auto* values = static_cast<const double*>(packets[0].getData());
    // Index 50 is a quarter of a period, 5 * 50 / 1000 = 0.25, so the sine peaks at 2.5 there;
    // index 0 must be zero.
    for (const int i : {0, 13, 50, 999})
        EXPECT_NEAR(values[i], 2.5 * std::sin(2 * std::numbers::pi * 5 * i / 1000.0), 1e-9) << i;

    advance(500); // half a sample period: nothing due yet
    EXPECT_TRUE(dataPackets(reader).empty());
    // A sample is sent once its whole period has passed. The one at start + 1'000'000 was still
    // held back at 1'000'500 and arrives now, at 1'001'000.
    advance(500);
    packets = dataPackets(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].getSampleCount(), 1u);
    EXPECT_EQ(firstTick(packets[0]), start + 1'000'000);
    // 10 kS/s noise on AI2 over the same 1.001 s.
    EXPECT_EQ(m_bench->dataThread().sourceCount(), 10u);
}

// Values must depend on the tick and not on when a client connected, even for noise. Otherwise two
// clients would see different measurements of the same moment.
TEST_F(Generators, ClientsConnectedLaterReadTheSameValuesAtTheSameTicks)
{
    const auto early = m_client.connect(q8);
    const auto earlyReader = PacketReader(signal(early, "IO/AI2/Sig/AI2"));
    advance(250'000);
    Client other(m_bench);
    const auto late = other.connect(q8);
    const auto lateReader = PacketReader(signal(late, "IO/AI2/Sig/AI2"));
    advance(250'000);
    const auto a = dataPackets(earlyReader);
    const auto b = dataPackets(lateReader);
    // The early reader has one packet for each step, the late one only the second. Packet 1 of the
    // first therefore covers the same time as packet 0 of the other.
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(firstTick(a[1]), firstTick(b[0]));
    ASSERT_EQ(a[1].getSampleCount(), b[0].getSampleCount());
    // Compares bytes rather than using a tolerance, because the values must be identical.
    EXPECT_EQ(std::memcmp(a[1].getData(), b[0].getData(), a[1].getDataSize()), 0);
}

// Changes are requested on the bench's device, as if they happened there. Nothing is read until
// the end, so the queue shows data and events in the order they were sent.
TEST_F(Generators, SampleRateAndDescriptorChangesReachReaders)
{
    const auto device = m_client.connect(q8);
    const auto ai0 = signal(device, "IO/AI0/Sig/AI0");
    const auto reader = PacketReader(ai0);
    advance(100'000);
    m_bench->find(q8)->requestSampleRateChange("AI0", 100);
    // The delta of the time rule is the sample period in ticks: 1'000'000 / 100 = 10'000
    // microseconds.
    EXPECT_EQ(ai0.getDomainSignal()
                  .getDescriptor()
                  .getRule()
                  .getParameters()
                  .get("delta")
                  .asPtr<IInteger>()
                  .getValue(),
              10'000);
    advance(100'000);
    m_bench->find(q8)->requestDescriptorChange("AI0");
    EXPECT_EQ(ai0.getDescriptor().getUnit().getSymbol().toStdString(), "mV");
    std::vector<std::string> kinds;
    std::vector<size_t> counts;
    for (const auto& item : reader.readAll()) {
        const PacketPtr packet = item.asPtr<IPacket>();
        if (packet.getType() == PacketType::Event) {
            kinds.push_back("event");
        } else {
            kinds.push_back("data");
            counts.push_back(packet.asPtr<IDataPacket, DataPacketPtr>().getSampleCount());
        }
    }
    // The connection's event, 100 samples at 1 kS/s, the new domain's event, 10 samples at
    // 100 S/s, then the value descriptor's event.
    EXPECT_EQ(kinds, (std::vector<std::string>{"event", "data", "event", "data", "event"}));
    // Both steps last 100'000 microseconds: at a period of 1000 that makes 100 samples, at 10'000
    // only 10.
    EXPECT_EQ(counts, (std::vector<size_t>{100, 10}));
    // A refused rate comes back as an error to the caller. It is tried after the packets were
    // read, so it cannot disturb the expected sequence.
    EXPECT_EQ(codeOf([&] { m_bench->find(q8)->requestSampleRateChange("AI0", 3); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
}

TEST_F(Generators, EveryKindOfSignal)
{
    const auto device = m_client.connect(vantor);
    const auto spectrum = signal(device, "IO/Spectrum0/Sig/Spectrum0");
    const auto status = signal(device, "IO/Status0/Sig/Status0");
    const auto alarm = signal(device, "IO/Alarm0/Sig/Alarm0");
    const auto temperature = signal(device, "IO/Temperature0/Sig/Temperature0");
    const auto message = signal(device, "IO/Message0/Sig/Message0");
    // Last values exist only once something was produced, so the clock moves before any of them is
    // read.
    advance(2'000'000);
    const auto dimensions = spectrum.getDescriptor().getDimensions();
    ASSERT_EQ(dimensions.getCount(), 1u);
    EXPECT_EQ(DimensionPtr(dimensions.getItemAt(0)).getName().toStdString(), "Frequency");
    // One sample of the spectrum is a whole list along its single dimension, here 16 values.
    EXPECT_EQ(ListPtr<IBaseObject>(spectrum.getLastValue().asPtr<IList>()).getCount(), 16u);
    const auto last = status.getLastValue().asPtr<IStruct, StructPtr>();
    EXPECT_NEAR(last.get("Voltage").asPtr<IFloat>().getValue(), 24.0, 0.2);
    const auto bit = alarm.getLastValue().asPtr<IInteger>().getValue();
    EXPECT_TRUE(bit == 0 || bit == 1);
    // This signal has no domain and so carries no timestamps, yet its last value can still be
    // read.
    EXPECT_FALSE(temperature.getDomainSignal().assigned());
    EXPECT_NEAR(temperature.getLastValue().asPtr<IFloat>().getValue(), 24.0, 3.01);
    EXPECT_EQ(message.getDescriptor().getSampleType(), SampleType::String);
}

// Checks the packet count through a reader, then tests the track function directly at 200 moments,
// one second apart.
TEST_F(Generators, GpsTrackIsPlausible)
{
    const auto device = m_client.connect(q8);
    const auto latitude = signal(device, "IO/Navigation0/Sig/Latitude");
    const auto reader = PacketReader(latitude);
    advance(1'000'000);
    const auto packets = dataPackets(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].getSampleCount(), 10u);
    // Ten fixes a second, about 1.2 m apart, all within 300 m of the centre of the lap.
    for (int64_t t = 0; t < 200'000'000; t += 1'000'000) {
        const auto a = gpsFixAt(start + t);
        const auto b = gpsFixAt(start + t + 100'000);
        // Turns degrees into metres, at about 111'320 metres for a degree of latitude. A degree of
        // longitude shrinks with the cosine of the latitude, hence the extra factor for east.
        const double north = (b.latitude - a.latitude) * 111'320.0;
        const double east =
            (b.longitude - a.longitude) * 111'320.0 * std::cos(a.latitude * std::numbers::pi / 180);
        const double step = std::hypot(north, east);
        // The distance covered must match the reported speed: at 12 m/s, a tenth of a second gives
        // 1.2 m, with 0.15 m allowed either way.
        EXPECT_NEAR(step, a.velocity * 0.1, 0.15) << t;
        EXPECT_GE(a.usedSatellites, 9);
        EXPECT_LE(a.usedSatellites, 12);
        EXPECT_GE(a.trackAngle, 0.0);
        EXPECT_LT(a.trackAngle, 360.0);
    }
}

// Channel settings are kept by the bench, so they survive the client that made them. This bench is
// built here with a single reference device and shares the fixture's clock.
TEST_F(Generators, ReferenceChannelSettingsActAndStay)
{
    BenchSpec spec;
    spec.devices = {RefSimModule::referenceDeviceSpec(0)};
    spec.folder = m_folder;
    auto bench = std::make_shared<Bench>(std::move(spec), m_clock);
    const auto referenceClient = [&bench] {
        // The client gets no bench of its own. The reference module added next holds the shared
        // one, so clients made in turn meet the same device.
        auto client = std::make_unique<Client>(nullptr);
        client->manager.addModule(
            ModulePtr::adopt(createObject<IModule, RefSimModule>(client->context, bench)));
        return client;
    };
    {
        const auto client = referenceClient();
        const auto device = client->root.addDevice("daqref://device0");
        const auto channel = device.findComponent("IO/AI/RefCh0");
        channel.setPropertyValue("Waveform", Integer(4)); // Constant
        channel.setPropertyValue("SampleRate", Integer(500));
        // The refused rate of 7 must leave the accepted 500 in place.
        EXPECT_EQ(codeOf([&] { channel.setPropertyValue("SampleRate", Integer(7)); }),
                  OPENDAQ_ERR_INVALIDPARAMETER);
        EXPECT_EQ(channel.getPropertyValue("SampleRate").asPtr<IInteger>().getValue(), 500);
    }
    const auto client = referenceClient();
    const auto device = client->root.addDevice("daqref://device0");
    const auto channel = device.findComponent("IO/AI/RefCh0");
    EXPECT_EQ(channel.getPropertyValue("SampleRate").asPtr<IInteger>().getValue(), 500);
    const auto ai0 = signal(device, "IO/AI/RefCh0/Sig/AI0");
    const auto reader = PacketReader(ai0);
    // The fixture's advance would pump m_bench, not this local bench, so the clock and the pump
    // are driven separately here.
    m_clock->advance(1'000'000);
    bench->pump();
    const auto packets = dataPackets(reader);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].getSampleCount(), 500u);
    // A constant zero shows that the waveform chosen by the first client still applies, not just
    // the sample rate.
    EXPECT_EQ(static_cast<const double*>(packets[0].getData())[7], 0.0);
}

// Signals become sources of the data thread while a device is connected and leave it when the
// client is destroyed. Only source counts are checked, so the real-time clock does not affect the
// result.
TEST(DataThread, RunsOnlyWhileDevicesAreConnected)
{
    const auto folder = testFolder();
    auto spec = parseBench(defaultBenchText());
    spec.folder = folder;
    auto bench = std::make_shared<Bench>(std::move(spec)); // real time
    {
        Client client(bench);
        const auto device = client.connect("daq.nd://127.0.0.4:7421");
        EXPECT_EQ(bench->dataThread().sourceCount(), 6u);
    }
    EXPECT_EQ(bench->dataThread().sourceCount(), 0u);
    fs::remove_all(folder);
}

// Outside the Operation mode a device produces nothing, and the time spent there is not made up
// later.
TEST_F(Generators, DevicesMeasureInOperationOnly)
{
    const auto device = m_client.connect(q8);
    const auto reader = PacketReader(signal(device, "IO/AI0/Sig/AI0"));
    advance(100'000);
    device.setOperationMode(OperationModeType::SafeOperation);
    advance(100'000);
    // The second step, in SafeOperation, added no packet; a device that went on measuring would
    // give two.
    EXPECT_EQ(dataPackets(reader).size(), 1u);
    device.setOperationMode(OperationModeType::Operation);
    advance(50'000);
    const auto resumed = dataPackets(reader);
    ASSERT_EQ(resumed.size(), 1u);
    // It goes on with the samples due after the pause: a gap, no burst.
    EXPECT_EQ(resumed[0].getSampleCount(), 50u);
    // Operation resumed 200'000 microseconds after start, so the first new tick is there and the
    // 100 periods of the pause are missing.
    EXPECT_EQ(firstTick(resumed[0]), start + 200'000);
}
