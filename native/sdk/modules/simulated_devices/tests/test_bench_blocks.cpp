// The bench's devices with the function block modules beside them: the types they offer, the
// blocks they run, and bench signals through storing, XCP and FFT blocks on the manual clock;
// blocks on the real clock, fed by the data thread.
#include "sim_test_support.h"

#include <algorithm>
#include <block_support/testing/block_host.h>
#include <map>
#include <opendaq/instance_builder.h>
#include <opendaq/multi_reader.h>
#include <opendaq/packet_reader.h>
#include <qn_blocks/qn_blocks.h>
#include <ref_fb_module/ref_fb_module.h>
#include <set>
#include <thread>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
using daq::blocks::testing::drainValues;
using daq::blocks::testing::statusText;
namespace fs = std::filesystem;

namespace {

constexpr const char* ref0 = "daqref://device0";

class BenchBlocks : public ::testing::Test
{
protected:
    BenchBlocks()
    {
        // Reference devices of their own, on the same manual clock.
        BenchSpec refSpec;
        refSpec.devices = {RefSimModule::referenceDeviceSpec(0)};
        m_refBench = std::make_shared<Bench>(std::move(refSpec), m_clock);
        auto& manager = m_client.manager;
        manager.addModule(
            ModulePtr::adopt(createObject<IModule, RefSimModule>(m_client.context, m_refBench)));
        manager.addModule(qn::QnBlocksModule(m_client.context));
        manager.addModule(ref_fb::RefFBModule(m_client.context));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void advance(int64_t micros) { m_bench->advance(micros); }

    fs::path m_folder = testFolder();
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<Bench> m_bench = defaultBench(m_folder, m_clock);
    std::shared_ptr<Bench> m_refBench;
    Client m_client{m_bench};
};

DictPtr<IString, IFunctionBlockType> offeredTypes(const ComponentPtr& component)
{
    IDict* raw = nullptr;
    if (const auto device = component.asPtrOrNull<IDevice>(); device.assigned())
        checkErrorInfo(device->getAvailableFunctionBlockTypes(&raw));
    else
        checkErrorInfo(component.asPtr<IFunctionBlock>()->getAvailableFunctionBlockTypes(&raw));
    return DictPtr<IString, IFunctionBlockType>::adopt(raw);
}

std::vector<std::string> typeIdsOf(const ListPtr<IFunctionBlock>& blocks)
{
    std::vector<std::string> ids;
    for (const auto& block : blocks)
        ids.push_back(block.getFunctionBlockType().getId().toStdString());
    return ids;
}

FunctionBlockPtr blockNamed(const DevicePtr& device, const std::string& typeName, size_t nth = 0)
{
    for (const auto& block : device.getFunctionBlocks())
        if (block.getFunctionBlockType().getName().toStdString() == typeName && nth-- == 0)
            return block;
    return nullptr;
}

SignalPtr signalAt(const DevicePtr& device, const std::string& path)
{
    return device.findComponent(String(path)).asPtr<ISignal, SignalPtr>();
}

// The level each XCP slave of a device lacks, by the fallback text the plug-in shows for it.
std::string missingLevel(const FunctionBlockPtr& slave)
{
    if (!slave.hasProperty("TransportLayers"))
        return "TransportLayers";
    const PropertyObjectPtr layers =
        slave.getPropertyValue("TransportLayers").asPtr<IPropertyObject>();
    if (!layers.hasProperty("TcpTransportLayer"))
        return "TcpTransportLayer";
    const PropertyObjectPtr tcp =
        layers.getPropertyValue("TcpTransportLayer").asPtr<IPropertyObject>();
    if (!tcp.hasProperty("IpAddress"))
        return "IpAddress";
    return tcp.hasProperty("Port") ? "" : "Port";
}

// Adds every type the parent offers, each type's own nested types too, and removes them again.
void addAndRemoveEveryOfferedType(const ComponentPtr& parent, int depth = 0)
{
    const auto types = offeredTypes(parent);
    const auto device = parent.asPtrOrNull<IDevice>();
    const auto asBlock = parent.asPtrOrNull<IFunctionBlock>();
    const auto blocksNow = [&] {
        return device.assigned() ? device.getFunctionBlocks() : asBlock.getFunctionBlocks();
    };
    const auto before = blocksNow().getCount();
    for (const auto& id : types.getKeyList()) {
        SCOPED_TRACE(parent.getGlobalId().toStdString() + " + " + id.toStdString());
        const auto block =
            device.assigned() ? device.addFunctionBlock(id) : asBlock.addFunctionBlock(id);
        ASSERT_TRUE(block.assigned());
        EXPECT_EQ(block.getFunctionBlockType().getId(), id);
        EXPECT_EQ(blocksNow().getCount(), before + 1);
        if (depth == 0)
            addAndRemoveEveryOfferedType(block, depth + 1);
        if (device.assigned())
            device.removeFunctionBlock(block);
        else
            asBlock.removeFunctionBlock(block);
        EXPECT_EQ(blocksNow().getCount(), before);
    }
}

} // namespace

TEST_F(BenchBlocks, MakerDevicesOfferTheMakersTypesNamedAsTheirModule)
{
    for (const char* connection : {q8, vantor}) {
        SCOPED_TRACE(connection);
        const auto types = offeredTypes(m_client.connect(connection));
        std::vector<std::string> expected = {
            qn::StoringTypeId,   qn::XcpSlaveTypeId,   qn::IirFilterTypeId,    qn::FirFilterTypeId,
            qn::DecimatorTypeId, qn::StatisticsTypeId, qn::SystemMonitorTypeId};
        const auto& others = qn::otherMakerTypeIds();
        expected.insert(expected.end(), others.begin(), others.end());
        for (const auto& id : expected)
            EXPECT_TRUE(types.hasKey(String(id))) << id;
        const FunctionBlockTypePtr storing = types.get(String(qn::StoringTypeId));
        EXPECT_EQ(storing.getName().toStdString(), qn::StoringTypeId);
        EXPECT_FALSE(storing.getDescription().toStdString().empty());
    }
}

TEST_F(BenchBlocks, ReferenceDevicesOfferTheReferenceTypes)
{
    const auto types = offeredTypes(m_client.connect(ref0));
    std::set<std::string> ids;
    for (const auto& id : types.getKeyList())
        ids.insert(id.toStdString());
    EXPECT_EQ(ids, (std::set<std::string>{ref_fb::FftTypeId, ref_fb::StatisticsTypeId,
                                          ref_fb::ScalingTypeId, ref_fb::TriggerTypeId,
                                          ref_fb::PowerTypeId, ref_fb::PowerReaderTypeId,
                                          ref_fb::ClassifierTypeId}));
}

TEST_F(BenchBlocks, TheBenchRunsTheStoringAndXcpVariants)
{
    const auto q8Device = m_client.connect(q8);
    EXPECT_EQ(typeIdsOf(q8Device.getFunctionBlocks()),
              (std::vector<std::string>{"QNStoringVrk", "QNStoringVrk", "QNXcpSlave", "QNXcpSlave",
                                        "QNXcpSlave"}));
    // The storing status finds a storing block by its type name, the id list by its type id.
    const auto storing = blockNamed(q8Device, "QNStoringVrk");
    ASSERT_TRUE(storing.assigned());
    EXPECT_TRUE(storing.hasProperty("OperationMode"));
    EXPECT_EQ(storing.getFunctionBlocks()[0].getLocalId().toStdString(), "StoringTrigger");
    EXPECT_TRUE(blockNamed(q8Device, "QNStoringVrk Recorder").assigned());

    const auto vantorDevice = m_client.connect(vantor);
    const auto withoutFlag = blockNamed(vantorDevice, "QNStoringVrk");
    ASSERT_TRUE(withoutFlag.assigned());
    EXPECT_FALSE(withoutFlag.hasProperty("OperationMode"));

    std::multiset<std::string> missing;
    for (const auto& device : {q8Device, vantorDevice})
        for (size_t i = 0; blockNamed(device, "QNXcpSlave", i).assigned(); ++i)
            missing.insert(missingLevel(blockNamed(device, "QNXcpSlave", i)));
    EXPECT_EQ(missing, (std::multiset<std::string>{"", "TransportLayers", "TcpTransportLayer",
                                                   "IpAddress", "Port"}));
}

TEST_F(BenchBlocks, EveryOfferedTypeAddsAndRemovesNestedBlocksIncluded)
{
    for (const char* connection : {q8, ref0}) {
        const auto device = m_client.connect(connection);
        addAndRemoveEveryOfferedType(device);
    }
}

TEST_F(BenchBlocks, BenchSignalsThroughAStoringBlockAndItsTrigger)
{
    const auto device = m_client.connect(q8);
    const auto storing = blockNamed(device, "QNStoringVrk");
    ASSERT_TRUE(storing.assigned());
    EXPECT_EQ(statusText(storing), "Warning");
    storing.getInputPorts()[0].connect(signalAt(device, "IO/AI0/Sig/AI0"));
    EXPECT_EQ(storing.getInputPorts().getCount(), 2u);
    EXPECT_EQ(statusText(storing), "Ok");
    const auto trigger = storing.getFunctionBlocks()[0];
    const auto active = trigger.getSignals()[0];
    EXPECT_DOUBLE_EQ(static_cast<Float>(active.getLastValue()), 1.0) << "continuous";

    // Triggered by the bench's square wave (±1 at 2 Hz): recording while it is high.
    storing.setPropertyValue("Mode", Integer(1));
    const auto square = signalAt(device, "IO/AI1/Sig/AI1");
    trigger.getInputPorts()[0].connect(square);
    std::set<double> seen;
    for (int step = 0; step < 20; ++step) {
        advance(50'000);
        const auto level = static_cast<Float>(square.getLastValue());
        const auto value = static_cast<Float>(active.getLastValue());
        EXPECT_DOUBLE_EQ(value, level >= 0.5 ? 1.0 : 0.4) << "step " << step;
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<double>{0.4, 1.0}));
}

TEST_F(BenchBlocks, XcpMeasurementsFollowTheirBenchSignal)
{
    const auto device = m_client.connect(q8);
    const auto slave = blockNamed(device, "QNXcpSlave");
    ASSERT_TRUE(slave.assigned());
    const auto measurement = slave.addFunctionBlock(String(qn::XcpMeasurementTypeId));
    EXPECT_EQ(statusText(measurement, "InputStatus"), "Disconnected");
    measurement.getInputPorts()[0].connect(signalAt(device, "IO/AI0/Sig/AI0"));
    EXPECT_EQ(statusText(measurement, "InputStatus"), "Connected");
    measurement.getInputPorts()[0].disconnect();
    EXPECT_EQ(statusText(measurement, "InputStatus"), "Disconnected");
}

TEST_F(BenchBlocks, TheFftOfABenchSinePeaksAtItsFrequency)
{
    // AI0 of the Quenby: 5 Hz, amplitude 2.5, 1000 S/s; 1000-point blocks give 1 Hz bins.
    const auto device = m_client.connect(q8);
    const auto fft = m_client.root.addFunctionBlock(String(ref_fb::FftTypeId));
    fft.setPropertyValue("BlockSize", Integer(1000));
    fft.getInputPorts()[0].connect(signalAt(device, "IO/AI0/Sig/AI0"));
    const auto reader = PacketReader(fft.getSignals()[0]);
    advance(2'000'000);
    // One 501-bin spectrum a second, each peaking on the sine's bin with its amplitude.
    const auto bins = drainValues(reader);
    ASSERT_EQ(bins.size(), 2u * 501u) << "two seconds of samples";
    for (auto spectrum = bins.begin(); spectrum != bins.end(); spectrum += 501) {
        const auto peak = std::max_element(spectrum, spectrum + 501);
        EXPECT_EQ(peak - spectrum, 5);
        EXPECT_NEAR(*peak, 2.5, 0.01);
    }
    // Disconnecting the device ends the samples; the block stays and is removed as usual.
    m_client.root.removeDevice(device);
    advance(1'000'000);
    EXPECT_TRUE(reader.readAll().empty());
    m_client.root.removeFunctionBlock(fft);
}

TEST_F(BenchBlocks, PortsTakeTheBenchSignalsTheirBlocksCanUse)
{
    const auto device = m_client.connect(vantor);
    const auto fft = m_client.root.addFunctionBlock(String(ref_fb::FftTypeId));
    const auto storing = blockNamed(device, "QNStoringVrk");
    ASSERT_TRUE(storing.assigned());
    const auto fftPort = fft.getInputPorts()[0];
    const auto storingPort = storing.getInputPorts()[0];
    struct Case
    {
        const char* path;
        bool byFft;
        bool byStoring;
    };
    for (const auto& c :
         {Case{"IO/AI0/Sig/AI0", true, true}, Case{"IO/Spectrum0/Sig/Spectrum0", false, true},
          Case{"IO/Status0/Sig/Status0", false, false},
          Case{"IO/Message0/Sig/Message0", false, false}, Case{"IO/Alarm0/Sig/Alarm0", true, true},
          Case{"IO/Temperature0/Sig/Temperature0", false, false}}) {
        SCOPED_TRACE(c.path);
        const auto signal = signalAt(device, c.path);
        EXPECT_EQ(fftPort.acceptsSignal(signal), c.byFft);
        EXPECT_EQ(storingPort.acceptsSignal(signal), c.byStoring);
    }
}

// The road the app takes: an instance over the common output folder finds the device modules
// and the block modules side by side, and the bench devices make their blocks through them.
TEST(BenchBlocksInstance, AnInstanceOverTheOutputFolderLoadsDeviceAndBlockModules)
{
    loadedModuleFolder(); // the bench folder and the manual clock, before any module loads
    const auto instance = InstanceBuilder().setModulePath(String(SIM_OUTPUT_FOLDER)).build();
    std::set<std::string> modules;
    for (const auto& module : instance.getModuleManager().getModules())
        modules.insert(module.getName().toStdString());
    for (const char* name :
         {"QuorvaneM simulated native devices", "QuorvaneM simulated reference devices",
          "ReferenceFunctionBlockModule", "QNFunctionBlocks"})
        EXPECT_TRUE(modules.count(name)) << name;

    std::set<std::string> discovered;
    for (const auto& info : instance.getAvailableDevices())
        discovered.insert(
            DeviceInfoPtr(info.asPtr<IPropertyObject>()).getConnectionString().toStdString());
    ASSERT_TRUE(discovered.count(q8));
    const auto device = instance.addDevice(String(q8), addDeviceConfig(ClientType::Control));
    EXPECT_EQ(device.getFunctionBlocks().getCount(), 5u) << "the bench's storing and XCP blocks";
    addAndRemoveEveryOfferedType(device);
    const auto reference = instance.addDevice(String(ref0));
    addAndRemoveEveryOfferedType(reference);
    // The app's own instance offers the reference module's blocks at its root.
    const auto fft = instance.addFunctionBlock(String(ref_fb::FftTypeId));
    fft.getInputPorts()[0].connect(signalAt(reference, "IO/AI/RefCh0/Sig/AI0"));
    instance.removeFunctionBlock(fft);
}

TEST_F(BenchBlocks, MakerStatisticsOfABenchSquareWave)
{
    // AI1 of the Quenby: a ±1 square of 2 Hz at 1000 S/s; blocks of one period.
    const auto device = m_client.connect(q8);
    const auto statistics = device.addFunctionBlock(String(qn::StatisticsTypeId));
    statistics.setPropertyValue("BlockSize", Integer(500));
    const auto channel =
        statistics.addFunctionBlock(statistics.getAvailableFunctionBlockTypes().getKeyList()[0]);
    channel.getInputPorts()[0].connect(signalAt(device, "IO/AI1/Sig/AI1"));
    EXPECT_EQ(statusText(channel), "Ok");
    std::map<std::string, PacketReaderPtr> readers;
    for (const auto& signal : channel.getSignals())
        readers.emplace(signal.getLocalId().toStdString(), PacketReader(signal));
    advance(2'000'000);
    const std::map<std::string, double> expected = {
        {"Avg", 0.0}, {"Rms", 1.0}, {"Min", -1.0}, {"Max", 1.0}};
    for (const auto& [id, value] : expected) {
        const auto values = drainValues(readers.at(id));
        ASSERT_EQ(values.size(), 4u) << id;
        for (const double v : values)
            EXPECT_NEAR(v, value, 1e-9) << id;
    }
}

// The default bench in real time, its samples made on the bench's own data thread, and a
// client with the block module. The folder goes after the client and the bench.
class BenchBlocksRealTime : public ::testing::Test
{
protected:
    BenchBlocksRealTime() { m_client.manager.addModule(qn::QnBlocksModule(m_client.context)); }

    struct Folder
    {
        fs::path path = testFolder();
        ~Folder() { fs::remove_all(path); }
    } m_folder;
    std::shared_ptr<Bench> m_bench = [this] {
        auto spec = parseBench(defaultBenchText());
        spec.folder = m_folder.path;
        return std::make_shared<Bench>(std::move(spec));
    }();
    Client m_client{m_bench};
};

// The data thread delivers to the blocks' ports while the test thread removes the blocks: a
// removal that meets a delivery in progress waits for it, and no delivery reaches a removed
// block. Real time, since the fault needs the data thread; the phases vary over the iterations.
TEST_F(BenchBlocksRealTime, BlocksRemovedWhileTheDataThreadDeliversToThem)
{
    const auto device = m_client.connect(q8);
    const auto fast = signalAt(device, "IO/AI2/Sig/AI2");
    ASSERT_TRUE(fast.assigned());
    const auto blocksBefore = device.getFunctionBlocks().getCount();
    for (int i = 0; i < 40; ++i) {
        const auto filter = device.addFunctionBlock(String(qn::IirFilterTypeId));
        const auto channel =
            filter.addFunctionBlock(filter.getAvailableFunctionBlockTypes().getKeyList()[0]);
        channel.getInputPorts()[0].connect(fast);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 23));
        device.removeFunctionBlock(filter);
    }
    EXPECT_EQ(device.getFunctionBlocks().getCount(), blocksBefore);
}

// A statistics block's four outputs read together, as the plug-in reads them: one multi-reader
// asked every 50 ms, more often than the outputs' 10 S/s, whose ticks lie wherever the first
// block of AI0 began.
TEST_F(BenchBlocksRealTime, AStatisticsBlocksOutputsReadTogetherSynchronise)
{
    const auto device = m_client.connect(q8);
    const auto block = device.addFunctionBlock(String(qn::StatisticsTypeId));
    const auto channel =
        block.addFunctionBlock(block.getAvailableFunctionBlockTypes().getKeyList()[0]);
    channel.getInputPorts()[0].connect(signalAt(device, "IO/AI0/Sig/AI0"));
    MultiReaderBuilder builder;
    std::vector<std::string> names;
    for (const auto& signal : channel.getSignals())
        if (signal.getDomainSignal().assigned()) {
            builder.addSignal(signal);
            names.push_back(signal.getLocalId().toStdString());
        }
    ASSERT_EQ(names, (std::vector<std::string>{"Avg", "Rms", "Min", "Max"}));
    const auto reader = builder.build();

    constexpr SizeT room = 64;
    std::vector<std::vector<double>> values(4, std::vector<double>(room));
    std::vector<std::vector<int64_t>> ticks(4, std::vector<int64_t>(room));
    std::vector<void*> valueBuffers;
    std::vector<void*> tickBuffers;
    for (size_t i = 0; i < 4; ++i) {
        valueBuffers.push_back(values[i].data());
        tickBuffers.push_back(ticks[i].data());
    }
    std::vector<double> avg, rms, min, max;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (avg.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        SizeT count = room;
        const auto status =
            reader.readWithDomain(valueBuffers.data(), tickBuffers.data(), &count, 0);
        ASSERT_NE(status.getReadStatus(), ReadStatus::Fail);
        avg.insert(avg.end(), values[0].begin(), values[0].begin() + count);
        rms.insert(rms.end(), values[1].begin(), values[1].begin() + count);
        min.insert(min.end(), values[2].begin(), values[2].begin() + count);
        max.insert(max.end(), values[3].begin(), values[3].begin() + count);
        // The app's poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(avg.size(), 3u) << "the reader synchronises and delivers";
    EXPECT_TRUE(reader.getIsSynchronized());
    for (size_t i = 0; i < avg.size(); ++i) {
        // AI0 is a sine of 2.5: a block's values lie between its extremes.
        EXPECT_LE(min[i], avg[i]) << i;
        EXPECT_LE(avg[i], max[i]) << i;
        EXPECT_GE(rms[i], std::abs(avg[i])) << i;
        EXPECT_LE(max[i], 2.5 + 1e-9) << i;
    }
    device.removeFunctionBlock(block);
}
