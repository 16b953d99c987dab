#pragma once

#include "bench_spec.h"
#include "data_thread.h"
#include "waveform.h"

#include <mutex>
#include <opendaq/signal.h>
#include <vector>

namespace daq::sim {

// Tick resolution of every simulated domain: 1/1,000,000 s.
inline constexpr int64_t ticksPerSecond = 1'000'000;
inline constexpr const char* domainOrigin = "1970-01-01T00:00:00Z";

DataDescriptorPtr timeDescriptor(int64_t sampleRate);

/*
 * The signals of one channel and the samples they carry. Sample i of the channel lies at tick
 * deviceStart + i * delta (aligned to the delta), so a client that connects late starts at
 * the current sample and every client reads the same values at the same ticks.
 */
class ChannelOutput final : public SampleSource
{
public:
    ChannelOutput(const ChannelSpec& spec, int64_t deviceStartMicros, uint64_t seed);

    // Creates the signals under the channel's signal folder; value signals first, the domain
    // signal (hidden) last.
    std::vector<SignalPtr> createSignals(const ContextPtr& context, const ComponentPtr& folder);

    // The first sample sent is the one due at this time.
    void start(int64_t nowMicros);
    WaveformSettings settings() const;
    void setSettings(const WaveformSettings& settings);
    // A new domain descriptor; sampling goes on from the current time at the new rate.
    void setSampleRate(int64_t rate);
    // The domain signal's descriptor without tick resolution and rule (true), or the real one
    // again (false). Only what a client reads from the signal changes: the packets keep their
    // linear domain and the connections get no event, as when reading a device's descriptor
    // goes wrong.
    void setDomainResolutionLost(bool lost);
    // A new value descriptor (another unit and range) on the first value signal.
    void changeValueDescriptor();
    // A held output sends nothing; when it runs again it goes on with the sample due then.
    void setRunning(bool running, int64_t nowMicros);
    // The same for the device's connection: nothing while it is down, then the sample due at
    // recovery (a gap in the time axis, no burst).
    void setConnected(bool connected, int64_t nowMicros);

    void produce(int64_t nowMicros) override;

private:
    DataDescriptorPtr valueDescriptor(const ContextPtr& context) const;
    void startAt(int64_t nowMicros); // with the lock held
    void hold(bool& flag, bool value, int64_t nowMicros);
    void sendScalar(const SignalPtr& signal, const DataPacketPtr& domain, int64_t first,
                    size_t count, const WaveformSettings& settings, int64_t rate);
    void sendNavigation(const DataPacketPtr& domain, int64_t firstTick, int64_t delta,
                        size_t count);

    const ChannelSpec m_spec;
    const int64_t m_deviceStart;
    const WaveformGenerator m_generator;

    mutable std::mutex m_mutex;
    WaveformSettings m_settings;
    int64_t m_rate;
    // First tick of the current timeline and the index of the next sample on it.
    int64_t m_timelineStart;
    int64_t m_next = -1;
    bool m_running = true;
    bool m_connected = true;
    std::string m_unit;
    std::vector<SignalPtr> m_values;
    SignalPtr m_time;
    // Taken with the timeline, so a packet's ticks always match its descriptor.
    DataDescriptorPtr m_timeDescriptor;
};

} // namespace daq::sim
