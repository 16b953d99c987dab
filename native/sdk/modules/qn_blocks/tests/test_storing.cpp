#include <block_support/testing/block_host.h>
#include <gtest/gtest.h>
#include <qn_blocks/qn_blocks.h>

using namespace daq;
using namespace daq::blocks::testing;

namespace {

PropertyObjectPtr variant(const char* name)
{
    auto config = PropertyObject();
    config.addProperty(StringProperty("Variant", name));
    return config;
}

struct StoringBench
{
    Host host{qn::QnBlocksModule};
    Producer ai{host.context, 1000.0, "ai0"};
    Producer trigger{host.context, 1000.0, "trig"};
    FunctionBlockPtr storing;
    FunctionBlockPtr nested;
    SignalPtr active;

    explicit StoringBench(const char* variantName = "Standard")
    {
        storing = host.device.addFunctionBlock(String(qn::StoringTypeId), variant(variantName));
        nested = storing.getFunctionBlocks()[0];
        active = nested.getSignals()[0];
    }

    double activeValue() const { return static_cast<Float>(active.getLastValue()); }
    std::vector<std::string> portIds() const
    {
        std::vector<std::string> ids;
        for (const auto& port : storing.getInputPorts())
            ids.push_back(port.getLocalId().toStdString());
        return ids;
    }
};

TEST(Storing, HasItsPropertiesAndTheNestedTrigger)
{
    StoringBench bench;
    for (const char* name : {"Filename", "StorageLocation", "Mode", "OperationMode"})
        EXPECT_TRUE(bench.storing.hasProperty(name)) << name;
    EXPECT_EQ(bench.storing.getPropertySelectionValue("Mode").toString(), "Continuous");
    EXPECT_EQ(bench.nested.getLocalId().toStdString(), "StoringTrigger");
    EXPECT_EQ(bench.active.getName().toStdString(), "Active");
    EXPECT_EQ(bench.portIds(), (std::vector<std::string>{"Input0"}));
}

TEST(Storing, WarnsWithoutSignalsAndRecordsNothing)
{
    StoringBench bench;
    EXPECT_EQ(statusText(bench.storing), "Warning");
    EXPECT_EQ(bench.storing.getStatusContainer().getStatusMessage("ComponentStatus").toStdString(),
              "No signals connected");
    EXPECT_EQ(bench.activeValue(), 0.0);
}

TEST(Storing, InputPortsGrowAsSignalsAreConnectedAndShrinkAsTheyLeave)
{
    StoringBench bench;
    Producer second(bench.host.context, 10.0, "ai1");
    bench.storing.getInputPorts()[0].connect(bench.ai.value);
    bench.storing.getInputPorts()[1].connect(second.value);
    EXPECT_EQ(bench.portIds(), (std::vector<std::string>{"Input0", "Input1", "Input2"}));
    bench.storing.getInputPorts()[0].disconnect();
    EXPECT_EQ(bench.portIds(), (std::vector<std::string>{"Input1", "Input2"}));
    bench.storing.getInputPorts()[1].disconnect();
    EXPECT_EQ(bench.portIds(), (std::vector<std::string>{"Input1", "Input2"}))
        << "the free port at the end stays";
    EXPECT_EQ(statusText(bench.storing), "Ok") << "Input1 still records";
    bench.storing.getInputPorts()[0].disconnect();
    EXPECT_EQ(bench.portIds(), (std::vector<std::string>{"Input2"}));
    EXPECT_EQ(statusText(bench.storing), "Warning");
}

TEST(Storing, TriggerSignalFollowsTheMode)
{
    StoringBench bench;
    bench.storing.getInputPorts()[0].connect(bench.ai.value);
    EXPECT_EQ(statusText(bench.storing), "Ok");
    EXPECT_EQ(bench.activeValue(), 1.0) << "continuous recording writes";

    bench.storing.setPropertyValue("Mode", Integer(1));
    EXPECT_EQ(bench.activeValue(), 0.4) << "triggered recording waits";
    EXPECT_EQ(statusText(bench.nested), "Warning") << "no trigger input yet";

    bench.nested.getInputPorts()[0].connect(bench.trigger.value);
    bench.trigger.send({0.1, 0.9});
    EXPECT_EQ(bench.activeValue(), 1.0);
    bench.trigger.send({0.2});
    EXPECT_EQ(bench.activeValue(), 0.4);
    bench.nested.setPropertyValue("Level", Floating(0.1));
    bench.trigger.send({0.2});
    EXPECT_EQ(bench.activeValue(), 1.0);

    bench.storing.setPropertyValue("OperationMode", False);
    EXPECT_EQ(bench.activeValue(), 0.0);
    bench.storing.setPropertyValue("OperationMode", True);
    EXPECT_EQ(bench.activeValue(), 1.0);

    bench.storing.setPropertyValue("Filename", String(""));
    EXPECT_EQ(statusText(bench.storing), "Error");
    EXPECT_EQ(bench.activeValue(), 0.0);
}

TEST(Storing, TheNestedTriggerStays)
{
    StoringBench bench;
    EXPECT_THROW(bench.storing.removeFunctionBlock(bench.nested), InvalidOperationException);
    EXPECT_EQ(bench.storing.getFunctionBlocks().getCount(), 1u);
}

TEST(Storing, RefusesSignalsWithoutNumbersOrDomain)
{
    StoringBench bench;
    const auto text = Signal(bench.host.context, nullptr, "text");
    text.setDescriptor(DataDescriptorBuilder().setSampleType(SampleType::String).build());
    text.setDomainSignal(bench.ai.time);
    EXPECT_FALSE(bench.storing.getInputPorts()[0].acceptsSignal(text));
    EXPECT_FALSE(bench.storing.getInputPorts()[0].acceptsSignal(bench.ai.time)) << "no domain";
    EXPECT_TRUE(bench.storing.getInputPorts()[0].acceptsSignal(bench.ai.value));
    text.dispose();
}

struct VariantCase
{
    const char* variant;
    bool hasOperationMode;
    const char* typeName;
};

class StoringVariant : public ::testing::TestWithParam<VariantCase>
{};

TEST_P(StoringVariant, KeepsTheTypeIdAndDiffersWhereItShould)
{
    const auto c = GetParam();
    StoringBench bench(c.variant);
    const auto type = bench.storing.getFunctionBlockType();
    EXPECT_EQ(type.getId().toStdString(), "QNStoringVrk");
    EXPECT_EQ(type.getName().toStdString(), c.typeName);
    EXPECT_EQ(bench.storing.hasProperty("OperationMode"), c.hasOperationMode);
    bench.storing.getInputPorts()[0].connect(bench.ai.value);
    EXPECT_EQ(bench.activeValue(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Variants, StoringVariant,
                         ::testing::Values(VariantCase{"Standard", true, "QNStoringVrk"},
                                           VariantCase{"NoOperationMode", false, "QNStoringVrk"},
                                           VariantCase{"OtherName", true, "QNStoringVrk Recorder"}),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                             return std::string(info.param.variant);
                         });

} // namespace
