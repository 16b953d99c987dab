#include <coretypes/coretypes.h>
#include <cstring>
#include <gtest/gtest.h>
#include <opendaq/packet_ptr.h>
#include <opendaq/sample_conversion.h>

using namespace daq;

namespace {

DataDescriptorPtr scalar(SampleType type, const DataRulePtr& rule = ExplicitDataRule())
{
    return DataDescriptorBuilder().setName("v").setSampleType(type).setRule(rule).build();
}

template <class T>
void fill(const DataPacketPtr& packet, std::initializer_list<T> values)
{
    ASSERT_EQ(packet.getRawDataSize(), values.size() * sizeof(T));
    std::memcpy(packet.getRawData(), std::data(values), packet.getRawDataSize());
}

TEST(DataPackets, OwnAZeroedBufferOfTheRawSize)
{
    const auto packet = DataPacket(scalar(SampleType::Int32), 5);
    EXPECT_EQ(packet.getType(), PacketType::Data);
    EXPECT_EQ(packet.getSampleCount(), 5u);
    EXPECT_EQ(packet.getRawDataSize(), 20u);
    EXPECT_EQ(packet.getDataSize(), 20u);
    EXPECT_EQ(packet.getData(), packet.getRawData());
    const auto* bytes = static_cast<const uint8_t*>(packet.getRawData());
    for (SizeT i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], 0);
    EXPECT_FALSE(packet.getDomainPacket().assigned());
    EXPECT_THROW(DataPacket(scalar(SampleType::String), 1), InvalidParameterException);
    EXPECT_THROW(DataPacket(nullptr, 1), ArgumentNullException);
}

TEST(DataPackets, ValuesByIndexForEveryNumericKind)
{
    struct Case
    {
        SampleType type;
        std::function<void(const DataPacketPtr&)> write;
        std::function<void(const BaseObjectPtr&)> check;
    };
    const Case cases[] = {
        {SampleType::Int8, [](auto& p) { fill<int8_t>(p, {-7}); },
         [](auto& v) {
             EXPECT_EQ(static_cast<Int>(v), -7);
         }},
        {SampleType::UInt16, [](auto& p) { fill<uint16_t>(p, {65535}); },
         [](auto& v) {
             EXPECT_EQ(static_cast<Int>(v), 65535);
         }},
        {SampleType::Int64, [](auto& p) { fill<int64_t>(p, {-1234567890123}); },
         [](auto& v) {
             EXPECT_EQ(static_cast<Int>(v), -1234567890123);
         }},
        {SampleType::UInt64, [](auto& p) { fill<uint64_t>(p, {uint64_t{1} << 63}); },
         [](auto& v) {
             EXPECT_EQ(static_cast<Float>(v), 9223372036854775808.0);
         }},
        {SampleType::Float32, [](auto& p) { fill<float>(p, {1.5f}); },
         [](auto& v) {
             EXPECT_EQ(v.getCoreType(), ctFloat);
             EXPECT_EQ(static_cast<Float>(v), 1.5);
         }},
        {SampleType::ComplexFloat32,
         [](auto& p) {
             fill<ComplexFloat32Sample>(p, {{1.0f, -2.0f}});
         },
         [](auto& v) {
             EXPECT_EQ(v.template asPtr<IComplexNumber>().getImaginary(), -2.0);
         }},
        {SampleType::ComplexFloat64,
         [](auto& p) {
             fill<ComplexFloat64>(p, {{3.0, 4.0}});
         },
         [](auto& v) {
             EXPECT_EQ(v.template asPtr<IComplexNumber>().getReal(), 3.0);
         }},
        {SampleType::RangeInt64,
         [](auto& p) {
             fill<RangeInt64Sample>(p, {{10, 20}});
         },
         [](auto& v) {
             EXPECT_EQ(v.template asPtr<IRange>().getHighValue().getIntValue(), 20);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sampleTypeToString(c.type));
        const auto packet = DataPacket(scalar(c.type), 1);
        c.write(packet);
        c.check(packet.getValueByIndex(0));
        c.check(packet.getLastValue());
        EXPECT_THROW(packet.getValueByIndex(1), OutOfRangeException);
    }
}

TEST(DataPackets, LinearDomainValuesAreImplicit)
{
    struct Case
    {
        const char* name;
        SampleType type;
        DataRulePtr rule;
        NumberPtr offset;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"ticks", SampleType::Int64, LinearDataRule(1000, 0), 5000, {5000, 6000, 7000, 8000}},
        {"start", SampleType::Int64, LinearDataRule(10, 3), 100, {103, 113, 123, 133}},
        {"no offset", SampleType::UInt32, LinearDataRule(2, 1), nullptr, {1, 3, 5, 7}},
        {"float", SampleType::Float64, LinearDataRule(0.5, 0.25), 1.0, {1.25, 1.75, 2.25, 2.75}},
        {"constant", SampleType::Float32, ConstantDataRule(), 4.5, {4.5, 4.5, 4.5, 4.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto descriptor = scalar(c.type, c.rule);
        const auto packet = DataPacket(descriptor, c.expected.size(), c.offset);
        EXPECT_EQ(packet.getRawDataSize(), 0u);
        EXPECT_EQ(packet.getRawData(), nullptr);
        ASSERT_EQ(packet.getDataSize(), c.expected.size() * getSampleSize(c.type));
        std::vector<double> values(c.expected.size());
        convertSamples<double>(c.type, packet.getData(), values.data(), values.size());
        EXPECT_EQ(values, c.expected);
        EXPECT_EQ(static_cast<Float>(packet.getValueByIndex(2)), c.expected[2]);
    }
    EXPECT_THROW(DataPacket(scalar(SampleType::ComplexFloat64, LinearDataRule(1, 0)), 2),
                 InvalidParameterException);
}

TEST(DataPackets, CarryTheirDomainPacket)
{
    const auto domainDescriptor = scalar(SampleType::Int64, LinearDataRule(100, 0));
    const auto domain = DataPacket(domainDescriptor, 3, 1000);
    const auto packet = DataPacketWithDomain(domain, scalar(SampleType::Float64), 3);
    fill<double>(packet, {0.1, 0.2, 0.3});
    EXPECT_EQ(packet.getDomainPacket(), domain);
    EXPECT_EQ(static_cast<Int>(packet.getDomainPacket().getValueByIndex(2)), 1200);
    EXPECT_EQ(packet.getDomainPacket().getOffset().getIntValue(), 1000);
}

TEST(DataPackets, PostScalingAppliesToData)
{
    const auto descriptor =
        DataDescriptorBuilder()
            .setSampleType(SampleType::Int16)
            .setPostScaling(LinearScaling(0.5, 1.0, SampleType::Int16, ScaledSampleType::Float32))
            .build();
    const auto packet = DataPacket(descriptor, 3);
    fill<int16_t>(packet, {0, 4, -32768});
    ASSERT_EQ(packet.getDataSize(), 12u);
    const auto* scaled = static_cast<const float*>(packet.getData());
    EXPECT_EQ(scaled[0], 1.0f);
    EXPECT_EQ(scaled[1], 3.0f);
    EXPECT_EQ(scaled[2], -16383.0f);
    EXPECT_EQ(static_cast<Float>(packet.getValueByIndex(1)), 3.0);
}

TEST(DataPackets, SamplesWithDimensionsAreLists)
{
    const auto descriptor =
        DataDescriptorBuilder()
            .setSampleType(SampleType::Int32)
            .setDimensions(List<IDimension>({Dimension(LinearDimensionRule(1, 0, 3))}))
            .build();
    const auto packet = DataPacket(descriptor, 2);
    fill<int32_t>(packet, {1, 2, 3, 4, 5, 6});
    const auto second = packet.getValueByIndex(1).asPtr<IList>();
    ASSERT_EQ(second.getCount(), 3u);
    EXPECT_EQ(static_cast<Int>(second.getItemAt(0)), 4);
    EXPECT_EQ(static_cast<Int>(second.getItemAt(2)), 6);
}

TEST(DataPackets, StructSamplesThroughTheTypeManager)
{
    const auto manager = TypeManager();
    manager.addType(StructType("Reading", List<IString>({"Value", "Count"}),
                               List<IType>({SimpleType(ctFloat), SimpleType(ctInt)})));
    const auto field = [](const char* name, SampleType type) {
        return DataDescriptorBuilder().setName(name).setSampleType(type).build();
    };
    const auto descriptor =
        DataDescriptorBuilder()
            .setName("Reading")
            .setSampleType(SampleType::Struct)
            .setStructFields(List<IDataDescriptor>(
                {field("Value", SampleType::Float32), field("Count", SampleType::UInt8)}))
            .build();
    ASSERT_EQ(descriptor.getRawSampleSize(), 5u);
    const auto packet = DataPacket(descriptor, 2);
    auto* bytes = static_cast<uint8_t*>(packet.getRawData());
    const float values[] = {1.25f, -8.0f};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(bytes + i * 5, &values[i], 4);
        bytes[i * 5 + 4] = static_cast<uint8_t>(10 + i);
    }
    const auto reading = packet.getValueByIndex(1, manager).asPtr<IStruct>();
    EXPECT_EQ(reading.getStructType().getName(), "Reading");
    EXPECT_EQ(static_cast<Float>(reading.get("Value")), -8.0);
    EXPECT_EQ(static_cast<Int>(reading.get("Count")), 11);
    EXPECT_THROW(packet.getValueByIndex(0), InvalidParameterException);
}

TEST(EventPackets, DescriptorChangeCarriesBothDescriptors)
{
    const auto value = scalar(SampleType::Float64);
    const auto domain = scalar(SampleType::Int64, LinearDataRule(1, 0));
    const struct
    {
        DataDescriptorPtr value;
        DataDescriptorPtr domain;
    } cases[] = {{value, domain}, {value, nullptr}, {nullptr, domain}};
    for (const auto& c : cases) {
        const auto packet = DataDescriptorChangedEventPacket(c.value, c.domain);
        EXPECT_EQ(packet.getType(), PacketType::Event);
        EXPECT_EQ(packet.getEventId(), "DATA_DESCRIPTOR_CHANGED");
        const auto parameters = packet.getParameters();
        EXPECT_EQ(parameters.getCount(), 2u);
        EXPECT_TRUE(parameters.get("DataDescriptor").equals(c.value));
        EXPECT_TRUE(parameters.get("DomainDataDescriptor").equals(c.domain));
        EXPECT_THROW(parameters.set("DataDescriptor", nullptr), FrozenException);
    }
}

} // namespace
