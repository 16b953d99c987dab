#pragma once

// A device tree for the catalogue and the live-data road: devices with channels, function
// blocks and signals beneath the stand-in root, and a feed that hand-sends packets on a linear
// time signal and its value signals, one step of the test's choosing at a time.
#include "record_text.h"
#include "stand_in_root.h"

#include <functional>
#include <opendaq/device_impl.h>
#include <opendaq/packet_ptr.h>
#include <string>
#include <vector>

namespace mossbrine::testing {

class LiveDevice final : public daq::GenericDevice<>
{
public:
    LiveDevice(const daq::ContextPtr& context, daq::IComponent* parent,
               const daq::StringPtr& localId);

    std::vector<daq::OperationModeType> modes{daq::OperationModeType::Idle,
                                              daq::OperationModeType::Operation,
                                              daq::OperationModeType::SafeOperation};
    bool refuseModeChange = false;
    bool failModeListing = false;

    // A channel under "IO/<folder>" and a function block under "FB".
    daq::ChannelPtr addChannel(const std::string& localId, const std::string& folder = "AI");
    daq::FunctionBlockPtr addBlock(const std::string& localId, const std::string& name);
    daq::ComponentPtr self();

protected:
    std::vector<daq::OperationModeType> onGetAvailableOperationModes() override;
    void onOperationModeChanged(daq::OperationModeType mode) override;
};

// A live device beneath the root's "Dev" folder; the tree owns it.
LiveDevice& addLiveDevice(StandInBench& bench, const std::string& localId);

// A signal in the "Sig" folder of a device, channel or function block.
daq::SignalPtr addSignal(const daq::ComponentPtr& owner, const std::string& localId,
                         const daq::DataDescriptorPtr& descriptor,
                         const daq::SignalPtr& domain = nullptr);

// Ticks of `resolution` seconds counting up by delta, unit "s".
daq::DataDescriptorPtr timeDescriptor(int64_t delta, int64_t resolutionDenominator = 1000000);
daq::DataDescriptorPtr valueDescriptor(daq::SampleType type = daq::SampleType::Float64,
                                       const char* unit = "V");

// Sends samples on a time signal and its value signals: each value signal gets sample index i
// through its generator (the index itself by default).
class Feed
{
public:
    explicit Feed(daq::SignalPtr time) : m_time(std::move(time)) {}
    void add(const daq::SignalPtr& value, std::function<double(uint64_t)> generator = nullptr);
    // Sends count samples; every value signal gets one packet with the shared domain packet.
    void send(size_t count);
    // Sends count samples whose ticks are given (explicit domain).
    void sendTicks(const std::vector<int64_t>& ticks);
    // Leaves count samples out.
    void skip(size_t count) { m_nextIndex += count; }

private:
    void sendValues(const daq::DataPacketPtr& domain, size_t count);

    daq::SignalPtr m_time;
    std::vector<std::pair<daq::SignalPtr, std::function<double(uint64_t)>>> m_values;
    uint64_t m_nextIndex = 0;
};

} // namespace mossbrine::testing
