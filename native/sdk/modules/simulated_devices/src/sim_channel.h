#pragma once

#include "channel_output.h"
#include "device_state.h"

#include <memory>
#include <opendaq/function_block_impl.h>

namespace daq::sim {

/*
 * A channel of a simulated device with its tags and signals. Reference channels also carry the
 * generator settings ("Waveform", "Frequency", "Amplitude", "NoiseAmplitude", "SampleRate"),
 * which act on the signal at once and are kept by the device state.
 */
class SimChannel final : public FunctionBlockImpl<IChannel>
{
public:
    SimChannel(const ContextPtr& context, const ComponentPtr& parent, const ChannelSpec& spec,
               std::shared_ptr<DeviceState> state, std::shared_ptr<ChannelOutput> output);

    ErrCode setPropertyValue(IString* name, IBaseObject* value) override;
    ErrCode clearPropertyValue(IString* name) override;

    const std::shared_ptr<ChannelOutput>& output() const { return m_output; }
    // The names of the properties the state keeps for this channel.
    static const std::vector<std::string>& generatorPropertyNames();

private:
    void addGeneratorProperties(const ChannelSpec& spec);
    // What an overview table of the channels shows: the module, an amplifier in a folder,
    // a colour and a switch for inputs; one input port for outputs.
    void addOverviewParts(const ContextPtr& context, const ChannelSpec& spec);
    void applyToOutput();

    std::shared_ptr<DeviceState> m_state;
    std::shared_ptr<ChannelOutput> m_output;
    bool m_hasGeneratorProperties;
};

} // namespace daq::sim
