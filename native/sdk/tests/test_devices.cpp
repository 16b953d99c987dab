#include "component_test_support.h"

#include <gtest/gtest.h>
#include <opendaq/device_impl.h>

using namespace daq;
using daq::testing::codeOf;
using daq::testing::localIds;

namespace {

template <class Item>
std::vector<std::string> globalIdsOf(const ListPtr<Item>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.getGlobalId().toStdString());
    return out;
}

// A device as a module writes one: a channel with a signal and a port, one function block type.
class TestDevice final : public GenericDevice<>
{
public:
    TestDevice(const ContextPtr& context, IComponent* parent, const StringPtr& localId)
        : GenericDevice<>(context, parent, localId)
    {
        auto ai = Folder(context, m_ioFolder, "AI");
        m_ioFolder.addItem(ai);
        auto channel = Channel(FunctionBlockType("ai", "Analog input", ""), context, ai, "ch0");
        ai.addItem(channel);
        auto sig = Signal(context, channel.getItem("Sig"), "AI0");
        channel.getItem("Sig").asPtr<IFolderConfig>().addItem(sig);
        auto port = InputPort(context, channel.getItem("IP"), "in");
        channel.getItem("IP").asPtr<IFolderConfig>().addItem(port);
        addCustomComponent(
            Component(context, static_cast<IComponent*>(static_cast<IDevice*>(this)), "Custom"));
    }

protected:
    DictPtr<IString, IFunctionBlockType> onGetAvailableFunctionBlockTypes() override
    {
        auto types = Dict<IString, IFunctionBlockType>();
        types.set(String("Scaler"), type());
        return types;
    }
    FunctionBlockPtr onAddFunctionBlock(const StringPtr& typeId, const PropertyObjectPtr&) override
    {
        if (typeId.toStdString() != "Scaler")
            return nullptr;
        return FunctionBlock(type(), m_context, m_functionBlocks,
                             "Scaler_" + std::to_string(++m_added));
    }
    StringPtr onGetLog(const StringPtr& id, Int size, Int offset) override
    {
        if (id.toStdString() != "main")
            return GenericDevice<>::onGetLog(id, size, offset);
        const std::string text = "line one\nline two\n";
        const auto start = std::min<size_t>(static_cast<size_t>(offset), text.size());
        return String(text.substr(start, size < 0 ? std::string::npos : static_cast<size_t>(size)));
    }
    std::vector<OperationModeType> onGetAvailableOperationModes() override
    {
        return {OperationModeType::Idle, OperationModeType::Operation};
    }

private:
    static FunctionBlockTypePtr type() { return FunctionBlockType("Scaler", "Scaler", "scales"); }
    int m_added = 0;
};

DevicePtr testDevice(const ContextPtr& context, const ComponentPtr& parent, const char* id)
{
    return DevicePtr::adopt(createObject<IDevice, TestDevice>(context, parent, String(id)));
}

struct DeviceFixture
{
    ContextPtr context = Context();
    DevicePtr root = Device(context, nullptr, "quorvanem");
    DevicePtr dev = testDevice(context, root.getItem("Dev"), "Dev1");
    DeviceFixture() { root.getItem("Dev").asPtr<IFolderConfig>().addItem(dev); }
    ~DeviceFixture() { root.dispose(); }
};

TEST(Devices, DefaultFoldersExist)
{
    DeviceFixture f;
    EXPECT_EQ(localIds(f.root.getItems()),
              (std::vector<std::string>{"Dev", "IO", "FB", "Sig", "Srv", "Synchronization"}));
    EXPECT_TRUE(f.root.getItem("Synchronization").supportsInterface<ISyncComponent>());
    const auto channel = f.dev.getChannels()[0];
    EXPECT_EQ(localIds(channel.getItems()), (std::vector<std::string>{"Sig", "IP", "FB"}));
    EXPECT_EQ(channel.getGlobalId().toStdString(), "/quorvanem/Dev/Dev1/IO/AI/ch0");
    EXPECT_TRUE(f.root.findComponent("Dev/Dev1/IO/AI/ch0") ==
                f.dev.findComponent("/quorvanem/Dev/Dev1/IO/AI/ch0"));
}

TEST(Devices, ListingsFindTheirKindWhereOpenDaqKeepsIt)
{
    DeviceFixture f;
    EXPECT_EQ(globalIdsOf(f.root.getDevices()), (std::vector<std::string>{"/quorvanem/Dev/Dev1"}));
    EXPECT_TRUE(f.root.getChannels().empty());
    EXPECT_EQ(globalIdsOf(f.root.getChannelsRecursive()),
              (std::vector<std::string>{"/quorvanem/Dev/Dev1/IO/AI/ch0"}));
    EXPECT_EQ(globalIdsOf(f.root.getSignalsRecursive()),
              (std::vector<std::string>{"/quorvanem/Dev/Dev1/IO/AI/ch0/Sig/AI0"}));
    const auto channel = f.dev.getChannels()[0];
    EXPECT_EQ(channel.getSignals().getCount(), 1u);
    EXPECT_EQ(channel.getInputPorts().getCount(), 1u);
    EXPECT_EQ(channel.getFunctionBlockType().getName().toStdString(), "Analog input");
    EXPECT_EQ(localIds(f.dev.getCustomComponents()), (std::vector<std::string>{"Custom"}));
    // Hidden signals drop out of the default listing but not out of Any.
    channel.getSignals()[0].setVisible(false);
    EXPECT_TRUE(f.root.getSignalsRecursive().empty());
    EXPECT_EQ(f.root.getSignalsRecursive(search::Any()).getCount(), 1u);
}

TEST(Devices, FunctionBlocksAreAddedByTypeAndRemoved)
{
    DeviceFixture f;
    EXPECT_EQ(f.dev.getAvailableOperationModes().getCount(), 2u);
    const auto block = f.dev.addFunctionBlock("Scaler");
    EXPECT_EQ(block.getGlobalId().toStdString(), "/quorvanem/Dev/Dev1/FB/Scaler_1");
    EXPECT_EQ(f.dev.getFunctionBlocks().getCount(), 1u);
    EXPECT_EQ(codeOf([&] { f.dev.addFunctionBlock("Other"); }), OPENDAQ_ERR_NOTFOUND);
    f.dev.removeFunctionBlock(block);
    EXPECT_TRUE(f.dev.getFunctionBlocks().empty());
    EXPECT_EQ(codeOf([&] { block.setName("x"); }), OPENDAQ_ERR_COMPONENT_REMOVED);
    // The plain device takes none and says so.
    EXPECT_EQ(codeOf([&] { f.root.addFunctionBlock("Scaler"); }), OPENDAQ_ERR_NOT_SUPPORTED);
    EXPECT_EQ(codeOf([&] { f.root.addDevice("daq://x"); }), OPENDAQ_ERR_NOT_SUPPORTED);
}

TEST(Devices, LockedDevicesRefusePropertyWrites)
{
    DeviceFixture f;
    f.dev.addProperty(IntProperty("Rate", 1));
    f.dev.lock();
    EXPECT_TRUE(f.dev.isLocked());
    EXPECT_EQ(codeOf([&] { f.dev.setPropertyValue("Rate", 2); }), OPENDAQ_ERR_DEVICE_LOCKED);
    f.dev.unlock();
    f.dev.setPropertyValue("Rate", 2);
    EXPECT_EQ(static_cast<Int>(f.dev.getPropertyValue("Rate")), 2);
}

TEST(Devices, OperationModes)
{
    DeviceFixture f;
    EXPECT_EQ(f.root.getOperationMode(), OperationModeType::Operation);
    f.root.setOperationModeRecursive(OperationModeType::Idle);
    EXPECT_EQ(f.root.getOperationMode(), OperationModeType::Idle);
    EXPECT_EQ(f.dev.getOperationMode(), OperationModeType::Idle);
    // The sub-device does not offer SafeOperation: it keeps its mode.
    f.root.setOperationModeRecursive(OperationModeType::SafeOperation);
    EXPECT_EQ(f.root.getOperationMode(), OperationModeType::SafeOperation);
    EXPECT_EQ(f.dev.getOperationMode(), OperationModeType::Idle);
    EXPECT_EQ(codeOf([&] { f.dev.setOperationMode(OperationModeType::SafeOperation); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
    EXPECT_EQ(codeOf([&] { f.dev.setOperationMode(OperationModeType::Unknown); }),
              OPENDAQ_ERR_INVALIDPARAMETER);
}

TEST(Devices, LogFiles)
{
    DeviceFixture f;
    EXPECT_TRUE(f.dev.getLogFileInfos().empty());
    EXPECT_EQ(f.dev.getLog("main").toStdString(), "line one\nline two\n");
    EXPECT_EQ(f.dev.getLog("main", 4, 5).toStdString(), "one\n");
    EXPECT_EQ(codeOf([&] { f.dev.getLog("other"); }), OPENDAQ_ERR_NOTFOUND);
    EXPECT_EQ(codeOf([&] { f.dev.getLog("main", -2, 0); }), OPENDAQ_ERR_INVALIDPARAMETER);
}

TEST(Signals, PortsConnectAcceptedSignalsOnly)
{
    DeviceFixture f;
    const auto channel = f.dev.getChannels()[0];
    const auto signal = channel.getSignals()[0];
    const auto port = channel.getInputPorts()[0];
    port.connect(signal);
    EXPECT_TRUE(port.getSignal() == signal);
    EXPECT_EQ(signal.getConnections().getCount(), 1u);
    port.disconnect();
    EXPECT_FALSE(port.getSignal().assigned());
    EXPECT_TRUE(signal.getConnections().empty());

    const auto picky = InputPort(f.context, nullptr, "picky", Function([](const BaseObjectPtr& s) {
                                     return s.asPtr<ISignal>().getLocalId().toStdString() == "time";
                                 }));
    EXPECT_FALSE(picky.acceptsSignal(signal));
    EXPECT_EQ(codeOf([&] { picky.connect(signal); }), OPENDAQ_ERR_INVALIDPARAMETER);
    EXPECT_FALSE(picky.getSignal().assigned());
    picky.dispose();
}

TEST(Signals, DescriptorDomainRelatedAndFlags)
{
    const auto context = Context();
    const auto value = Signal(context, nullptr, "value");
    const auto time = Signal(context, nullptr, "time");
    value.setDomainSignal(time);
    value.setRelatedSignals(List<IBaseObject>({BaseObjectPtr(time.as<IBaseObject>())}));
    EXPECT_TRUE(value.getDomainSignal() == time);
    EXPECT_EQ(value.getRelatedSignals().getCount(), 1u);
    EXPECT_EQ(codeOf([&] { value.setDomainSignal(value); }), OPENDAQ_ERR_INVALIDPARAMETER);
    EXPECT_TRUE(value.getPublic());
    value.setPublic(false);
    EXPECT_FALSE(value.getPublic());
    EXPECT_TRUE(value.getStreamed());
    EXPECT_FALSE(value.getLastValue().assigned());
    EXPECT_FALSE(value.getDescriptor().assigned());
    value.dispose();
    time.dispose();
}

// A local signal is configured through its config interface, which is the same object.
TEST(Signals, LocalSignalsAreConfigurableThroughSignalConfig)
{
    const auto context = Context();
    const SignalPtr value = Signal(context, nullptr, "value");
    const SignalPtr time = Signal(context, nullptr, "time");
    const auto config = value.asPtrOrNull<ISignalConfig>();
    ASSERT_TRUE(config.assigned());
    const auto descriptor = DataDescriptorBuilder().setSampleType(SampleType::Float64).build();
    config.setDescriptor(descriptor);
    config.setDomainSignal(time);
    config.setRelatedSignals(List<IBaseObject>({BaseObjectPtr(time.as<IBaseObject>())}));
    config.setPublic(false);
    EXPECT_TRUE(value.getDescriptor() == descriptor);
    EXPECT_TRUE(value.getDomainSignal() == time);
    EXPECT_EQ(value.getRelatedSignals().getCount(), 1u);
    EXPECT_FALSE(value.getPublic());
    EXPECT_EQ(codeOf([&] { config.setDomainSignal(value); }), OPENDAQ_ERR_INVALIDPARAMETER);
    // Ports and plain components are not signals to configure.
    EXPECT_FALSE(InputPort(context, nullptr, "in").asPtrOrNull<ISignalConfig>().assigned());
    value.dispose();
    time.dispose();
}

} // namespace
