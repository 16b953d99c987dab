#pragma once

#include <coretypes/coretypes.h>
#include <cstring>
#include <gtest/gtest.h>
#include <opendaq/context.h>
#include <opendaq/sample_conversion.h>
#include <opendaq/signal.h>
#include <vector>

namespace daq::testing {

inline DataDescriptorPtr valueDescriptor(SampleType type = SampleType::Float64)
{
    return DataDescriptorBuilder().setName("value").setSampleType(type).build();
}

// Ticks of 1 µs counting up by delta from start.
inline DataDescriptorPtr timeDescriptor(int64_t delta = 1)
{
    return DataDescriptorBuilder()
        .setName("time")
        .setSampleType(SampleType::Int64)
        .setRule(LinearDataRule(delta, 0))
        .setTickResolution(Ratio(1, 1000000))
        .setOrigin("1970-01-01T00:00:00Z")
        .build();
}

template <class T>
void fillPacket(const DataPacketPtr& packet, const std::vector<T>& values)
{
    ASSERT_EQ(packet.getRawDataSize(), values.size() * sizeof(T));
    std::memcpy(packet.getRawData(), values.data(), packet.getRawDataSize());
}

// A value signal with a linear time signal as its domain; send() builds matching packets.
struct SignalPair
{
    ContextPtr context = Context();
    SignalPtr time = Signal(context, nullptr, "time");
    SignalPtr value;
    int64_t delta;
    int64_t nextTick = 0;

    explicit SignalPair(SampleType type = SampleType::Float64, int64_t tickDelta = 1,
                        const char* name = "value")
        : value(Signal(context, nullptr, name)), delta(tickDelta)
    {
        time.setDescriptor(timeDescriptor(delta));
        value.setDescriptor(valueDescriptor(type));
        value.setDomainSignal(time);
    }

    DataPacketPtr send(const std::vector<double>& samples)
    {
        const auto domain = DataPacket(time.getDescriptor(), samples.size(), nextTick);
        nextTick += static_cast<int64_t>(samples.size()) * delta;
        const auto packet = DataPacketWithDomain(domain, value.getDescriptor(), samples.size());
        visitNumericSampleType(packet.getDataDescriptor().getSampleType(), [&](auto type) {
            using T = typename decltype(type)::type;
            fillPacket(packet, std::vector<T>(samples.begin(), samples.end()));
        });
        time.sendPacket(domain);
        value.sendPacket(packet);
        return packet;
    }
};

} // namespace daq::testing
