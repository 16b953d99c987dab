#include <block_support/testing/block_host.h>
#include <gtest/gtest.h>
#include <opendaq/dimension_ptr.h>
#include <ref_fb_module/ref_fb_module.h>

using namespace daq;
using namespace daq::blocks::testing;

namespace {

struct FftBench
{
    Host host{ref_fb::RefFBModule};
    Producer producer;
    FunctionBlockPtr fft;
    SignalPtr output;

    explicit FftBench(double sampleRate, Int blockSize)
        : producer(host.context, sampleRate, "ai0", SampleType::Float64, Unit("V"))
    {
        fft = host.device.addFunctionBlock(String(ref_fb::FftTypeId));
        fft.setPropertyValue("BlockSize", Integer(blockSize));
        fft.getInputPorts()[0].connect(producer.value);
        output = fft.getSignals()[0];
    }
};

struct SineCase
{
    double sampleRate;
    Int blockSize;
    double frequency;
    double amplitude;
};

class FftSine : public ::testing::TestWithParam<SineCase>
{};

TEST_P(FftSine, PeaksAtTheSineFrequencyWithinOneBin)
{
    const auto c = GetParam();
    FftBench bench(c.sampleRate, c.blockSize);
    const auto reader = PacketReader(bench.output);
    bench.producer.send(
        sine(c.frequency, c.amplitude, c.sampleRate, static_cast<size_t>(c.blockSize) * 2));

    const auto descriptor = bench.output.getDescriptor();
    ASSERT_EQ(descriptor.getDimensions().getCount(), 1u);
    const auto dimension = descriptor.getDimensions()[0];
    const auto bins = static_cast<size_t>(c.blockSize / 2 + 1);
    EXPECT_EQ(dimension.getSize(), bins);
    EXPECT_EQ(dimension.getUnit().getSymbol().toStdString(), "Hz");
    EXPECT_EQ(descriptor.getUnit().getSymbol().toStdString(), "V");

    const auto spectra = drainValues(reader);
    ASSERT_EQ(spectra.size(), 2 * bins) << "one spectrum per block";
    const double binWidth = c.sampleRate / static_cast<double>(c.blockSize);
    for (size_t block = 0; block < 2; ++block) {
        const auto first = spectra.begin() + static_cast<std::ptrdiff_t>(block * bins);
        const auto peak = std::max_element(first, first + static_cast<std::ptrdiff_t>(bins));
        const double peakFrequency = static_cast<double>(peak - first) * binWidth;
        EXPECT_NEAR(peakFrequency, c.frequency, binWidth);
        EXPECT_NEAR(*peak, c.amplitude, c.amplitude * 0.5) << "Hann scalloping stays below 1.5 dB";
    }
    const auto label = static_cast<Float>(dimension.getLabels()[1]);
    EXPECT_NEAR(label, binWidth, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sines, FftSine,
                         ::testing::Values(SineCase{10000.0, 1024, 1000.0, 1.0},
                                           SineCase{100000.0, 8192, 12345.0, 3.5},
                                           SineCase{1000.0, 256, 31.25, 0.2}),
                         [](const ::testing::TestParamInfo<SineCase>& info) {
                             return "Rate" +
                                    std::to_string(static_cast<Int>(info.param.sampleRate)) +
                                    "Block" + std::to_string(info.param.blockSize);
                         });

TEST(Fft, OnBinSineReadsItsAmplitude)
{
    FftBench bench(1024.0, 1024);
    const auto reader = PacketReader(bench.output);
    bench.producer.send(sine(64.0, 2.0, 1024.0, 1024));
    const auto spectrum = drainValues(reader);
    ASSERT_EQ(spectrum.size(), 513u);
    EXPECT_NEAR(spectrum[64], 2.0, 1e-9);
    EXPECT_NEAR(spectrum[200], 0.0, 1e-9);
}

TEST(Fft, BlocksSpanPacketsAndStampTheirFirstTick)
{
    FftBench bench(1000.0, 64);
    const auto reader = PacketReader(bench.output);
    for (int i = 0; i < 10; ++i)
        bench.producer.send(std::vector<double>(20, 1.0));
    std::vector<int64_t> ticks;
    std::vector<int64_t> packetTicks;
    for (const auto& packet : reader.readAll()) {
        if (packet.getType() != PacketType::Data)
            continue;
        daq::blocks::readTicks(packet.asPtr<IDataPacket>(), packetTicks);
        ticks.insert(ticks.end(), packetTicks.begin(), packetTicks.end());
    }
    // 200 samples of 1 ms make three full blocks of 64.
    EXPECT_EQ(ticks, (std::vector<int64_t>{0, 64000, 128000}));
}

TEST(Fft, BlockSizeChangesTheNumberOfBins)
{
    FftBench bench(1000.0, 64);
    EXPECT_EQ(bench.output.getDescriptor().getDimensions()[0].getSize(), 33u);
    bench.fft.setPropertyValue("BlockSize", Integer(128));
    EXPECT_EQ(bench.output.getDescriptor().getDimensions()[0].getSize(), 65u);
}

TEST(Fft, StatusFollowsTheInput)
{
    FftBench bench(1000.0, 64);
    EXPECT_EQ(statusText(bench.fft), "Ok");
    bench.fft.getInputPorts()[0].disconnect();
    EXPECT_EQ(statusText(bench.fft), "Warning");
}

TEST(Fft, RefusesSignalsWithoutALinearDomainOrWithDimensions)
{
    FftBench bench(1000.0, 64);
    const auto port = bench.fft.getInputPorts()[0];
    EXPECT_FALSE(port.acceptsSignal(bench.output)) << "a spectrum has a dimension";
    const auto lone = Signal(bench.host.context, nullptr, "lone");
    lone.setDescriptor(DataDescriptorBuilder().setSampleType(SampleType::Float64).build());
    EXPECT_FALSE(port.acceptsSignal(lone)) << "no domain";
    EXPECT_THROW(port.connect(lone), InvalidParameterException);
    lone.dispose();
}

} // namespace
