#include "channel_output.h"

#include "gps_track.h"

#include <algorithm>
#include <cmath>
#include <coretypes/exceptions.h>
#include <cstring>
#include <opendaq/dimension_ptr.h>
#include <opendaq/packet_ptr.h>

namespace daq::sim {

namespace {

constexpr const char* statusStructName = "QuorvaneChannelStatus";
// Samples a pass may send at most: after a stall the channel skips ahead instead of flooding.
constexpr int64_t maxBurstSeconds = 2;

struct NavigationSignal
{
    const char* id;
    // The map finds each quantity by a word of the name.
    const char* name;
    const char* unit;
    SampleType type;
};
constexpr NavigationSignal navigationSignals[] = {
    {"Latitude", "Latitude", "°", SampleType::Float64},
    {"Longitude", "Longitude", "°", SampleType::Float64},
    {"Altitude", "Altitude", "m", SampleType::Float64},
    {"NMEAStatus", "NMEA status", "", SampleType::Int64},
    {"TrackAngle", "Track angle", "°", SampleType::Float64},
    {"UtcTime", "UTC time", "s", SampleType::Float64},
    {"UsedSatellites", "Used satellites", "", SampleType::Int64},
    {"Velocity", "Velocity", "m/s", SampleType::Float64}};

UnitPtr unitOf(const std::string& symbol)
{
    return symbol.empty() ? UnitPtr() : Unit(symbol);
}

void registerStatusStruct(const ContextPtr& context)
{
    const auto types = context.getTypeManager();
    if (types.hasType(statusStructName))
        return;
    types.addType(
        StructType(statusStructName,
                   List<IString>({String("Temperature"), String("Voltage"), String("Errors")}),
                   List<IType>({SimpleType(ctFloat), SimpleType(ctFloat), SimpleType(ctInt)})));
}

template <class T>
void writeSamples(const DataPacketPtr& packet, const std::vector<T>& values)
{
    std::memcpy(packet.getRawData(), values.data(), values.size() * sizeof(T));
}

} // namespace

DataDescriptorPtr timeDescriptor(int64_t sampleRate)
{
    return DataDescriptorBuilder()
        .setName("Time")
        .setSampleType(SampleType::Int64)
        .setUnit(Unit("s", -1, "seconds", "time"))
        .setTickResolution(Ratio(1, ticksPerSecond))
        .setRule(LinearDataRule(ticksPerSecond / sampleRate, 0))
        .setOrigin(domainOrigin)
        .build();
}

ChannelOutput::ChannelOutput(const ChannelSpec& spec, int64_t deviceStartMicros, uint64_t seed)
    : m_spec(spec), m_deviceStart(deviceStartMicros),
      m_generator(seed), m_settings{parseWaveform(spec.waveform), spec.frequency, spec.amplitude,
                                    spec.offset, spec.noiseAmplitude},
      m_rate(spec.sampleRate), m_timelineStart(deviceStartMicros), m_unit(spec.unit)
{
    if (!isValidSampleRate(m_rate))
        throw InvalidParameterException("The sample rate must divide 1000000 samples per second.");
    const int64_t delta = ticksPerSecond / m_rate;
    m_timelineStart = m_deviceStart - m_deviceStart % delta;
}

DataDescriptorPtr ChannelOutput::valueDescriptor(const ContextPtr& context) const
{
    auto builder = DataDescriptorBuilder().setName(String(m_spec.name));
    const double span = std::abs(m_settings.amplitude) + std::abs(m_settings.noiseAmplitude);
    switch (m_spec.signalKind) {
    case SignalKind::Scalar:
    case SignalKind::NoDomain:
        builder.setSampleType(SampleType::Float64)
            .setValueRange(Range(m_settings.offset - span, m_settings.offset + span));
        break;
    case SignalKind::Array: {
        auto dimensions = List<IDimension>();
        dimensions.pushBack(
            Dimension(LinearDimensionRule(10, 0, static_cast<SizeT>(m_spec.arraySize)), Unit("Hz"),
                      "Frequency"));
        builder.setSampleType(SampleType::Float64).setDimensions(dimensions);
        break;
    }
    case SignalKind::Struct:
        registerStatusStruct(context);
        builder.setName(statusStructName)
            .setSampleType(SampleType::Struct)
            .setStructFields(List<IDataDescriptor>({DataDescriptorBuilder()
                                                        .setName("Temperature")
                                                        .setSampleType(SampleType::Float64)
                                                        .setUnit(Unit("°C"))
                                                        .build(),
                                                    DataDescriptorBuilder()
                                                        .setName("Voltage")
                                                        .setSampleType(SampleType::Float64)
                                                        .setUnit(Unit("V"))
                                                        .build(),
                                                    DataDescriptorBuilder()
                                                        .setName("Errors")
                                                        .setSampleType(SampleType::Int64)
                                                        .build()}));
        return builder.build();
    case SignalKind::Text:
        builder.setSampleType(SampleType::String);
        break;
    case SignalKind::Boolean:
        builder.setSampleType(SampleType::UInt8).setValueRange(Range(0, 1));
        return builder.build();
    case SignalKind::Navigation:
        break;
    }
    if (const auto unit = unitOf(m_unit); unit.assigned())
        builder.setUnit(unit);
    return builder.build();
}

std::vector<SignalPtr> ChannelOutput::createSignals(const ContextPtr& context,
                                                    const ComponentPtr& folder)
{
    std::vector<SignalPtr> created;
    const bool hasDomain = m_spec.signalKind != SignalKind::NoDomain;
    SignalPtr time;
    if (hasDomain) {
        const auto timeId = m_spec.signalKind == SignalKind::Navigation
                                ? std::string("NavigationTime")
                                : m_spec.signalId + "Time";
        time = Signal(context, folder, String(timeId));
        time.setName(String(timeId));
        time.setDescriptor(timeDescriptor(m_rate));
        time.setVisible(false);
        std::lock_guard lock(m_mutex);
        m_timeDescriptor = time.getDescriptor();
    }
    if (m_spec.signalKind == SignalKind::Navigation) {
        for (const auto& nav : navigationSignals) {
            auto signal = Signal(context, folder, String(nav.id));
            signal.setName(String(nav.name));
            auto builder = DataDescriptorBuilder().setName(nav.name).setSampleType(nav.type);
            if (const auto unit = unitOf(nav.unit); unit.assigned())
                builder.setUnit(unit);
            signal.setDescriptor(builder.build());
            signal.setDomainSignal(time);
            created.push_back(signal);
        }
    } else {
        auto signal = Signal(context, folder, String(m_spec.signalId));
        signal.setName(String(m_spec.signalId));
        signal.setDescriptor(valueDescriptor(context));
        if (hasDomain)
            signal.setDomainSignal(time);
        created.push_back(signal);
    }
    {
        std::lock_guard lock(m_mutex);
        m_values = created;
        m_time = time;
    }
    if (time.assigned())
        created.push_back(time);
    return created;
}

void ChannelOutput::start(int64_t nowMicros)
{
    std::lock_guard lock(m_mutex);
    startAt(nowMicros);
}

void ChannelOutput::startAt(int64_t nowMicros)
{
    const int64_t delta = ticksPerSecond / m_rate;
    m_next = nowMicros < m_timelineStart ? 0 : (nowMicros - m_timelineStart) / delta;
}

WaveformSettings ChannelOutput::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void ChannelOutput::setSettings(const WaveformSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void ChannelOutput::setRunning(bool running, int64_t nowMicros)
{
    hold(m_running, running, nowMicros);
}

void ChannelOutput::setConnected(bool connected, int64_t nowMicros)
{
    hold(m_connected, connected, nowMicros);
}

void ChannelOutput::hold(bool& flag, bool value, int64_t nowMicros)
{
    std::lock_guard lock(m_mutex);
    const bool wasSending = m_running && m_connected;
    flag = value;
    if (!wasSending && m_running && m_connected)
        startAt(nowMicros);
}

void ChannelOutput::setSampleRate(int64_t rate)
{
    if (!isValidSampleRate(rate))
        throw InvalidParameterException("The sample rate must divide 1000000 samples per second.");
    SignalPtr time;
    DataDescriptorPtr descriptor;
    std::vector<SignalPtr> values;
    {
        std::lock_guard lock(m_mutex);
        if (rate == m_rate)
            return;
        // The new timeline starts at the first tick after the last sample sent.
        const int64_t oldDelta = ticksPerSecond / m_rate;
        const int64_t resume = m_next < 0 ? m_timelineStart : m_timelineStart + m_next * oldDelta;
        const int64_t delta = ticksPerSecond / rate;
        m_timelineStart = resume + (delta - resume % delta) % delta;
        m_next = m_next < 0 ? -1 : 0;
        m_rate = rate;
        m_timeDescriptor = timeDescriptor(rate);
        descriptor = m_timeDescriptor;
        time = m_time;
        values = m_values;
    }
    if (!time.assigned())
        return;
    time.setDescriptor(descriptor);
    // The value signals' connections learn of the new domain before its first packet, as a
    // device's do; a reader meets the change as an event, not as a gap.
    const auto event = DataDescriptorChangedEventPacket(nullptr, descriptor);
    for (const auto& value : values)
        value.sendPacket(event);
}

void ChannelOutput::setDomainResolutionLost(bool lost)
{
    SignalPtr time;
    DataDescriptorPtr descriptor;
    {
        std::lock_guard lock(m_mutex);
        time = m_time;
        descriptor = m_timeDescriptor;
    }
    if (!time.assigned())
        return;
    if (lost)
        descriptor = DataDescriptorBuilderCopy(descriptor)
                         .setTickResolution(nullptr)
                         .setRule(nullptr)
                         .build();
    time.setDescriptor(descriptor);
}

void ChannelOutput::changeValueDescriptor()
{
    SignalPtr value;
    {
        std::lock_guard lock(m_mutex);
        if (m_values.empty() || m_spec.signalKind != SignalKind::Scalar)
            return;
        m_unit = m_unit == "mV" ? m_spec.unit : "mV";
        value = m_values.front();
    }
    value.setDescriptor(valueDescriptor(value.getContext()));
}

void ChannelOutput::produce(int64_t nowMicros)
{
    std::unique_lock lock(m_mutex);
    if (m_values.empty() || m_spec.signalKind == SignalKind::Text || !m_running || !m_connected)
        return;
    const int64_t delta = ticksPerSecond / m_rate;
    if (nowMicros < m_timelineStart)
        return;
    const int64_t due = (nowMicros - m_timelineStart) / delta;
    if (m_next < 0)
        m_next = due; // a new client starts with the sample that is due now
    if (due - m_next > m_rate * maxBurstSeconds)
        m_next = due - m_rate * maxBurstSeconds;
    const auto count = static_cast<size_t>(std::max<int64_t>(due - m_next, 0));
    if (count == 0)
        return;
    const int64_t first = m_next;
    m_next = due;
    const auto settings = m_settings;
    const auto rate = m_rate;
    const int64_t firstTick = m_timelineStart + first * delta;
    const auto values = m_values;
    const auto time = m_time;
    const auto timeDescriptor = m_timeDescriptor;
    lock.unlock();

    DataPacketPtr domain;
    if (time.assigned()) {
        domain = DataPacket(timeDescriptor, count, firstTick);
        time.sendPacket(domain);
    }
    if (m_spec.signalKind == SignalKind::Navigation) {
        sendNavigation(domain, firstTick, delta, count);
        return;
    }
    // The timeline of a rate change restarts at 0; the waveform keeps its phase by ticks.
    const int64_t sampleIndex = (firstTick - m_deviceStart) / delta;
    sendScalar(values.front(), domain, sampleIndex, count, settings, rate);
}

void ChannelOutput::sendScalar(const SignalPtr& signal, const DataPacketPtr& domain, int64_t first,
                               size_t count, const WaveformSettings& settings, int64_t rate)
{
    const auto descriptor = signal.getDescriptor();
    const auto packet = domain.assigned() ? DataPacketWithDomain(domain, descriptor, count)
                                          : DataPacket(descriptor, count);
    const double fs = static_cast<double>(rate);
    switch (m_spec.signalKind) {
    case SignalKind::Scalar:
    case SignalKind::NoDomain: {
        std::vector<double> samples(count);
        m_generator.fill(settings, fs, first, samples.data(), count);
        writeSamples(packet, samples);
        break;
    }
    case SignalKind::Boolean: {
        std::vector<uint8_t> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = m_generator.sample(settings, fs, first + static_cast<int64_t>(i)) > 0.0;
        writeSamples(packet, samples);
        break;
    }
    case SignalKind::Array: {
        // A spectrum with a peak that wanders across the bins.
        const auto bins = static_cast<size_t>(m_spec.arraySize);
        std::vector<double> samples(count * bins);
        for (size_t i = 0; i < count; ++i) {
            const double peak =
                (0.5 + 0.5 * m_generator.sample({Waveform::Sine, 0.1, 1.0, 0.0, 0.0}, fs,
                                                first + static_cast<int64_t>(i))) *
                static_cast<double>(bins - 1);
            for (size_t b = 0; b < bins; ++b) {
                const double d = static_cast<double>(b) - peak;
                samples[i * bins + b] = settings.amplitude * std::exp(-d * d / 2.0) - 60.0;
            }
        }
        writeSamples(packet, samples);
        break;
    }
    case SignalKind::Struct: {
        struct Status
        {
            double temperature;
            double voltage;
            int64_t errors;
        };
        static_assert(sizeof(Status) == 24);
        std::vector<Status> samples(count);
        for (size_t i = 0; i < count; ++i) {
            const auto index = first + static_cast<int64_t>(i);
            samples[i] = {
                31.5 + m_generator.sample({Waveform::Sine, 0.05, 2.0, 0.0, 0.0}, fs, index),
                24.0 + m_generator.sample({Waveform::Noise, 0.0, 0.1, 0.0, 0.0}, fs, index),
                index / (60 * rate)};
        }
        writeSamples(packet, samples);
        break;
    }
    case SignalKind::Text:
    case SignalKind::Navigation:
        return;
    }
    signal.sendPacket(packet);
}

void ChannelOutput::sendNavigation(const DataPacketPtr& domain, int64_t firstTick, int64_t delta,
                                   size_t count)
{
    std::vector<GpsFix> fixes(count);
    for (size_t i = 0; i < count; ++i)
        fixes[i] = gpsFixAt(firstTick + static_cast<int64_t>(i) * delta);
    std::vector<SignalPtr> values;
    {
        std::lock_guard lock(m_mutex);
        values = m_values;
    }
    for (size_t s = 0; s < values.size() && s < std::size(navigationSignals); ++s) {
        const auto packet = DataPacketWithDomain(domain, values[s].getDescriptor(), count);
        if (navigationSignals[s].type == SampleType::Int64) {
            std::vector<int64_t> samples(count);
            for (size_t i = 0; i < count; ++i)
                samples[i] = s == 3 ? fixes[i].status : fixes[i].usedSatellites;
            writeSamples(packet, samples);
        } else {
            std::vector<double> samples(count);
            for (size_t i = 0; i < count; ++i) {
                const auto& f = fixes[i];
                const double all[] = {f.latitude,   f.longitude, f.altitude, 0.0,
                                      f.trackAngle, f.utcTime,   0.0,        f.velocity};
                samples[i] = all[s];
            }
            writeSamples(packet, samples);
        }
        values[s].sendPacket(packet);
    }
}

} // namespace daq::sim
