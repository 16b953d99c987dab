#include "multi_reader_input.h"
#include "read_waiter.h"
#include "reader_status_impl.h"
#include "sample_copy.h"

#include <memory>
#include <opendaq/component_impl.h>
#include <opendaq/multi_reader.h>
#include <opendaq/sample_conversion.h>

namespace daq {

namespace {

class MultiReaderImpl final : public ImplementationOf<IMultiReader>
{
public:
    explicit MultiReaderImpl(const MultiReaderSettings& settings) : m_settings(settings)
    {
        if (settings.signals.empty())
            throw InvalidParameterException("A multi reader needs at least one signal.");
        if (settings.requiredCommonSampleRate < 0)
            throw InvalidParameterException("The required common sample rate is negative.");
        if (settings.mode != ReadMode::RawValue)
            detail::checkReadType(settings.valueReadType, "The value");
        detail::checkReadType(settings.domainReadType, "The domain");
        const auto onEnqueue = m_waiter.callback();
        for (const auto& signal : settings.signals)
            m_inputs.push_back(std::make_unique<detail::MultiReaderInput>(signal, onEnqueue));
        m_okStatus = status(ReadStatus::Ok, nullptr, nullptr);
        // Until the first event tells otherwise, the domains the signals have now.
        try {
            realign();
        } catch (const DaqException&) {
            m_alignment = {};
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
    ErrCode read(void** values, SizeT* count, SizeT timeoutMs, IMultiReaderStatus** status) override
    {
        return readWithDomain(values, nullptr, count, timeoutMs, status);
    }
    ErrCode readWithDomain(void** values, void** domain, SizeT* count, SizeT timeoutMs,
                           IMultiReaderStatus** result) override
    {
        OPENDAQ_PARAM_NOT_NULL(count);
        OPENDAQ_PARAM_NOT_NULL(result);
        if (*count > 0)
            OPENDAQ_PARAM_NOT_NULL(values);
        return daqTry([&] {
            const SizeT wanted = std::exchange(*count, 0);
            // Longer than a day is as good as forever, and cannot overflow the clock.
            const auto deadline = detail::ReadWaiter::Clock::now() +
                                  std::chrono::milliseconds(std::min<SizeT>(timeoutMs, 86400000));
            while (true) {
                const auto seen = m_waiter.generation();
                {
                    std::lock_guard lock(m_mutex);
                    pull();
                    if (m_invalid) {
                        *result = status(ReadStatus::Fail, nullptr, nullptr).detach();
                        return;
                    }
                    const SizeT available = readable();
                    if (anyEventFirst()) {
                        *result = takeEvents().detach();
                        return;
                    }
                    const SizeT whole = wanted - wanted % m_alignment.minimalRead;
                    const bool enough = m_settings.timeoutType == ReadTimeoutType::All
                                            ? available >= whole
                                            : available > 0 || whole == 0;
                    if (enough || timeoutMs == 0 || detail::ReadWaiter::Clock::now() >= deadline ||
                        anyEventAhead()) {
                        *count = readSamples(std::min(whole, available), values, domain);
                        *result = m_okStatus.addRefAndReturn();
                        return;
                    }
                }
                m_waiter.waitUntil(seen, deadline);
            }
        });
    }
    ErrCode getTickResolution(IRatio** resolution) override
    {
        return daqTry([&] {
            std::lock_guard lock(m_mutex);
            *resolution =
                m_alignment.commonSampleRate == 0
                    ? nullptr
                    : Ratio(m_alignment.resolutionNumerator, m_alignment.resolutionDenominator)
                          .detach();
        });
    }
    ErrCode getOrigin(IString** origin) override
    {
        return daqTry([&] {
            std::lock_guard lock(m_mutex);
            *origin =
                m_alignment.commonSampleRate == 0 ? nullptr : String(m_alignment.origin).detach();
        });
    }
    ErrCode getIsSynchronized(Bool* synchronized) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(synchronized, m_synced ? True : False);
    }
    ErrCode getCommonSampleRate(Int* rate) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(rate, m_alignment.commonSampleRate);
    }

private:
    void pull()
    {
        for (auto& input : m_inputs)
            input->pull();
    }

    bool anyEventFirst() const
    {
        return std::any_of(m_inputs.begin(), m_inputs.end(),
                           [](const auto& input) { return input->eventFirst(); });
    }
    bool anyEventAhead() const
    {
        return std::any_of(m_inputs.begin(), m_inputs.end(), [](const auto& input) {
            bool ahead = false;
            input->available(&ahead);
            return ahead;
        });
    }

    // Common-rate samples every signal has from the common start on; aligns first when needed.
    SizeT readable()
    {
        if (m_invalid || anyEventFirst())
            return 0;
        if (!m_synced && !synchronize())
            return 0;
        SizeT count = std::numeric_limits<SizeT>::max();
        for (auto& input : m_inputs) {
            bool eventAhead = false;
            const SizeT common = input->available(&eventAhead) * input->alignment.divider;
            // Samples before an event that make no whole read can never be read: drop them, so
            // that the event comes through.
            if (eventAhead && common < m_alignment.minimalRead) {
                dropBeforeEvent(*input);
                return 0;
            }
            count = std::min(count, common);
        }
        return count - count % m_alignment.minimalRead;
    }

    static void dropBeforeEvent(detail::MultiReaderInput& input)
    {
        while (!input.eventFirst()) {
            input.queue.pop_front();
            input.position = 0;
        }
    }

    // Takes the events at the front of every signal. A descriptor change re-aligns (a changed
    // rate invalidates), a gap only loses the synchronisation.
    MultiReaderStatusPtr takeEvents()
    {
        auto events = Dict<IString, IEventPacket>();
        EventPacketPtr main;
        for (SizeT i = 0; i < m_inputs.size(); ++i) {
            auto& input = *m_inputs[i];
            while (input.eventFirst()) {
                const auto event = input.queue.front().asPtr<IEventPacket>();
                input.queue.pop_front();
                input.dropEmpty();
                if (event.getEventId().toStdString() == EventIdDataDescriptorChanged)
                    descriptorChanged(input, event);
                events.set(input.id, event);
                if (i == 0)
                    main = event;
            }
        }
        m_synced = false;
        if (!m_invalid) {
            try {
                realign();
                m_ratesFixed = true;
            } catch (const DaqException&) {
                m_invalid = true;
            }
        }
        return status(ReadStatus::Event, events, main);
    }

    void descriptorChanged(detail::MultiReaderInput& input, const EventPacketPtr& event)
    {
        const auto parameters = event.getParameters();
        const auto value = parameters.get(EventParamDataDescriptor);
        if (value.assigned())
            input.valueDescriptor = value.asPtr<IDataDescriptor>();
        const auto domain = parameters.get(EventParamDomainDataDescriptor);
        if (domain.assigned())
            input.domainDescriptor = domain.asPtr<IDataDescriptor>();
    }

    // Reads every signal's domain anew and computes the common time line. The rates are the
    // ones of the first event for good: a reader does not follow a rate change.
    void realign()
    {
        std::vector<detail::LinearDomain> domains;
        for (const auto& input : m_inputs) {
            if (!input->valueDescriptor.assigned() ||
                !detail::canRead(input->valueDescriptor.getSampleType(), m_settings.valueReadType,
                                 m_settings.mode))
                throw InvalidParameterException("A signal's values cannot be read as asked.");
            domains.push_back(detail::linearDomain(input->domainDescriptor));
            if (m_ratesFixed && domains.back().sampleRate != input->linear.sampleRate)
                throw InvalidParameterException("A signal's sample rate changed.");
        }
        auto alignment = detail::alignDomains(domains, m_settings.requiredCommonSampleRate,
                                              m_settings.startOnFullUnitOfDomain);
        for (SizeT i = 0; i < m_inputs.size(); ++i) {
            m_inputs[i]->linear = domains[i];
            m_inputs[i]->alignment = alignment.signals[i];
        }
        m_alignment = std::move(alignment);
    }

    // Drops every signal's samples before the latest first time of all, rounded up to the
    // start interval, once every signal holds a sample from there on. Until then nothing is
    // dropped, so the start stays put: a signal whose reads find one sample at a time off the
    // interval's grid would otherwise move it on with every read and never synchronise.
    bool synchronize()
    {
        int64_t start = std::numeric_limits<int64_t>::min();
        for (const auto& input : m_inputs) {
            if (input->available() == 0)
                return false;
            start = std::max(start, input->frontTime());
        }
        const int64_t interval = m_alignment.startInterval;
        const int64_t remainder = ((start % interval) + interval) % interval;
        if (remainder != 0)
            start += interval - remainder;
        for (auto& input : m_inputs) {
            if (input->lastTime() >= start)
                continue;
            // Samples before an event that end before the start are never read.
            bool eventAhead = false;
            input->available(&eventAhead);
            if (eventAhead)
                dropBeforeEvent(*input);
            return false;
        }
        for (auto& input : m_inputs)
            skipBefore(*input, start);
        m_synced = true;
        return true;
    }

    static void skipBefore(detail::MultiReaderInput& input, int64_t start)
    {
        while (input.available() > 0) {
            const auto packet = input.front();
            const auto size = packet.getSampleCount();
            const int64_t time = input.frontTime();
            if (time >= start)
                return;
            const int64_t step = input.linear.delta * input.alignment.multiplier;
            const auto behind = static_cast<SizeT>((start - time + step - 1) / step);
            const SizeT skip = std::min(behind, size - input.position);
            input.advance(skip, size);
            input.dropEmpty();
        }
    }

    SizeT readSamples(SizeT count, void** values, void** domain)
    {
        if (count == 0)
            return 0;
        for (SizeT i = 0; i < m_inputs.size(); ++i) {
            auto& input = *m_inputs[i];
            copy(input, count / input.alignment.divider, values[i],
                 domain == nullptr ? nullptr : domain[i]);
        }
        return count;
    }

    void copy(detail::MultiReaderInput& input, SizeT count, void* values, void* domain)
    {
        SizeT written = 0;
        while (written < count) {
            const auto packet = input.front();
            const auto size = packet.getSampleCount();
            const SizeT take = std::min(count - written, size - input.position);
            detail::copySamples(detail::sampleSource(packet, m_settings.mode), input.position, take,
                                m_settings.mode, m_settings.valueReadType, values, written);
            if (domain != nullptr)
                copyDomain(input, packet, take, domain, written);
            written += take;
            input.advance(take, size);
            input.dropEmpty();
        }
    }

    // Ticks are written on the common time line (the signal's own ticks when it has the
    // common resolution and origin). The domain is linear, so they are computed: the domain
    // packet's values are never made.
    void copyDomain(const detail::MultiReaderInput& input, const DataPacketPtr& packet, SizeT count,
                    void* domain, SizeT written) const
    {
        const auto& alignment = input.alignment;
        const int64_t first = (detail::MultiReaderInput::firstTick(packet, input.linear.start) +
                               static_cast<int64_t>(input.position) * input.linear.delta) *
                                  alignment.multiplier +
                              alignment.offset;
        const int64_t step = input.linear.delta * alignment.multiplier;
        const SampleType type = m_settings.domainReadType == SampleType::Undefined
                                    ? input.domainDescriptor.getSampleType()
                                    : m_settings.domainReadType;
        visitNumericSampleType(type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            auto* ticks = static_cast<T*>(domain) + written;
            for (SizeT k = 0; k < count; ++k)
                ticks[k] = static_cast<T>(first + static_cast<int64_t>(k) * step);
        });
    }

    MultiReaderStatusPtr status(ReadStatus readStatus, const DictPtr<IString, IEventPacket>& events,
                                const EventPacketPtr& main) const
    {
        return MultiReaderStatusPtr::adopt(
            createObject<IMultiReaderStatus, detail::MultiReaderStatusImpl>(
                readStatus, !m_invalid, events.assigned() ? events : Dict<IString, IEventPacket>(),
                main));
    }

    const MultiReaderSettings m_settings;
    detail::ReadWaiter m_waiter;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<detail::MultiReaderInput>> m_inputs;
    detail::Alignment m_alignment;
    MultiReaderStatusPtr m_okStatus;
    bool m_synced = false;
    bool m_invalid = false;
    bool m_ratesFixed = false;
};

} // namespace

MultiReaderBuilder& MultiReaderBuilder::addSignal(const SignalPtr& signal)
{
    m_settings.signals.push_back(signal);
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setValueReadType(SampleType type)
{
    m_settings.valueReadType = type;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setDomainReadType(SampleType type)
{
    m_settings.domainReadType = type;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setReadMode(ReadMode mode)
{
    m_settings.mode = mode;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setReadTimeoutType(ReadTimeoutType type)
{
    m_settings.timeoutType = type;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setRequiredCommonSampleRate(Int sampleRate)
{
    m_settings.requiredCommonSampleRate = sampleRate;
    return *this;
}

MultiReaderBuilder& MultiReaderBuilder::setStartOnFullUnitOfDomain(bool enabled)
{
    m_settings.startOnFullUnitOfDomain = enabled;
    return *this;
}

MultiReaderPtr MultiReaderBuilder::build() const
{
    return MultiReaderPtr::adopt(createObject<IMultiReader, MultiReaderImpl>(m_settings));
}

} // namespace daq
