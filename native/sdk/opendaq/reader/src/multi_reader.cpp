#include "reader_port.h"
#include "sample_copy.h"

#include <deque>
#include <memory>
#include <opendaq/component_impl.h>
#include <opendaq/multi_reader.h>
#include <opendaq/sample_conversion.h>

namespace daq {

namespace {

class ReaderStatusImpl final : public ImplementationOf<IReaderStatus>
{
public:
    ReaderStatusImpl(ReadStatus status, bool valid, DictPtr<IString, IPacket> events)
        : m_status(status), m_valid(valid), m_events(std::move(events))
    {}

    ErrCode getReadStatus(ReadStatus* status) override { return writeOut(status, m_status); }
    ErrCode getValid(Bool* valid) override { return writeOut(valid, m_valid ? True : False); }
    ErrCode getEventPackets(IDict** packets) override
    {
        return writeOut(packets, m_events.addRefAndReturn());
    }

private:
    ReadStatus m_status;
    bool m_valid;
    DictPtr<IString, IPacket> m_events;
};

// One signal's packets as they wait to be read; position is how far the front data packet
// was read.
struct Input
{
    explicit Input(const SignalPtr& signal)
        : port(signal), id(signal.getGlobalId()), domainDescriptor(domainOf(signal))
    {}
    static DataDescriptorPtr domainOf(const SignalPtr& signal)
    {
        const auto domain = signal.getDomainSignal();
        if (!domain.assigned())
            throw InvalidParameterException("A multi reader needs signals with a domain signal.");
        return domain.getDescriptor();
    }

    bool eventFirst() const
    {
        return !queue.empty() && queue.front().getType() == PacketType::Event;
    }
    // Samples before the next event.
    SizeT available() const
    {
        SizeT count = 0;
        for (const auto& packet : queue) {
            if (packet.getType() == PacketType::Event)
                break;
            count += packet.asPtr<IDataPacket>().getSampleCount();
        }
        return count - position;
    }
    DataPacketPtr front() const { return queue.front().asPtr<IDataPacket>(); }
    void advance(SizeT count, SizeT packetSize)
    {
        position += count;
        if (position == packetSize) {
            queue.pop_front();
            position = 0;
        }
    }
    // Drops leading empty data packets so front() always has samples left.
    void dropEmpty()
    {
        while (!queue.empty() && queue.front().getType() == PacketType::Data &&
               front().getSampleCount() == 0)
            queue.pop_front();
    }

    detail::ReaderPort port;
    StringPtr id;
    DataDescriptorPtr domainDescriptor;
    std::deque<PacketPtr> queue;
    SizeT position = 0;
};

int64_t tickOf(const DataPacketPtr& packet, SizeT index)
{
    const auto domain = packet.getDomainPacket();
    if (!domain.assigned())
        throw InvalidStateException("The signal's packets carry no domain values.");
    return readSampleAsInt64(domain.getDataDescriptor().getSampleType(), domain.getData(), index);
}

BaseObjectPtr deltaOf(const DataDescriptorPtr& domain)
{
    const auto rule = domain.getRule();
    if (!rule.assigned() || rule.getType() != DataRuleType::Linear)
        return nullptr;
    return rule.getParameters().get("delta");
}

class MultiReaderImpl final : public ImplementationOf<IMultiReader>
{
public:
    MultiReaderImpl(const std::vector<SignalPtr>& signals, SampleType valueReadType,
                    SampleType domainReadType, ReadMode mode)
        : m_valueReadType(valueReadType), m_domainReadType(domainReadType), m_mode(mode)
    {
        if (signals.empty())
            throw InvalidParameterException("A multi reader needs at least one signal.");
        if (mode != ReadMode::RawValue)
            detail::checkReadType(valueReadType, "The value");
        detail::checkReadType(domainReadType, "The domain");
        for (const auto& signal : signals) {
            if (!signal.assigned())
                throw ArgumentNullException("A multi reader needs signals.");
            m_inputs.push_back(std::make_unique<Input>(signal));
        }
    }

    ErrCode getAvailableCount(SizeT* count) override
    {
        OPENDAQ_PARAM_NOT_NULL(count);
        return daqTry([&] {
            std::lock_guard lock(m_mutex);
            pull();
            *count = readable();
        });
    }
    ErrCode read(void** values, SizeT* count, SizeT timeoutMs, IReaderStatus** status) override
    {
        return readWithDomain(values, nullptr, count, timeoutMs, status);
    }
    ErrCode readWithDomain(void** values, void** domain, SizeT* count, SizeT /*timeoutMs*/,
                           IReaderStatus** status) override
    {
        OPENDAQ_PARAM_NOT_NULL(count);
        OPENDAQ_PARAM_NOT_NULL(status);
        if (*count > 0)
            OPENDAQ_PARAM_NOT_NULL(values);
        return daqTry([&] {
            std::lock_guard lock(m_mutex);
            pull();
            const SizeT wanted = std::exchange(*count, 0);
            if (m_invalid) {
                *status = makeStatus(ReadStatus::Fail, nullptr);
                return;
            }
            if (anyEventFirst()) {
                *status = makeStatus(ReadStatus::Event, takeEvents());
                return;
            }
            const SizeT n = std::min(wanted, readable());
            for (SizeT i = 0; n > 0 && i < m_inputs.size(); ++i)
                copy(*m_inputs[i], n, values[i], domain == nullptr ? nullptr : domain[i]);
            *count = n;
            *status = makeStatus(ReadStatus::Ok, nullptr);
        });
    }
    ErrCode getTickResolution(IRatio** resolution) override
    {
        std::lock_guard lock(m_mutex);
        const auto& domain = m_inputs.front()->domainDescriptor;
        return writeOut(resolution,
                        domain.assigned() ? domain.getTickResolution().detach() : nullptr);
    }
    ErrCode getOrigin(IString** origin) override
    {
        std::lock_guard lock(m_mutex);
        const auto& domain = m_inputs.front()->domainDescriptor;
        return writeOut(origin, domain.assigned() ? domain.getOrigin().detach() : nullptr);
    }
    ErrCode getIsSynchronized(Bool* synchronized) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(synchronized, m_synced ? True : False);
    }

private:
    void pull()
    {
        for (auto& input : m_inputs) {
            while (auto packet = input->port.connection().dequeue())
                input->queue.push_back(std::move(packet));
            input->dropEmpty();
        }
    }

    bool anyEventFirst() const
    {
        return std::any_of(m_inputs.begin(), m_inputs.end(),
                           [](const auto& input) { return input->eventFirst(); });
    }

    // Samples every signal has from the common start on; aligns first when needed.
    SizeT readable()
    {
        if (m_invalid || anyEventFirst())
            return 0;
        if (!m_synced && !synchronize())
            return 0;
        SizeT count = std::numeric_limits<SizeT>::max();
        for (const auto& input : m_inputs)
            count = std::min(count, input->available());
        return count;
    }

    // Takes the events at the front of every signal; a descriptor change restarts alignment,
    // and domains of different rates or resolutions cannot be read together.
    DictPtr<IString, IPacket> takeEvents()
    {
        auto events = Dict<IString, IPacket>();
        for (auto& input : m_inputs) {
            while (input->eventFirst()) {
                const auto event = input->queue.front().asPtr<IEventPacket>();
                input->queue.pop_front();
                input->dropEmpty();
                if (event.getEventId().toStdString() == EventIdDataDescriptorChanged) {
                    const auto domain = event.getParameters().get(EventParamDomainDataDescriptor);
                    if (domain.assigned())
                        input->domainDescriptor = domain.asPtr<IDataDescriptor>();
                }
                events.set(input->id, event);
            }
        }
        m_synced = false;
        m_invalid = !domainsMatch();
        return events;
    }

    bool domainsMatch() const
    {
        const auto& first = m_inputs.front()->domainDescriptor;
        for (const auto& input : m_inputs) {
            const auto& domain = input->domainDescriptor;
            if (!domain.assigned() || !first.assigned())
                return false;
            if (!domain.getTickResolution().equals(first.getTickResolution()) ||
                !deltaOf(domain).equals(deltaOf(first)))
                return false;
        }
        return true;
    }

    // Drops the samples before the latest first tick of all signals, so that every signal
    // starts at the same tick. False while some signal has no data from there on yet.
    bool synchronize()
    {
        for (int round = 0; round < 4; ++round) {
            int64_t start = std::numeric_limits<int64_t>::min();
            for (const auto& input : m_inputs) {
                if (input->available() == 0)
                    return false;
                start = std::max(start, tickOf(input->front(), input->position));
            }
            bool aligned = true;
            for (auto& input : m_inputs) {
                if (!skipBefore(*input, start))
                    return false;
                aligned = aligned && tickOf(input->front(), input->position) == start;
            }
            if (aligned) {
                m_synced = true;
                return true;
            }
        }
        return false;
    }

    static bool skipBefore(Input& input, int64_t start)
    {
        while (input.available() > 0) {
            const auto packet = input.front();
            const auto size = packet.getSampleCount();
            while (input.position < size && tickOf(packet, input.position) < start)
                ++input.position;
            if (input.position < size)
                return true;
            input.queue.pop_front();
            input.position = 0;
            input.dropEmpty();
        }
        return false;
    }

    void copy(Input& input, SizeT count, void* values, void* domain)
    {
        SizeT written = 0;
        while (written < count) {
            const auto packet = input.front();
            const auto size = packet.getSampleCount();
            const SizeT take = std::min(count - written, size - input.position);
            detail::copySamples(detail::sampleSource(packet, m_mode), input.position, take, m_mode,
                                m_valueReadType, values, written);
            if (domain != nullptr)
                detail::copySamples(
                    detail::sampleSource(packet.getDomainPacket(), ReadMode::Scaled),
                    input.position, take, ReadMode::Scaled, m_domainReadType, domain, written);
            written += take;
            input.advance(take, size);
            input.dropEmpty();
        }
    }

    IReaderStatus* makeStatus(ReadStatus status, const DictPtr<IString, IPacket>& events)
    {
        return createObject<IReaderStatus, ReaderStatusImpl>(
            status, !m_invalid, events.assigned() ? events : Dict<IString, IPacket>());
    }

    const SampleType m_valueReadType;
    const SampleType m_domainReadType;
    const ReadMode m_mode;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Input>> m_inputs;
    bool m_synced = false;
    bool m_invalid = false;
};

} // namespace

MultiReaderBuilder& MultiReaderBuilder::addSignal(const SignalPtr& signal)
{
    m_signals.push_back(signal);
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setValueReadType(SampleType type)
{
    m_valueReadType = type;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setDomainReadType(SampleType type)
{
    m_domainReadType = type;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setReadMode(ReadMode mode)
{
    m_mode = mode;
    return *this;
}

MultiReaderPtr MultiReaderBuilder::build() const
{
    return MultiReaderPtr::adopt(createObject<IMultiReader, MultiReaderImpl>(
        m_signals, m_valueReadType, m_domainReadType, m_mode));
}

} // namespace daq
