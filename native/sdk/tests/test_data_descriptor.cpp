#include <coretypes/coretypes.h>
#include <functional>
#include <gtest/gtest.h>
#include <opendaq/data_descriptor_ptr.h>

using namespace daq;

namespace {

DataDescriptorPtr timeDomain()
{
    return DataDescriptorBuilder()
        .setName("time")
        .setSampleType(SampleType::Int64)
        .setUnit(Unit("s", -1, "second", "time"))
        .setRule(LinearDataRule(1000, 0))
        .setTickResolution(Ratio(1, 1000000))
        .setOrigin("1970-01-01T00:00:00Z")
        .build();
}

DataDescriptorBuilderPtr voltageBuilder()
{
    auto metadata = Dict<IString, IString>();
    metadata.set("channel", "AI0");
    return DataDescriptorBuilder()
        .setName("voltage")
        .setSampleType(SampleType::Int16)
        .setUnit(Unit("V"))
        .setValueRange(Range(-10, 10))
        .setPostScaling(LinearScaling(0.5, 1.0, SampleType::Int16, ScaledSampleType::Float64))
        .setMetadata(metadata);
}

TEST(DataDescriptors, KeepWhatWasBuilt)
{
    const auto domain = timeDomain();
    EXPECT_EQ(domain.getName(), "time");
    EXPECT_EQ(domain.getSampleType(), SampleType::Int64);
    EXPECT_EQ(domain.getUnit().getSymbol(), "s");
    EXPECT_EQ(domain.getUnit().getQuantity(), "time");
    EXPECT_EQ(domain.getRule().getType(), DataRuleType::Linear);
    EXPECT_EQ(static_cast<Int>(domain.getRule().getParameters().get("delta")), 1000);
    EXPECT_EQ(static_cast<Int>(domain.getRule().getParameters().get("start")), 0);
    EXPECT_EQ(domain.getTickResolution().getDenominator(), 1000000);
    EXPECT_EQ(domain.getOrigin(), "1970-01-01T00:00:00Z");
    EXPECT_TRUE(domain.getDimensions().empty());
    EXPECT_EQ(domain.getSampleSize(), 8u);

    const auto voltage = voltageBuilder().build();
    EXPECT_EQ(voltage.getRule().getType(), DataRuleType::Explicit);
    EXPECT_EQ(voltage.getValueRange().getHighValue().getFloatValue(), 10.0);
    EXPECT_EQ(voltage.getMetadata().get("channel"), "AI0");
    EXPECT_EQ(static_cast<Float>(voltage.getPostScaling().getParameters().get("scale")), 0.5);
    EXPECT_EQ(voltage.getRawSampleSize(), 2u);
    EXPECT_EQ(voltage.getSampleSize(), 8u);
    EXPECT_FALSE(voltage.getOrigin().assigned());
}

TEST(DataDescriptors, AreFrozen)
{
    const auto voltage = voltageBuilder().build();
    EXPECT_THROW(voltage.getMetadata().set("channel", "AI1"), FrozenException);
    EXPECT_THROW(voltage.getRule().getParameters().set("x", 1), FrozenException);
}

TEST(DataDescriptors, EqualWhenEveryPartIs)
{
    const auto base = voltageBuilder().build();
    EXPECT_TRUE(base.equals(voltageBuilder().build()));
    EXPECT_TRUE(base.equals(DataDescriptorBuilderCopy(base).build()));

    const std::pair<const char*, std::function<void(const DataDescriptorBuilderPtr&)>> changes[] = {
        {"name",
         [](auto& b) {
             b.setName("current");
         }},
        {"unit",
         [](auto& b) {
             b.setUnit(Unit("mV"));
         }},
        {"range",
         [](auto& b) {
             b.setValueRange(Range(-5, 5));
         }},
        {"rule",
         [](auto& b) {
             b.setRule(ConstantDataRule());
         }},
        {"origin",
         [](auto& b) {
             b.setOrigin("2024-01-01T00:00:00Z");
         }},
        {"resolution",
         [](auto& b) {
             b.setTickResolution(Ratio(1, 1000));
         }},
        {"scaling",
         [](auto& b) {
             b.setPostScaling(
                 LinearScaling(0.25, 1.0, SampleType::Int16, ScaledSampleType::Float64));
         }},
        {"metadata",
         [](auto& b) {
             b.setMetadata(Dict<IString, IString>());
         }},
        {"dimensions",
         [](auto& b) {
             b.setDimensions(List<IDimension>({Dimension(LinearDimensionRule(1, 0, 4))}));
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const auto builder = voltageBuilder();
        change(builder);
        EXPECT_FALSE(base.equals(builder.build()));
    }
}

TEST(DataDescriptors, BuildRefusesPartsThatDoNotFit)
{
    EXPECT_THROW(DataDescriptorBuilder().setSampleType(SampleType::Struct).build(),
                 InvalidParameterException);
    EXPECT_THROW(voltageBuilder().setSampleType(SampleType::Float32).build(),
                 InvalidParameterException);
    EXPECT_THROW(DataDescriptorBuilder()
                     .setSampleType(SampleType::Float64)
                     .setStructFields(List<IDataDescriptor>({timeDomain()}))
                     .build(),
                 InvalidParameterException);
    EXPECT_THROW(DataDescriptorBuilder().setSampleType(static_cast<SampleType>(18)),
                 InvalidParameterException);
    EXPECT_THROW(LinearScaling(1, 0, SampleType::String), InvalidParameterException);
}

TEST(DataDescriptors, StructSizeIsTheSumOfItsFields)
{
    const auto x = DataDescriptorBuilder().setName("X").setSampleType(SampleType::Float64).build();
    const auto n = DataDescriptorBuilder().setName("N").setSampleType(SampleType::Int32).build();
    const auto point = DataDescriptorBuilder()
                           .setName("Point")
                           .setSampleType(SampleType::Struct)
                           .setStructFields(List<IDataDescriptor>({x, n}))
                           .build();
    EXPECT_EQ(point.getSampleSize(), 12u);
    EXPECT_EQ(point.getStructFields().getItemAt(1).getName(), "N");
}

struct DimensionCase
{
    const char* name;
    DimensionRulePtr rule;
    std::vector<double> labels;
};

TEST(Dimensions, LabelsComeFromTheRule)
{
    const DimensionCase cases[] = {
        {"linear", LinearDimensionRule(10, 5, 3), {5, 15, 25}},
        {"linear float", LinearDimensionRule(0.5, 1.0, 2), {1.0, 1.5}},
        {"logarithmic", LogarithmicDimensionRule(1, 0, 10, 3), {1, 10, 100}},
        {"list", ListDimensionRule(List<IBaseObject>({2.5, 7})), {2.5, 7}},
        {"empty", LinearDimensionRule(1, 0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dimension = Dimension(c.rule, Unit("Hz"), "frequency");
        ASSERT_EQ(dimension.getSize(), c.labels.size());
        const auto labels = dimension.getLabels();
        for (SizeT i = 0; i < c.labels.size(); ++i)
            EXPECT_DOUBLE_EQ(static_cast<Float>(labels.getItemAt(i)), c.labels[i]);
        EXPECT_EQ(dimension.getName(), "frequency");
        EXPECT_EQ(dimension.getRule().getType(), c.rule.getType());
    }
    EXPECT_EQ(Dimension(LinearDimensionRule(10, 5, 3)).getLabels().getItemAt(0).getCoreType(),
              ctInt);
    EXPECT_THROW(Dimension(DimensionRule(DimensionRuleType::Other, nullptr)),
                 InvalidParameterException);
    EXPECT_THROW(Dimension(DimensionRule(DimensionRuleType::Linear, nullptr)),
                 InvalidParameterException);
}

TEST(DataRules, CompareByTypeAndParameters)
{
    EXPECT_TRUE(LinearDataRule(1, 0).equals(LinearDataRule(1, 0)));
    EXPECT_FALSE(LinearDataRule(1, 0).equals(LinearDataRule(2, 0)));
    EXPECT_FALSE(ExplicitDataRule().equals(ConstantDataRule()));
    EXPECT_EQ(
        static_cast<Int>(ExplicitDomainDataRule(1, 2).getParameters().get("maxExpectedDelta")), 2);
    EXPECT_THROW(LinearDataRule(nullptr, 0), InvalidParameterException);
}

} // namespace
