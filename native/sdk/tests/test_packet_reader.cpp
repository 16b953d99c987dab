#include "reader_test_support.h"

#include <opendaq/packet_reader.h>

using namespace daq;
using namespace daq::testing;

namespace {

TEST(PacketReader, StartsWithTheDescriptorEventThenHandsOutPacketsInOrder)
{
    SignalPair signals;
    const auto reader = PacketReader(signals.value);
    ASSERT_EQ(reader.getAvailableCount(), 1u);
    const auto event = reader.read();
    ASSERT_EQ(event.getType(), PacketType::Event);
    EXPECT_EQ(event.asPtr<IEventPacket>().getEventId().toStdString(), EventIdDataDescriptorChanged);
    EXPECT_FALSE(reader.read().assigned());

    const auto a = signals.send({1.0});
    const auto b = signals.send({2.0, 3.0});
    EXPECT_EQ(reader.getAvailableCount(), 2u);
    EXPECT_EQ(reader.read(), a);
    EXPECT_EQ(reader.getAvailableCount(), 1u);
    EXPECT_EQ(reader.read(), b);
    EXPECT_EQ(reader.getAvailableCount(), 0u);
}

TEST(PacketReader, ReadAllEmptiesTheQueueAndSeesDescriptorChanges)
{
    SignalPair signals;
    const auto reader = PacketReader(signals.value);
    reader.read();
    signals.send({1.0});
    signals.value.setDescriptor(valueDescriptor(SampleType::Int16));
    signals.send({2.0});

    const auto packets = reader.readAll();
    ASSERT_EQ(packets.getCount(), 3u);
    EXPECT_EQ(packets[0].getType(), PacketType::Data);
    EXPECT_EQ(packets[1].getType(), PacketType::Event);
    EXPECT_EQ(packets[2].getType(), PacketType::Data);
    EXPECT_EQ(reader.getAvailableCount(), 0u);
    EXPECT_EQ(reader.readAll().getCount(), 0u);
}

TEST(PacketReader, LetsGoOfTheSignalWhenDestroyed)
{
    SignalPair signals;
    {
        const auto reader = PacketReader(signals.value);
        EXPECT_EQ(signals.value.getConnections().getCount(), 1u);
    }
    EXPECT_EQ(signals.value.getConnections().getCount(), 0u);
    signals.send({1.0});
    EXPECT_THROW(PacketReader(nullptr), ArgumentNullException);
}

} // namespace
