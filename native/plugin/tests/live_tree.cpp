#include "live_tree.h"

#include "mossbrine/mossbrine_plugin.h"

#include <coretypes/exceptions.h>
#include <cstring>
#include <opendaq/sample_conversion.h>

namespace mossbrine::testing {

LiveDevice::LiveDevice(const daq::ContextPtr& context, daq::IComponent* parent,
                       const daq::StringPtr& localId)
    : GenericDevice<>(context, parent, localId)
{}

daq::ComponentPtr LiveDevice::self()
{
    return daq::ComponentPtr(static_cast<daq::IComponent*>(static_cast<daq::IDevice*>(this)));
}

std::vector<daq::OperationModeType> LiveDevice::onGetAvailableOperationModes()
{
    if (failModeListing)
        throw daq::GeneralErrorException("The modes cannot be listed.");
    return modes;
}

void LiveDevice::onOperationModeChanged(daq::OperationModeType)
{
    if (refuseModeChange)
        throw daq::GeneralErrorException("The device refuses the mode");
}

daq::ChannelPtr LiveDevice::addChannel(const std::string& localId, const std::string& folder)
{
    daq::FolderConfigPtr parent;
    if (m_ioFolder.hasItem(folder)) {
        parent = m_ioFolder.getItem(folder).asPtr<daq::IFolderConfig>();
    } else {
        parent = daq::Folder(m_context, m_ioFolder, folder);
        m_ioFolder.addItem(parent);
    }
    auto channel =
        daq::Channel(daq::FunctionBlockType("ai", "Analog input", ""), m_context, parent, localId);
    parent.addItem(channel);
    return channel;
}

daq::FunctionBlockPtr LiveDevice::addBlock(const std::string& localId, const std::string& name)
{
    auto block = daq::FunctionBlock(daq::FunctionBlockType("calc", "Calculation", ""), m_context,
                                    m_functionBlocks, localId);
    block.setName(name);
    m_functionBlocks.addItem(block);
    return block;
}

LiveDevice& addLiveDevice(StandInBench& bench, const std::string& localId)
{
    const auto folder = bench.rootDevice.getItem("Dev").asPtr<daq::IFolderConfig>();
    auto* object =
        daq::createObject<daq::IDevice, LiveDevice>(bench.context, folder, daq::String(localId));
    const auto device = daq::DevicePtr::adopt(object);
    folder.addItem(device);
    return *static_cast<LiveDevice*>(object);
}

daq::SignalPtr addSignal(const daq::ComponentPtr& owner, const std::string& localId,
                         const daq::DataDescriptorPtr& descriptor, const daq::SignalPtr& domain)
{
    const auto folder = owner.asPtr<daq::IFolder>().getItem("Sig").asPtr<daq::IFolderConfig>();
    auto signal = daq::Signal(owner.getContext(), folder, localId);
    if (descriptor.assigned())
        signal.setDescriptor(descriptor);
    if (domain.assigned())
        signal.setDomainSignal(domain);
    folder.addItem(signal);
    return signal;
}

daq::DataDescriptorPtr timeDescriptor(int64_t delta, int64_t resolutionDenominator)
{
    return daq::DataDescriptorBuilder()
        .setName("time")
        .setSampleType(daq::SampleType::Int64)
        .setRule(daq::LinearDataRule(delta, 0))
        .setTickResolution(daq::Ratio(1, resolutionDenominator))
        .setUnit(daq::Unit("s", -1, "second", "time"))
        .setOrigin("1970-01-01T00:00:00Z")
        .build();
}

daq::DataDescriptorPtr valueDescriptor(daq::SampleType type, const char* unit)
{
    auto builder = daq::DataDescriptorBuilder().setName("value").setSampleType(type);
    if (unit)
        builder.setUnit(daq::Unit(unit, -1, "volt", "voltage"));
    return builder.build();
}

void Feed::add(const daq::SignalPtr& value, std::function<double(uint64_t)> generator)
{
    m_values.emplace_back(value, std::move(generator));
}

void Feed::sendValues(const daq::DataPacketPtr& domain, size_t count)
{
    for (const auto& entry : m_values) {
        const auto& signal = entry.first;
        // Plain references: clang 14 cannot capture structured bindings.
        const auto& generator = entry.second;
        const auto descriptor = signal.getDescriptor();
        const auto packet = daq::DataPacketWithDomain(domain, descriptor, count);
        daq::visitNumericSampleType(descriptor.getSampleType(), [&](auto type) {
            using T = typename decltype(type)::type;
            auto* target = static_cast<T*>(packet.getRawData());
            for (size_t i = 0; i < count; ++i) {
                const double value =
                    generator ? generator(m_nextIndex + i) : static_cast<double>(m_nextIndex + i);
                target[i] = static_cast<T>(value);
            }
        });
        signal.sendPacket(packet);
    }
    m_nextIndex += count;
}

void Feed::send(size_t count)
{
    const auto descriptor = m_time.getDescriptor();
    const auto delta = descriptor.getRule().getParameters().get("delta").asPtr<daq::INumber>();
    const auto domain =
        daq::DataPacket(descriptor, count,
                        daq::Integer(static_cast<daq::Int>(m_nextIndex) * delta.getIntValue())
                            .asPtr<daq::INumber>());
    m_time.sendPacket(domain);
    sendValues(domain, count);
}

void Feed::sendTicks(const std::vector<int64_t>& ticks)
{
    const auto domain = daq::DataPacket(m_time.getDescriptor(), ticks.size());
    std::memcpy(domain.getRawData(), ticks.data(), ticks.size() * sizeof(int64_t));
    m_time.sendPacket(domain);
    sendValues(domain, ticks.size());
}

} // namespace mossbrine::testing
