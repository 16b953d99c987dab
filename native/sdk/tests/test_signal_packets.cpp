#include "reader_test_support.h"

using namespace daq;
using namespace daq::testing;

namespace {

EventPacketPtr asDescriptorEvent(const PacketPtr& packet)
{
    EXPECT_TRUE(packet.assigned());
    EXPECT_EQ(packet.getType(), PacketType::Event);
    const auto event = packet.asPtr<IEventPacket>();
    EXPECT_EQ(event.getEventId().toStdString(), EventIdDataDescriptorChanged);
    return event;
}

TEST(SignalPackets, ConnectingStartsWithTheCurrentDescriptors)
{
    SignalPair signals;
    const auto port = InputPort(signals.context, nullptr, "port");
    EXPECT_FALSE(port.getConnection().assigned());
    port.connect(signals.value);

    const auto connection = port.getConnection();
    ASSERT_TRUE(connection.assigned());
    ASSERT_EQ(connection.getPacketCount(), 1u);
    const auto params = asDescriptorEvent(connection.dequeue()).getParameters();
    EXPECT_EQ(params.get(EventParamDataDescriptor), signals.value.getDescriptor());
    EXPECT_EQ(params.get(EventParamDomainDataDescriptor), signals.time.getDescriptor());
    EXPECT_FALSE(connection.dequeue().assigned());
}

TEST(SignalPackets, EveryConnectedPortGetsEveryPacketInOrder)
{
    SignalPair signals;
    const auto first = InputPort(signals.context, nullptr, "first");
    const auto second = InputPort(signals.context, nullptr, "second");
    first.connect(signals.value);
    second.connect(signals.value);

    const auto a = signals.send({1.0, 2.0});
    const auto b = signals.send({3.0});
    for (const auto& port : {first, second}) {
        const auto connection = port.getConnection();
        ASSERT_EQ(connection.getPacketCount(), 3u);
        asDescriptorEvent(connection.dequeue());
        EXPECT_EQ(connection.peek(), a);
        EXPECT_EQ(connection.dequeue(), a);
        EXPECT_EQ(connection.dequeue(), b);
        EXPECT_EQ(connection.getPacketCount(), 0u);
    }

    second.disconnect();
    EXPECT_FALSE(second.getConnection().assigned());
    signals.send({4.0});
    EXPECT_EQ(first.getConnection().getPacketCount(), 1u);
    EXPECT_EQ(signals.value.getConnections().getCount(), 1u);
}

TEST(SignalPackets, ADescriptorChangeTravelsAsAnEventPacket)
{
    SignalPair signals;
    const auto port = InputPort(signals.context, nullptr, "port");
    port.connect(signals.value);
    const auto connection = port.getConnection();
    connection.dequeue();

    const auto changed = valueDescriptor(SampleType::Int32);
    signals.value.setDescriptor(changed);
    ASSERT_EQ(connection.getPacketCount(), 1u);
    const auto params = asDescriptorEvent(connection.dequeue()).getParameters();
    EXPECT_EQ(params.get(EventParamDataDescriptor), changed);
    EXPECT_FALSE(params.get(EventParamDomainDataDescriptor).assigned());
}

TEST(SignalPackets, TheLastValueIsTheLastSampleOfTheLastDataPacket)
{
    SignalPair signals;
    EXPECT_FALSE(signals.value.getLastValue().assigned());
    signals.send({1.5, 2.5});
    EXPECT_DOUBLE_EQ(signals.value.getLastValue().asPtr<IFloat>().getValue(), 2.5);
    EXPECT_EQ(signals.time.getLastValue().asPtr<IInteger>().getValue(), 1);

    // Empty data packets and events leave it alone.
    signals.value.sendPacket(DataPacket(signals.value.getDescriptor(), 0));
    signals.value.sendPacket(DataDescriptorChangedEventPacket(nullptr, nullptr));
    EXPECT_DOUBLE_EQ(signals.value.getLastValue().asPtr<IFloat>().getValue(), 2.5);

    signals.send({-7.0});
    EXPECT_DOUBLE_EQ(signals.value.getLastValue().asPtr<IFloat>().getValue(), -7.0);
}

TEST(SignalPackets, SendingNullFails)
{
    SignalPair signals;
    EXPECT_THROW(signals.value.sendPacket(nullptr), ArgumentNullException);
}

} // namespace
