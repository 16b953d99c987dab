#include "sim_test_support.h"

#include <fstream>
#include <set>

using namespace daq;
using namespace daq::sim;
using namespace daq::sim::testing;
namespace fs = std::filesystem;

namespace {

class MakerDevices : public ::testing::Test
{
protected:
    void TearDown() override { fs::remove_all(m_folder); }
    BaseObjectPtr call(const DevicePtr& device, const char* function,
                       const BaseObjectPtr& argument = nullptr)
    {
        const auto callable =
            device.getPropertyValue(String(std::string("Configuration.") + function));
        if (const auto f = callable.asPtrOrNull<IFunction, FunctionPtr>(); f.assigned())
            return argument.assigned() ? f(argument) : f();
        const auto p = callable.asPtr<IProcedure, ProcedurePtr>();
        argument.assigned() ? p(argument) : p();
        return nullptr;
    }

    fs::path m_folder = testFolder();
    std::shared_ptr<Bench> m_bench = defaultBench(m_folder);
    Client m_client{m_bench};
};

std::vector<std::string> names(const ListPtr<IString>& list)
{
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(StringPtr(item).toStdString());
    return out;
}

} // namespace

TEST_F(MakerDevices, ChannelsCarryTheirTagsAndSignals)
{
    const auto device = m_client.connect(q8);
    EXPECT_EQ(device.getInfo().getManufacturer().toStdString(), "Quorvane");
    std::set<std::string> tags;
    for (const auto& channel : device.getChannels())
        for (const auto& tag : ChannelPtr(channel).getTags().getList())
            tags.insert(StringPtr(tag).toStdString());
    EXPECT_EQ(tags, (std::set<std::string>{"AI", "AO", "CAN", "CNT", "DIPort", "DO", "Nav"}));
    const auto nav = device.findComponent("IO/Navigation0").asPtr<IChannel, ChannelPtr>();
    std::vector<std::string> ids;
    std::vector<std::string> names;
    for (const auto& signal : nav.getSignals()) {
        ids.push_back(SignalPtr(signal).getLocalId().toStdString());
        names.push_back(SignalPtr(signal).getName().toStdString());
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"Latitude", "Longitude", "Altitude", "NMEAStatus",
                                        "TrackAngle", "UtcTime", "UsedSatellites", "Velocity"}));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Latitude", "Longitude", "Altitude", "NMEA status",
                                        "Track angle", "UTC time", "Used satellites", "Velocity"}));
    const SignalPtr latitude(nav.getSignals().getItemAt(0));
    EXPECT_NE(latitude.getGlobalId().toStdString().find("/Navigation0/"), std::string::npos);
    EXPECT_FALSE(latitude.getDomainSignal().getVisible());
}

TEST_F(MakerDevices, InputsHaveAnAmplifierInAFolderAndOutputsOneInputPort)
{
    const auto device = m_client.connect(q8);
    const auto ai = device.findComponent("IO/AI0").asPtr<IChannel, ChannelPtr>();
    const auto text = [&](const char* name) {
        return ai.getPropertyValue(name).asPtr<IString, StringPtr>().toStdString();
    };
    EXPECT_EQ(text("ModuleName"), "QV-AI0");
    EXPECT_EQ(text("Color"), "#3366CC");
    const auto invert = ai.getPropertyValue("Invert").asPtr<IBoolean, BooleanPtr>();
    EXPECT_FALSE(invert.getValue());
    const auto amplifier = device.findComponent("IO/AI0/Frontend/Amplifier");
    ASSERT_TRUE(amplifier.assigned());
    amplifier.setPropertyValue("Range", Integer(2));
    const auto range = amplifier.getPropertyValue("Range").asPtr<IInteger, IntegerPtr>();
    EXPECT_EQ(range.getValue(), 2);
    EXPECT_TRUE(amplifier.hasProperty("Measurement"));
    EXPECT_TRUE(device.findComponent("IO/AI0/Frontend").asPtrOrNull<IFolder>().assigned());

    for (const char* id : {"IO/DO0", "IO/AO0"}) {
        const auto output = device.findComponent(id).asPtr<IChannel, ChannelPtr>();
        const auto ports = output.getInputPorts();
        ASSERT_EQ(ports.getCount(), 1u) << id;
        const InputPortPtr port(ports.getItemAt(0));
        port.connect(SignalPtr(ai.getSignals().getItemAt(0)));
        EXPECT_TRUE(port.getSignal().assigned());
        port.disconnect();
        EXPECT_FALSE(port.getSignal().assigned());
    }
    const auto counter = device.findComponent("IO/CNT0").asPtr<IChannel, ChannelPtr>();
    EXPECT_EQ(counter.getInputPorts().getCount(), 0u);
}

TEST_F(MakerDevices, SyncCustomComponentSyncComponentAndStatuses)
{
    const auto device = m_client.connect(vantor);
    const auto custom = device.getCustomComponents();
    ASSERT_EQ(custom.getCount(), 1u);
    EXPECT_EQ(ComponentPtr(custom.getItemAt(0)).getName().toStdString(), "Sync");
    EXPECT_TRUE(ComponentPtr(custom.getItemAt(0)).hasProperty("Source"));
    const auto sync = device.findComponent("Synchronization");
    ASSERT_TRUE(sync.assigned());
    EXPECT_TRUE(sync.supportsInterface<ISyncComponent>());
    const auto statuses = device.getStatusContainer().getStatuses();
    EXPECT_EQ(statuses.get("ConnectionStatus").getIntValue(), 0);
    EXPECT_EQ(statuses.get("SyncError").getIntValue(), 1);
    EXPECT_EQ(statuses.get("SyncTracking").getIntValue(), 1);
}

TEST_F(MakerDevices, ConfigurationFunctionsOverFilesInTheDeviceFolder)
{
    const auto device = m_client.connect(q8);
    const auto object = device.getPropertyValue("Configuration").asPtr<IPropertyObject>();
    std::vector<std::string> functions;
    for (const auto& property : object.getVisibleProperties())
        functions.push_back(PropertyPtr(property).getName().toStdString());
    EXPECT_EQ(functions,
              (std::vector<std::string>{"Save", "Load", "New", "Delete", "GetConfigurations",
                                        "GetCurrentConfiguration", "Retrieve"}));
    EXPECT_EQ(call(device, "GetCurrentConfiguration").toString(), "");
    device.setPropertyValue("Gain", Floating(4.0));
    call(device, "Save", String("fast"));
    EXPECT_TRUE(fs::exists(m_folder / "QV-1001" / "configurations" / "fast.json"));
    EXPECT_EQ(call(device, "GetCurrentConfiguration").toString(), "fast");
    device.setPropertyValue("Gain", Floating(8.0));
    EXPECT_EQ(call(device, "GetCurrentConfiguration").toString(), "fast*");
    call(device, "Save", String("slow"));
    EXPECT_EQ(names(call(device, "GetConfigurations").asPtr<IList>()),
              (std::vector<std::string>{"fast", "slow"}));
    EXPECT_NE(call(device, "Retrieve", String("slow")).toString().find("\"Gain\": 8.0"),
              std::string::npos);
    // Without a name: the running configuration, with the device's serial number.
    device.setPropertyValue("Gain", Floating(6.0));
    const auto running = call(device, "Retrieve").toString();
    EXPECT_NE(running.find("\"Gain\": 6.0"), std::string::npos) << running;
    EXPECT_NE(running.find("\"serialNumber\": \"QV-1001\""), std::string::npos) << running;
    EXPECT_EQ(call(device, "GetCurrentConfiguration").toString(), "slow*");
    call(device, "Load", String("fast"));
    EXPECT_EQ(device.getPropertyValue("Gain").asPtr<IFloat>().getValue(), 4.0);
    call(device, "New");
    EXPECT_EQ(device.getPropertyValue("Gain").asPtr<IFloat>().getValue(), 1.0);
    EXPECT_EQ(call(device, "GetCurrentConfiguration").toString(), "");
    call(device, "Delete", String("slow"));
    EXPECT_EQ(names(call(device, "GetConfigurations").asPtr<IList>()),
              (std::vector<std::string>{"fast"}));
    // The current configuration is the device's, not the connection's.
    call(device, "Load", String("fast"));
    m_client.root.removeDevice(device);
    const auto again = m_client.connect(q8);
    EXPECT_EQ(call(again, "GetCurrentConfiguration").toString(), "fast");
    EXPECT_EQ(again.getPropertyValue("Gain").asPtr<IFloat>().getValue(), 4.0);
}

TEST_F(MakerDevices, ConfigurationRefusals)
{
    const auto device = m_client.connect(q8);
    struct Case
    {
        const char* function;
        BaseObjectPtr argument;
        ErrCode expected;
    };
    const Case cases[] = {
        {"Save", String("../escape"), OPENDAQ_ERR_INVALIDPARAMETER},
        {"Save", String(std::string(65, 'a')), OPENDAQ_ERR_INVALIDPARAMETER},
        {"Save", String(".."), OPENDAQ_ERR_INVALIDPARAMETER},
        {"Save", String(""), OPENDAQ_ERR_INVALIDPARAMETER}, // nothing current yet
        {"Load", String("missing"), OPENDAQ_ERR_NOTFOUND},
        {"Delete", String("missing"), OPENDAQ_ERR_NOTFOUND},
        {"Retrieve", String("missing"), OPENDAQ_ERR_NOTFOUND},
        {"Load", Integer(3), OPENDAQ_ERR_NOINTERFACE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf([&] { call(device, c.function, c.argument); }), c.expected)
            << c.function << " " << c.argument.toString();
    EXPECT_FALSE(fs::exists(m_folder / "escape.json"));
    {
        std::ofstream(m_folder / "QV-1001" / "configurations" / "broken.json") << "{ not json";
    }
    EXPECT_EQ(codeOf([&] { call(device, "Load", String("broken")); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
    device.lock();
    EXPECT_EQ(codeOf([&] { call(device, "Save", String("locked")); }), OPENDAQ_ERR_DEVICE_LOCKED);
    device.unlock();
}

TEST_F(MakerDevices, OperationModesAndTheirFailure)
{
    const auto vantorDevice = m_client.connect(vantor);
    std::vector<Int> modes;
    for (const auto& mode : vantorDevice.getAvailableOperationModes())
        modes.push_back(IntegerPtr(mode).getValue());
    EXPECT_EQ(modes, (std::vector<Int>{1, 2}));
    EXPECT_EQ(codeOf([&] { vantorDevice.setOperationMode(OperationModeType::SafeOperation); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
    vantorDevice.setOperationMode(OperationModeType::Idle);
    EXPECT_EQ(vantorDevice.getOperationMode(), OperationModeType::Idle);

    auto faults = m_bench->find(q8)->faults();
    faults.operationModeFails = true;
    m_bench->find(q8)->setFaults(faults);
    const auto device = m_client.connect(q8);
    EXPECT_EQ(codeOf([&] { device.setOperationMode(OperationModeType::Idle); }),
              OPENDAQ_ERR_INVALID_OPERATION);
    EXPECT_EQ(device.getOperationMode(), OperationModeType::Operation);
}

TEST_F(MakerDevices, LogFilesWithPagedContent)
{
    const auto device = m_client.connect(q8);
    const auto infos = device.getLogFileInfos();
    ASSERT_EQ(infos.getCount(), 2u);
    const auto info = infos.getItemAt(0).asPtr<IPropertyObject>();
    EXPECT_EQ(info.getPropertyValue("id").toString(), "system.log");
    const auto size = info.getPropertyValue("size").asPtr<IInteger>().getValue();
    const auto whole = device.getLog("system.log").toStdString();
    EXPECT_EQ(static_cast<Int>(whole.size()), size);
    EXPECT_EQ(device.getLog("system.log", 100, 50).toStdString(), whole.substr(50, 100));
    EXPECT_EQ(device.getLog("system.log", 10, size + 5).toStdString(), "");
    EXPECT_EQ(codeOf([&] { device.getLog("nope.log"); }), OPENDAQ_ERR_NOTFOUND);
}

TEST_F(MakerDevices, FunctionBlocksComeFromTheModuleThatMakesTheType)
{
    const auto device = m_client.connect(q8);
    IDict* raw = nullptr;
    checkErrorInfo(device->getAvailableFunctionBlockTypes(&raw));
    const auto types = DictPtr<IString, IFunctionBlockType>::adopt(raw);
    EXPECT_TRUE(types.hasKey("QNStoringVrk"));
    EXPECT_TRUE(types.hasKey("QNXcpSlave"));
    // No loaded module makes the type here: the module manager says so (and the bench's own
    // storing block is left out).
    EXPECT_EQ(device.getFunctionBlocks().getCount(), 0u);
    EXPECT_EQ(codeOf([&] { device.addFunctionBlock("QNStoringVrk"); }), OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(codeOf([&] { device.addFunctionBlock("Unoffered"); }), OPENDAQ_ERR_NOTFOUND);
    auto faults = m_bench->find(q8)->faults();
    faults.refusedFunctionBlockTypes = {"QNXcpSlave"};
    m_bench->find(q8)->setFaults(faults);
    EXPECT_EQ(codeOf([&] { device.addFunctionBlock("QNXcpSlave"); }), OPENDAQ_ERR_NOT_SUPPORTED);
}

namespace {

// Stands in for the module that makes the storing blocks.
class StoringModule final : public Module
{
public:
    explicit StoringModule(const ContextPtr& context)
        : Module(String("Storing"), {1, 0, 0}, context, String("StoringStandIn"))
    {}

protected:
    FunctionBlockPtr onCreateFunctionBlock(const StringPtr& typeId, const ComponentPtr& parent,
                                           const StringPtr& localId,
                                           const PropertyObjectPtr&) override
    {
        if (typeId.toStdString() != "QNStoringVrk")
            return nullptr;
        return FunctionBlock(FunctionBlockType(typeId, typeId, String("")), m_context, parent,
                             localId);
    }
    DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes() override
    {
        auto types = Dict<IString, IFunctionBlockType>();
        types.set("QNStoringVrk",
                  FunctionBlockType(String("QNStoringVrk"), String("Storing"), String("")));
        return types;
    }
};

} // namespace

TEST_F(MakerDevices, BenchBlocksAddedBlocksAndARefusedRemoval)
{
    m_client.manager.addModule(
        ModulePtr::adopt(createObject<IModule, StoringModule>(m_client.context)));
    const auto device = m_client.connect(q8);
    // The bench's device already runs two storing blocks (its XCP slaves are left out here).
    ASSERT_EQ(device.getFunctionBlocks().getCount(), 2u);
    EXPECT_EQ(device.getFunctionBlocks()[0].getLocalId().toStdString(), "QNStoringVrk_0");
    const auto first = device.addFunctionBlock("QNStoringVrk");
    const auto second = device.addFunctionBlock("QNStoringVrk");
    EXPECT_NE(first.getLocalId(), second.getLocalId());
    EXPECT_EQ(first.getLocalId().toStdString().rfind("QNStoringVrk_", 0), 0u);
    EXPECT_EQ(device.getFunctionBlocks().getCount(), 4u);
    auto faults = m_bench->find(q8)->faults();
    faults.refuseRemoval = true;
    m_bench->find(q8)->setFaults(faults);
    EXPECT_EQ(codeOf([&] { device.removeFunctionBlock(first); }), OPENDAQ_ERR_INVALID_OPERATION);
    EXPECT_EQ(device.getFunctionBlocks().getCount(), 4u);
    faults.refuseRemoval = false;
    m_bench->find(q8)->setFaults(faults);
    device.removeFunctionBlock(first);
    EXPECT_EQ(device.getFunctionBlocks().getCount(), 3u);
}
