#include <block_support/testing/block_host.h>
#include <gtest/gtest.h>
#include <qn_blocks/qn_blocks.h>

using namespace daq;
using namespace daq::blocks::testing;

namespace {

constexpr double Rate = 10000.0;

// A math block on the host device with one channel fed by a 10 kS/s producer.
struct MathBench
{
    Host host{qn::QnBlocksModule};
    Producer producer{host.context, Rate, "ai0"};
    FunctionBlockPtr block;
    FunctionBlockPtr channel;

    explicit MathBench(const char* typeId)
    {
        block = host.device.addFunctionBlock(String(typeId));
        const auto childType = block.getAvailableFunctionBlockTypes().getKeyList()[0];
        channel = block.addFunctionBlock(childType);
        channel.getInputPorts()[0].connect(producer.value);
    }

    SignalPtr output(const char* id = "Output") const
    {
        return child(channel, std::string("Sig/") + id).asPtr<ISignal>();
    }
};

// Peak absolute value of the second half of a response (after the filter settled).
double settledPeak(const std::vector<double>& values)
{
    double peak = 0.0;
    for (size_t i = values.size() / 2; i < values.size(); ++i)
        peak = std::max(peak, std::abs(values[i]));
    return peak;
}

struct FilterCase
{
    const char* typeId;
    Int filterType;
    double frequency;
    double expectedGain;
};

class FilterResponse : public ::testing::TestWithParam<FilterCase>
{};

TEST_P(FilterResponse, PassesOrStopsASineAsItsTypeSays)
{
    const auto c = GetParam();
    MathBench bench(c.typeId);
    bench.block.setPropertyValue("FilterType", Integer(c.filterType));
    bench.block.setPropertyValue("CutoffFrequency", Floating(200.0));
    const auto reader = PacketReader(bench.output());
    bench.producer.send(sine(c.frequency, 1.0, Rate, 4000));
    const auto filtered = drainValues(reader);
    ASSERT_EQ(filtered.size(), 4000u);
    EXPECT_NEAR(settledPeak(filtered), c.expectedGain, 0.06);
    EXPECT_EQ(statusText(bench.channel), "Ok");
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterResponse,
                         ::testing::Values(FilterCase{qn::IirFilterTypeId, 0, 20.0, 1.0},
                                           FilterCase{qn::IirFilterTypeId, 0, 3000.0, 0.0},
                                           FilterCase{qn::IirFilterTypeId, 1, 20.0, 0.0},
                                           FilterCase{qn::IirFilterTypeId, 1, 3000.0, 1.0},
                                           FilterCase{qn::FirFilterTypeId, 0, 20.0, 1.0},
                                           FilterCase{qn::FirFilterTypeId, 0, 3000.0, 0.0},
                                           FilterCase{qn::FirFilterTypeId, 1, 3000.0, 1.0}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                             return std::string(info.param.typeId) + "Type" +
                                    std::to_string(info.param.filterType) + "At" +
                                    std::to_string(static_cast<Int>(info.param.frequency)) + "Hz";
                         });

TEST(MathBlocks, ACutoffAboveHalfTheRateFailsTheChannelUntilMended)
{
    MathBench bench(qn::IirFilterTypeId);
    const auto reader = PacketReader(bench.output());
    bench.block.setPropertyValue("CutoffFrequency", Floating(6000.0));
    EXPECT_EQ(statusText(bench.channel), "Error");
    bench.producer.send({1.0, 2.0});
    EXPECT_TRUE(drainValues(reader).empty());
    bench.block.setPropertyValue("CutoffFrequency", Floating(100.0));
    EXPECT_EQ(statusText(bench.channel), "Ok");
}

TEST(MathBlocks, DecimatorAveragesGroupsAtTheReducedRate)
{
    MathBench bench(qn::DecimatorTypeId);
    bench.block.setPropertyValue("DecimationFactor", Integer(5));
    const auto output = bench.output();
    const auto reader = PacketReader(output);
    std::vector<double> ramp(22);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i + 1);
    bench.producer.send(ramp);
    EXPECT_EQ(drainValues(reader), (std::vector<double>{3, 8, 13, 18}));
    EXPECT_EQ(daq::blocks::linearDelta(output.getDomainSignal().getDescriptor()),
              5 * bench.producer.delta);
}

TEST(MathBlocks, StatisticsSummariseEachBlock)
{
    MathBench bench(qn::StatisticsTypeId);
    bench.block.setPropertyValue("BlockSize", Integer(4));
    std::vector<PacketReaderPtr> readers;
    for (const char* id : {"Avg", "Rms", "Min", "Max"})
        readers.push_back(PacketReader(bench.output(id)));
    bench.producer.send({1, -1, 1, -1, 2, 4, 6, 8});
    EXPECT_EQ(drainValues(readers[0]), (std::vector<double>{0, 5}));
    EXPECT_EQ(drainValues(readers[1]), (std::vector<double>{1, std::sqrt(30.0)}));
    EXPECT_EQ(drainValues(readers[2]), (std::vector<double>{-1, 2}));
    EXPECT_EQ(drainValues(readers[3]), (std::vector<double>{1, 8}));
}

TEST(MathBlocks, ChannelsAreAddedPerSignalAndRemovedByTheParent)
{
    Host host(qn::QnBlocksModule);
    Producer first(host.context, Rate, "a");
    Producer second(host.context, Rate, "b");
    for (const char* id :
         {qn::IirFilterTypeId, qn::FirFilterTypeId, qn::DecimatorTypeId, qn::StatisticsTypeId}) {
        const auto block = host.device.addFunctionBlock(String(id));
        const auto childType = block.getAvailableFunctionBlockTypes().getKeyList()[0];
        const auto a = block.addFunctionBlock(childType);
        const auto b = block.addFunctionBlock(childType);
        EXPECT_EQ(statusText(a), "Warning") << id;
        a.getInputPorts()[0].connect(first.value);
        b.getInputPorts()[0].connect(second.value);
        EXPECT_EQ(statusText(a), "Ok") << id;
        EXPECT_NE(a.getLocalId(), b.getLocalId());
        block.removeFunctionBlock(a);
        EXPECT_EQ(block.getFunctionBlocks().getCount(), 1u);
        first.send({1.0, 2.0});
        second.send({1.0, 2.0});
        host.device.removeFunctionBlock(block);
    }
}

TEST(MathBlocks, ChannelsRefuseSignalsWithoutALinearDomain)
{
    MathBench bench(qn::IirFilterTypeId);
    const auto extra =
        bench.block.addFunctionBlock(bench.block.getAvailableFunctionBlockTypes().getKeyList()[0]);
    EXPECT_FALSE(extra.getInputPorts()[0].acceptsSignal(bench.producer.time))
        << "a domain signal has no domain of its own";
}

} // namespace
