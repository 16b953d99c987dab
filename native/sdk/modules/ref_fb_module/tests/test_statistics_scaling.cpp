#include <block_support/testing/block_host.h>
#include <cmath>
#include <gtest/gtest.h>
#include <ref_fb_module/ref_fb_module.h>

using namespace daq;
using namespace daq::blocks::testing;

namespace {

TEST(Statistics, AverageAndRmsPerBlock)
{
    Host host(ref_fb::RefFBModule);
    Producer producer(host.context, 1000.0);
    const auto block = host.device.addFunctionBlock(String(ref_fb::StatisticsTypeId));
    block.setPropertyValue("BlockSize", Integer(4));
    block.getInputPorts()[0].connect(producer.value);
    const auto average = child(block, "Sig/avg").asPtr<ISignal>();
    const auto rms = child(block, "Sig/rms").asPtr<ISignal>();
    const auto averages = PacketReader(SignalPtr(average));
    const auto rmsValues = PacketReader(SignalPtr(rms));

    producer.send({1, 2, 3});
    producer.send({4, -1, 1, -1, 1, 9});
    EXPECT_EQ(drainValues(averages), (std::vector<double>{2.5, 0.0}));
    const auto r = drainValues(rmsValues);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], std::sqrt(7.5), 1e-12);
    EXPECT_NEAR(r[1], 1.0, 1e-12);
    // One output sample per block of 4 ms.
    const auto domain = SignalPtr(average).getDomainSignal().getDescriptor();
    EXPECT_EQ(daq::blocks::linearDelta(domain), 4000);
    EXPECT_EQ(statusText(block), "Ok");
}

struct ScalingCase
{
    double scale;
    double offset;
    std::vector<double> input;
    std::vector<double> expected;
};

class Scaling : public ::testing::TestWithParam<ScalingCase>
{};

TEST_P(Scaling, ScalesAndOffsetsEverySample)
{
    const auto c = GetParam();
    Host host(ref_fb::RefFBModule);
    Producer producer(host.context, 100.0, "ai", SampleType::Int16);
    const auto block = host.device.addFunctionBlock(String(ref_fb::ScalingTypeId));
    block.setPropertyValue("Scale", Floating(c.scale));
    block.setPropertyValue("Offset", Floating(c.offset));
    block.getInputPorts()[0].connect(producer.value);
    const auto output = child(block, "Sig/output").asPtr<ISignal>();
    const auto reader = PacketReader(SignalPtr(output));
    producer.send(c.input);
    EXPECT_EQ(drainValues(reader), c.expected);
    EXPECT_EQ(SignalPtr(output).getDomainSignal().getDescriptor(), producer.time.getDescriptor());
}

INSTANTIATE_TEST_SUITE_P(Table, Scaling,
                         ::testing::Values(ScalingCase{1.0, 0.0, {1, 2}, {1, 2}},
                                           ScalingCase{2.0, 1.0, {0, 1, 2}, {1, 3, 5}},
                                           ScalingCase{-0.5, 10.0, {4, -4}, {8, 12}}),
                         [](const ::testing::TestParamInfo<ScalingCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(ScalingBlock, NewScaleAppliesToLaterPackets)
{
    Host host(ref_fb::RefFBModule);
    Producer producer(host.context, 100.0);
    const auto block = host.device.addFunctionBlock(String(ref_fb::ScalingTypeId));
    block.getInputPorts()[0].connect(producer.value);
    const auto reader = PacketReader(SignalPtr(child(block, "Sig/output").asPtr<ISignal>()));
    producer.send({1.0});
    block.setPropertyValue("Scale", Floating(3.0));
    producer.send({1.0});
    EXPECT_EQ(drainValues(reader), (std::vector<double>{1.0, 3.0}));
}

} // namespace
