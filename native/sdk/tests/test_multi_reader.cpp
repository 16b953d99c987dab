#include "multi_reader_test_support.h"

using namespace daq;
using namespace daq::testing;

namespace {

TEST(MultiReader, FirstReadIsAnEventWithNoSamples)
{
    SignalPair a;
    SignalPair b(SampleType::Float64, 1, "other");
    const auto reader = MultiReaderBuilder().addSignal(a.value).addSignal(b.value).build();
    EXPECT_EQ(reader.getTickResolution(), Ratio(1, 1000000));
    EXPECT_EQ(reader.getOrigin().toStdString(), "1970-01-01T00:00:00Z");
    a.send({1, 2});
    b.send({5, 6});
    EXPECT_EQ(reader.getAvailableCount(), 0u);

    SizeT count = 2;
    double va[2];
    double vb[2];
    void* values[] = {va, vb};
    const auto status = reader.read(values, &count);
    EXPECT_EQ(status.getReadStatus(), ReadStatus::Event);
    EXPECT_TRUE(status.getValid());
    EXPECT_EQ(count, 0u);
    const auto events = status.getEventPackets();
    EXPECT_EQ(events.getCount(), 2u);
    EXPECT_EQ(events.get(String("/other")).getType(), PacketType::Event);
    EXPECT_EQ(status.getMainDescriptor(), events.get(String("/value")));
    EXPECT_EQ(reader.getCommonSampleRate(), 1000000);

    EXPECT_EQ(reader.getAvailableCount(), 2u);
    // Asking for nothing needs no buffers.
    count = 0;
    EXPECT_EQ(reader.read(nullptr, &count).getReadStatus(), ReadStatus::Ok);
    const auto read = readAll(reader, 2, 4);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.values[0], (std::vector<double>{1, 2}));
    EXPECT_EQ(read.values[1], (std::vector<double>{5, 6}));
    EXPECT_EQ(read.ticks[0], (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(reader.getIsSynchronized());
}

TEST(MultiReader, AlignsSameRateSignalsOnTheirCommonStart)
{
    SignalPair a(SampleType::Float64, 10);
    SignalPair b(SampleType::Int32, 10);
    b.nextTick = 30;
    const auto reader = MultiReaderBuilder().addSignal(a.value).addSignal(b.value).build();
    EXPECT_EQ(readAll(reader, 2, 1).status, ReadStatus::Event);

    a.send({0, 1, 2, 3, 4, 5});
    b.send({30, 40});
    b.send({50});
    EXPECT_EQ(reader.getAvailableCount(), 3u);
    const auto read = readAll(reader, 2, 8);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.values[0], (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(read.values[1], (std::vector<double>{30, 40, 50}));
    EXPECT_EQ(read.ticks[0], (std::vector<int64_t>{30, 40, 50}));
    EXPECT_EQ(read.ticks[1], read.ticks[0]);
    EXPECT_EQ(reader.getAvailableCount(), 0u);
}

// 10 S/s whose ticks lie 29 ms past the whole tenths the start is rounded to, read as often
// as they sample, as a math block's outputs are polled.
TEST(MultiReader, SynchronisesWhenEachReadFindsOneSampleOffTheStartGrid)
{
    SignalPair a(SampleType::Float64, 100000);
    SignalPair b(SampleType::Float64, 100000, "other");
    a.nextTick = b.nextTick = 29000;
    const auto reader = MultiReaderBuilder().addSignal(a.value).addSignal(b.value).build();
    EXPECT_EQ(readAll(reader, 2, 0).status, ReadStatus::Event);
    std::vector<double> first;
    std::vector<double> second;
    std::vector<int64_t> times;
    for (int i = 0; i < 5; ++i) {
        a.send({double(i)});
        b.send({double(10 + i)});
        const auto read = readAll(reader, 2, 4);
        ASSERT_EQ(read.status, ReadStatus::Ok) << "read " << i;
        first.insert(first.end(), read.values[0].begin(), read.values[0].end());
        second.insert(second.end(), read.values[1].begin(), read.values[1].end());
        times.insert(times.end(), read.ticks[0].begin(), read.ticks[0].end());
    }
    EXPECT_TRUE(reader.getIsSynchronized());
    // The first samples lie before the start at 100000.
    EXPECT_EQ(first, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(second, (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(times, (std::vector<int64_t>{129000, 229000, 329000, 429000}));
}

TEST(MultiReader, ADescriptorChangeMakesTheNextReadAnEvent)
{
    SignalPair a;
    SignalPair b;
    const auto reader = MultiReaderBuilder().addSignal(a.value).addSignal(b.value).build();
    readAll(reader, 2, 1);
    a.send({1});
    b.send({2});
    a.value.setDescriptor(valueDescriptor(SampleType::Int16));
    a.send({3});
    b.send({4});

    // The samples before the change come first, then the event, then the rest.
    auto read = readAll(reader, 2, 4);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.values[0], (std::vector<double>{1}));
    read = readAll(reader, 2, 4);
    EXPECT_EQ(read.status, ReadStatus::Event);
    EXPECT_EQ(read.count, 0u);
    read = readAll(reader, 2, 4);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.values[0], (std::vector<double>{3}));
    EXPECT_EQ(read.values[1], (std::vector<double>{4}));
}

TEST(MultiReader, RefusesSignalsItCannotRead)
{
    SignalPair a;
    EXPECT_THROW(MultiReaderBuilder().build(), InvalidParameterException);
    const auto lone = Signal(a.context, nullptr, "lone");
    EXPECT_THROW(MultiReaderBuilder().addSignal(lone).build(), InvalidParameterException);
    EXPECT_THROW(
        MultiReaderBuilder().addSignal(a.value).setValueReadType(SampleType::String).build(),
        InvalidParameterException);
}

} // namespace
