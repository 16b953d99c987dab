#include "sim_channel.h"

#include "showcase.h"
#include "value_json.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace daq::sim {

namespace {

const std::vector<std::string> waveformNames{"Sine", "Square", "Noise", "Counter", "Constant"};

FunctionBlockTypePtr channelType()
{
    return FunctionBlockType(String("SimulatedChannel"), String("Channel"),
                             String("A channel of a simulated device"));
}

Int waveformIndex(const std::string& name)
{
    const auto waveform = parseWaveform(name);
    for (size_t i = 0; i < waveformNames.size(); ++i)
        if (parseWaveform(waveformNames[i]) == waveform)
            return static_cast<Int>(i);
    return 0;
}

} // namespace

SimChannel::SimChannel(const ContextPtr& context, const ComponentPtr& parent,
                       const ChannelSpec& spec, std::shared_ptr<DeviceState> state,
                       std::shared_ptr<ChannelOutput> output)
    : FunctionBlockImpl<IChannel>(channelType(), context, parent, String(spec.localId)),
      m_state(std::move(state)), m_output(std::move(output)),
      m_hasGeneratorProperties(spec.generatorProperties)
{
    checkErrorInfo(setName(String(spec.name)));
    const auto tags = self().getTags();
    for (const auto& tag : spec.tags)
        tags.add(String(tag));
    for (const auto& signal : m_output->createSignals(context, ComponentPtr(m_signals)))
        addSignal(signal);
    addOverviewParts(context, spec);
    if (!m_hasGeneratorProperties)
        return;
    addGeneratorProperties(spec);
    // Settings a client changed earlier come back with the channel.
    for (const auto& name : generatorPropertyNames())
        if (const auto stored = m_state->value(spec.localId + "." + name))
            if (const auto value = fromJson(*stored); value.assigned())
                checkErrorInfo(FunctionBlockImpl<IChannel>::setPropertyValue(String(name), value));
    applyToOutput();
}

const std::vector<std::string>& SimChannel::generatorPropertyNames()
{
    static const std::vector<std::string> names{"Waveform", "Frequency", "Amplitude",
                                                "NoiseAmplitude", "SampleRate"};
    return names;
}

void SimChannel::addGeneratorProperties(const ChannelSpec& spec)
{
    auto waveforms = List<IBaseObject>();
    for (const auto& name : waveformNames)
        waveforms.pushBack(String(name));
    addProperty(SelectionProperty("Waveform", waveforms, waveformIndex(spec.waveform)));
    addProperty(PropertyBuilder("Frequency", ctFloat)
                    .setDefaultValue(Floating(spec.frequency))
                    .setUnit(Unit("Hz"))
                    .setMinValue(Floating(0.0))
                    .setMaxValue(Floating(10000.0))
                    .build());
    addProperty(PropertyBuilder("Amplitude", ctFloat)
                    .setDefaultValue(Floating(spec.amplitude))
                    .setMinValue(Floating(0.0))
                    .setMaxValue(Floating(1000.0))
                    .build());
    addProperty(PropertyBuilder("NoiseAmplitude", ctFloat)
                    .setDefaultValue(Floating(spec.noiseAmplitude))
                    .setMinValue(Floating(0.0))
                    .setMaxValue(Floating(1000.0))
                    .build());
    addProperty(PropertyBuilder("SampleRate", ctInt)
                    .setDefaultValue(Integer(spec.sampleRate))
                    .setUnit(Unit("Hz"))
                    .setMinValue(Integer(1))
                    .setMaxValue(Integer(1000000))
                    .build());
}

void SimChannel::addOverviewParts(const ContextPtr& context, const ChannelSpec& spec)
{
    const auto tagged = [&](const char* tag) {
        return std::find(spec.tags.begin(), spec.tags.end(), tag) != spec.tags.end();
    };
    if (tagged("AI")) {
        addProperty(StringProperty("ModuleName", "QV-" + spec.localId));
        addProperty(StringProperty("Color", spec.showcase ? showcaseColor : "#3366CC"));
        addProperty(BoolProperty("Invert", false));
        const ComponentPtr me(static_cast<IComponent*>(static_cast<IChannel*>(this)));
        const auto folder = Folder(context, me, String("Frontend"));
        // A block, not a bare component: the plug-in's tree walk lists the
        // properties of blocks, and the component grid shows them.
        auto amplifier = FunctionBlock(
            FunctionBlockType("Amplifier", "Amplifier", "Input range and measurement"), context,
            folder, String("Amplifier"));
        if (spec.showcase) {
            addShowcaseAmplifier(amplifier.asPtr<IPropertyObject>());
        } else {
            auto ranges = List<IBaseObject>({String("10 V"), String("1 V"), String("100 mV")});
            amplifier.addProperty(SelectionProperty("Range", ranges, 0));
            auto measurements = List<IBaseObject>({String("Voltage"), String("Current")});
            amplifier.addProperty(SelectionProperty("Measurement", measurements, 0));
        }
        folder.addItem(amplifier);
        if (spec.showcase)
            addShowcaseProperties(context, PropertyObjectPtr(static_cast<IPropertyObject*>(
                                               static_cast<IChannel*>(this))));
        this->addDefaultItem(folder);
    }
    if (tagged("AO") || tagged("DO")) {
        // Nothing consumes the samples here, so the port drops each packet as it arrives.
        auto port = std::make_shared<std::atomic<IInputPort*>>(nullptr);
        const auto drop = Procedure([port] {
            IInputPort* raw = port->load();
            IConnection* queue = nullptr;
            if (raw == nullptr || OPENDAQ_FAILED(raw->getConnection(&queue)))
                return;
            const auto connection = ConnectionPtr::adopt(queue);
            while (connection.assigned() && connection.dequeue().assigned()) {
            }
        });
        const auto input =
            InputPort(context, ComponentPtr(m_inputPorts), String("Input"), nullptr, drop);
        port->store(static_cast<IInputPort*>(input));
        addInputPort(input);
    }
}

void SimChannel::applyToOutput()
{
    if (!m_hasGeneratorProperties)
        return;
    const PropertyObjectPtr self(static_cast<IPropertyObject*>(static_cast<IChannel*>(this)));
    WaveformSettings settings = m_output->settings();
    settings.waveform = parseWaveform(waveformNames.at(
        static_cast<size_t>(self.getPropertyValue("Waveform").asPtr<IInteger>().getValue())));
    settings.frequency = self.getPropertyValue("Frequency").asPtr<IFloat>().getValue();
    settings.amplitude = self.getPropertyValue("Amplitude").asPtr<IFloat>().getValue();
    settings.noiseAmplitude = self.getPropertyValue("NoiseAmplitude").asPtr<IFloat>().getValue();
    m_output->setSettings(settings);
    m_output->setSampleRate(self.getPropertyValue("SampleRate").asPtr<IInteger>().getValue());
}

ErrCode SimChannel::setPropertyValue(IString* name, IBaseObject* value)
{
    OPENDAQ_PARAM_NOT_NULL(name);
    const auto key = borrowAs<StringPtr>(name).toStdString();
    if (key == "SampleRate" && m_hasGeneratorProperties) {
        const auto rate = BaseObjectPtr(value).asPtrOrNull<IInteger>();
        if (!rate.assigned() || !isValidSampleRate(rate.getValue()))
            return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER,
                                 "The sample rate must divide 1000000 samples per second.");
    }
    const auto code = FunctionBlockImpl<IChannel>::setPropertyValue(name, value);
    if (OPENDAQ_FAILED(code) || !m_hasGeneratorProperties)
        return code;
    return daqTry([&] {
        const auto me = self();
        m_state->setValue(me.getLocalId().toStdString() + "." + key,
                          toJson(me.getPropertyValue(String(key))));
        applyToOutput();
    });
}

ErrCode SimChannel::clearPropertyValue(IString* name)
{
    const auto code = FunctionBlockImpl<IChannel>::clearPropertyValue(name);
    if (OPENDAQ_FAILED(code) || !m_hasGeneratorProperties)
        return code;
    return daqTry([&] {
        m_state->eraseValue(self().getLocalId().toStdString() + "." +
                            borrowAs<StringPtr>(name).toStdString());
        applyToOutput();
    });
}

} // namespace daq::sim
