#pragma once

#include "domain_alignment.h"
#include "packet_queue.h"
#include "reader_port.h"

#include <optional>

namespace daq::detail {

// One signal of a multi reader: its packets as they wait to be read, and its domain. position
// is how far the front data packet was read. Ticks of a linear domain are computed from the
// packets' offsets, never read from a buffer.
struct MultiReaderInput
{
    // InvalidParameterException for a signal without a domain signal.
    MultiReaderInput(const SignalPtr& signal, const ProcedurePtr& onEnqueue);

    // Moves the connection's packets into the queue, with an IMPLICIT_DOMAIN_GAP_DETECTED
    // event where a packet's domain does not go on from the one before.
    void pull();

    bool eventFirst() const
    {
        return !queue.empty() && queue.front().getType() == PacketType::Event;
    }
    // Samples before the next event, and whether an event follows them.
    SizeT available(bool* eventAhead = nullptr) const;
    DataPacketPtr front() const { return queue.front().asPtr<IDataPacket>(); }
    void advance(SizeT count, SizeT packetSize);
    // Drops leading empty data packets so that front() always has samples left.
    void dropEmpty();
    // The front sample's time on the common time line.
    int64_t frontTime() const;
    // The time of the last sample before the next event, on the common time line; needs
    // available() > 0.
    int64_t lastTime() const;
    static int64_t firstTick(const DataPacketPtr& packet, int64_t start);

    DataDescriptorPtr domainDescriptor;
    DataDescriptorPtr valueDescriptor;
    // The domain the reader aligned on, and how it maps onto the common time line.
    LinearDomain linear;
    SignalAlignment alignment;
    // The domain in force for the packets last pulled (their events are taken only later),
    // and where the next packet should start.
    std::optional<LinearDomain> pulledDomain;
    std::optional<int64_t> expectedTick;
    ReaderPort port;
    StringPtr id;
    PacketQueue queue;
    SizeT position = 0;

private:
    void followDomain(const EventPacketPtr& event);
    void checkGap(const DataPacketPtr& data);
};

} // namespace daq::detail
