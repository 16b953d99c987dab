#include "reader_test_support.h"

#include <opendaq/packet_reader.h>
#include <opendaq/signal_producer.h>

using namespace daq;
using namespace std::chrono_literals;

namespace {

struct Sent
{
    std::vector<SizeT> sizes;
    std::vector<int64_t> ticks;
    std::vector<double> values;
};

// The data packets waiting in a packet reader, with the first tick of each.
Sent drain(const PacketReaderPtr& reader)
{
    Sent sent;
    for (const auto& packet : reader.readAll()) {
        if (packet.getType() != PacketType::Data)
            continue;
        const auto data = packet.asPtr<IDataPacket>();
        sent.sizes.push_back(data.getSampleCount());
        const auto* domain = static_cast<const int64_t*>(data.getDomainPacket().getData());
        const auto* values = static_cast<const double*>(data.getData());
        for (SizeT i = 0; i < data.getSampleCount(); ++i) {
            sent.ticks.push_back(domain[i]);
            sent.values.push_back(values[i]);
        }
    }
    return sent;
}

TEST(SignalProducer, TheDomainSignalIsLinearTimeInSeconds)
{
    const auto context = Context();
    SignalProducer producer(context, nullptr, "time",
                            {.sampleRate = 2000, .origin = "2024-05-01T00:00:00Z"});
    const auto value = producer.addValueSignal("ai0", SampleType::Int16);
    EXPECT_EQ(value.getDomainSignal(), producer.getDomainSignal());
    const auto domain = producer.getDomainSignal().getDescriptor();
    EXPECT_EQ(domain.getUnit().getSymbol().toStdString(), "s");
    EXPECT_EQ(domain.getUnit().getQuantity().toStdString(), "time");
    EXPECT_EQ(domain.getRule(), LinearDataRule(500, 0));
    EXPECT_EQ(domain.getTickResolution(), Ratio(1, 1000000));
    EXPECT_EQ(domain.getOrigin().toStdString(), "2024-05-01T00:00:00Z");
    EXPECT_EQ(value.getDescriptor().getSampleType(), SampleType::Int16);
    EXPECT_THROW(SignalProducer(context, nullptr, "bad", {.sampleRate = 3}),
                 InvalidParameterException);
}

TEST(SignalProducer, AManualClockStepsTheSamples)
{
    const auto context = Context();
    ManualClock clock;
    SignalProducer producer(context, nullptr, "time", {.sampleRate = 1000, .maxPacketSamples = 4});
    const auto value =
        producer.addValueSignal("ai0", SampleType::Float64, [](uint64_t i) { return 0.5 * i; });
    const auto reader = PacketReader(value);
    producer.runOn(clock);

    clock.advance(2500us);
    auto sent = drain(reader);
    EXPECT_EQ(sent.ticks, (std::vector<int64_t>{0, 1000}));
    EXPECT_EQ(sent.values, (std::vector<double>{0, 0.5}));
    clock.advance(500us);
    EXPECT_EQ(drain(reader).ticks, (std::vector<int64_t>{2000}));

    // Long steps are split into packets; a skip leaves a gap in the domain.
    clock.advance(10ms);
    EXPECT_EQ(drain(reader).sizes, (std::vector<SizeT>{4, 4, 2}));
    producer.skip(3);
    clock.advance(5ms);
    sent = drain(reader);
    EXPECT_EQ(sent.ticks, (std::vector<int64_t>{16000, 17000}));
    EXPECT_EQ(producer.getSampleCount(), 18u);
}

TEST(SignalProducer, ARateChangeGoesOnFromWhereTheOldRateGotTo)
{
    const auto context = Context();
    ManualClock clock;
    SignalProducer producer(context, nullptr, "time", {.sampleRate = 1000});
    const auto value = producer.addValueSignal("ai0", SampleType::Float64);
    const auto reader = PacketReader(value);
    producer.runOn(clock);
    clock.advance(2ms);
    producer.setSampleRate(2000);
    clock.advance(2ms);

    const auto packets = reader.readAll();
    const auto event = packets[2].asPtr<IEventPacket>();
    EXPECT_EQ(event.getParameters().get(EventParamDomainDataDescriptor),
              producer.getDomainSignal().getDescriptor());
    const auto last = packets[3].asPtr<IDataPacket>();
    EXPECT_EQ(last.getSampleCount(), 4u);
    EXPECT_EQ(static_cast<const int64_t*>(last.getDomainPacket().getData())[1], 2500);
}

TEST(SignalProducer, AThreadProducesInRealTimeWithoutGaps)
{
    const auto context = Context();
    SignalProducer producer(context, nullptr, "time", {.sampleRate = 10000});
    const auto value = producer.addValueSignal("ai0", SampleType::Float64);
    const auto reader = PacketReader(value);
    producer.start(2ms);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (producer.getSampleCount() < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    producer.stop();

    // Started again, it goes on where it stopped.
    producer.start(2ms);
    producer.stop();

    const auto sent = drain(reader);
    ASSERT_GE(sent.ticks.size(), 200u);
    for (SizeT i = 0; i < sent.ticks.size(); ++i)
        ASSERT_EQ(sent.ticks[i], static_cast<int64_t>(i) * 100);
}

TEST(SignalProducer, ClockAndProducerMayEndInEitherOrder)
{
    const auto context = Context();
    {
        ManualClock clock;
        {
            SignalProducer producer(context, nullptr, "time", {});
            producer.runOn(clock);
        }
        clock.advance(1ms);
    }
    SignalProducer producer(context, nullptr, "time", {});
    {
        ManualClock clock;
        producer.runOn(clock);
    }
    producer.produceUntil(1ms);
    EXPECT_EQ(producer.getSampleCount(), 1u);
}

} // namespace
