#include "multi_reader_input.h"

#include <opendaq/multi_reader.h>

namespace daq::detail {

namespace {

DataDescriptorPtr domainDescriptorOf(const SignalPtr& signal)
{
    if (!signal.assigned())
        throw ArgumentNullException("A multi reader needs signals.");
    const auto domain = signal.getDomainSignal();
    if (!domain.assigned())
        throw InvalidParameterException("A multi reader needs signals with a domain signal.");
    return domain.getDescriptor();
}

std::optional<LinearDomain> tryLinear(const DataDescriptorPtr& domain)
{
    try {
        return linearDomain(domain);
    } catch (const DaqException&) {
        return std::nullopt;
    }
}

PacketPtr gapEvent(int64_t difference)
{
    auto parameters = Dict<IString, IBaseObject>();
    parameters.set(EventParamGapDiff, Integer(difference));
    return EventPacket(EventIdImplicitDomainGapDetected, parameters);
}

} // namespace

MultiReaderInput::MultiReaderInput(const SignalPtr& signal, const ProcedurePtr& onEnqueue)
    : domainDescriptor(domainDescriptorOf(signal)), valueDescriptor(signal.getDescriptor()),
      pulledDomain(tryLinear(domainDescriptor)), port(signal, onEnqueue), id(signal.getGlobalId())
{}

void MultiReaderInput::pull()
{
    while (auto packet = port.connection().dequeue()) {
        if (packet.getType() == PacketType::Event)
            followDomain(packet.asPtr<IEventPacket>());
        else if (packet.getType() == PacketType::Data && pulledDomain.has_value())
            checkGap(packet.asPtr<IDataPacket>());
        queue.push_back(std::move(packet));
    }
    dropEmpty();
}

SizeT MultiReaderInput::available(bool* eventAhead) const
{
    SizeT count = 0;
    for (const auto& packet : queue) {
        if (packet.getType() == PacketType::Event) {
            if (eventAhead != nullptr)
                *eventAhead = true;
            break;
        }
        count += packet.asPtr<IDataPacket>().getSampleCount();
    }
    return count - position;
}

void MultiReaderInput::advance(SizeT count, SizeT packetSize)
{
    position += count;
    if (position == packetSize) {
        queue.pop_front();
        position = 0;
    }
}

void MultiReaderInput::dropEmpty()
{
    while (!queue.empty() && queue.front().getType() == PacketType::Data &&
           front().getSampleCount() == 0)
        queue.pop_front();
}

int64_t MultiReaderInput::frontTime() const
{
    const int64_t tick =
        firstTick(front(), linear.start) + static_cast<int64_t>(position) * linear.delta;
    return tick * alignment.multiplier + alignment.offset;
}

int64_t MultiReaderInput::lastTime() const
{
    DataPacketPtr last;
    for (const auto& packet : queue) {
        if (packet.getType() == PacketType::Event)
            break;
        if (const auto data = packet.asPtr<IDataPacket>(); data.getSampleCount() > 0)
            last = data;
    }
    const int64_t tick = firstTick(last, linear.start) +
                         static_cast<int64_t>(last.getSampleCount() - 1) * linear.delta;
    return tick * alignment.multiplier + alignment.offset;
}

int64_t MultiReaderInput::firstTick(const DataPacketPtr& packet, int64_t start)
{
    const auto domain = packet.getDomainPacket();
    if (!domain.assigned())
        throw InvalidStateException("The signal's packets carry no domain values.");
    const auto offset = domain.getOffset();
    return (offset.assigned() ? offset.getIntValue() : 0) + start;
}

void MultiReaderInput::followDomain(const EventPacketPtr& event)
{
    if (event.getEventId().toStdString() != EventIdDataDescriptorChanged)
        return;
    const auto domain = event.getParameters().get(EventParamDomainDataDescriptor);
    if (!domain.assigned())
        return;
    expectedTick.reset();
    pulledDomain = tryLinear(domain.asPtr<IDataDescriptor>());
}

void MultiReaderInput::checkGap(const DataPacketPtr& data)
{
    const auto count = data.getSampleCount();
    if (count == 0)
        return;
    const int64_t first = firstTick(data, pulledDomain->start);
    if (expectedTick.has_value() && first != *expectedTick)
        queue.push_back(gapEvent(first - *expectedTick));
    expectedTick = first + static_cast<int64_t>(count) * pulledDomain->delta;
}

} // namespace daq::detail
