#include <atomic>
#include <block_support/processing_block.h>

namespace daq::blocks {

ProcessingBlock::ProcessingBlock(const FunctionBlockTypePtr& type, const ContextPtr& context,
                                 IComponent* parent, const StringPtr& localId)
    : FunctionBlockImpl<IFunctionBlock>(type, context, parent, localId)
{
    m_gate->block = this;
    IComponentStatusContainer* container = nullptr;
    checkErrorInfo(getStatusContainer(&container));
    ComponentStatusContainerPtr::adopt(container).addStatus(
        ComponentStatusName, componentStatusValue(context, ComponentStatus::Ok));
}

// A block whose construction failed is never disposed.
ProcessingBlock::~ProcessingBlock()
{
    closeGate();
}

ComponentStatus ProcessingBlock::componentStatus()
{
    std::lock_guard lock(m_sync);
    return m_status;
}

std::string ProcessingBlock::componentStatusMessage()
{
    std::lock_guard lock(m_sync);
    return m_statusMessage;
}

InputPortPtr ProcessingBlock::addInput(const std::string& localId, SignalAcceptor accepts)
{
    // The callbacks live in the port, which the block owns: they hold the block and the port
    // only as plain pointers, and reach the block through its gate.
    auto slot = std::make_shared<std::atomic<IInputPort*>>(nullptr);
    const auto acceptor = Function([accepts = std::move(accepts)](const BaseObjectPtr& signal) {
        return Boolean(signal.assigned() && accepts(SignalPtr(signal.asPtr<ISignal>())));
    });
    const auto onPacket = Procedure([gate = m_gate, slot] {
        throughGate(gate, [&](ProcessingBlock& block) { block.drain(slot->load()); });
    });
    const auto port =
        InputPort(m_context, ComponentPtr(m_inputPorts), String(localId), acceptor, onPacket);
    slot->store(static_cast<IInputPort*>(port));
    port.getOnComponentCoreEvent() +=
        EventHandler([gate = m_gate, raw = static_cast<IInputPort*>(port)](
                         const BaseObjectPtr&, const EventArgsPtr& args) {
            const auto eventId = args.getEventId();
            throughGate(gate, [&](ProcessingBlock& block) { block.handlePortEvent(raw, eventId); });
        });
    {
        std::lock_guard lock(m_sync);
        m_ports[static_cast<IInputPort*>(port)] = {};
        m_inputOrder.push_back(port);
    }
    addInputPort(port);
    return port;
}

void ProcessingBlock::removeInput(const InputPortPtr& port)
{
    {
        std::lock_guard lock(m_sync);
        m_ports.erase(static_cast<IInputPort*>(port));
        std::erase(m_inputOrder, port);
    }
    m_inputPorts.removeItem(port);
}

std::vector<InputPortPtr> ProcessingBlock::inputs()
{
    std::lock_guard lock(m_sync);
    return m_inputOrder;
}

SignalPtr ProcessingBlock::addOutput(const std::string& localId,
                                     const DataDescriptorPtr& descriptor, const SignalPtr& domain)
{
    const auto signal = Signal(m_context, ComponentPtr(m_signals), String(localId));
    if (descriptor.assigned())
        signal.setDescriptor(descriptor);
    if (domain.assigned())
        signal.setDomainSignal(domain);
    addSignal(signal);
    return signal;
}

SignalPtr ProcessingBlock::addDomainOutput(const std::string& localId,
                                           const std::vector<SignalPtr>& values)
{
    const auto domain = addOutput(localId, nullptr);
    domain.setPublic(false);
    for (const auto& value : values)
        value.setDomainSignal(domain);
    return domain;
}

void ProcessingBlock::warnNoInput()
{
    setComponentStatus(ComponentStatus::Warning, "No input signal connected");
}

bool ProcessingBlock::acceptInput(bool fits, const std::string& requirement)
{
    if (fits)
        setComponentStatus(ComponentStatus::Ok);
    else
        setComponentStatus(ComponentStatus::Error, requirement);
    return fits;
}

void ProcessingBlock::addWatchedProperty(const PropertyPtr& property)
{
    checkErrorInfo(addProperty(property));
    IEvent* event = nullptr;
    checkErrorInfo(getOnPropertyValueWrite(property.getName(), &event));
    EventPtr::adopt(event) +=
        EventHandler([gate = m_gate](const BaseObjectPtr&, const EventArgsPtr&) {
            throughGate(gate, [](ProcessingBlock& block) {
                std::lock_guard lock(block.m_sync);
                block.onPropertiesChanged();
            });
        });
}

BaseObjectPtr ProcessingBlock::propertyValue(const std::string& name)
{
    IBaseObject* value = nullptr;
    checkErrorInfo(getPropertyValue(String(name), &value));
    return BaseObjectPtr::adopt(value);
}

void ProcessingBlock::setComponentStatus(ComponentStatus status, const std::string& message)
{
    {
        std::lock_guard lock(m_sync);
        if (status == m_status && message == m_statusMessage)
            return;
        m_status = status;
        m_statusMessage = message;
    }
    IComponentStatusContainer* container = nullptr;
    checkErrorInfo(getStatusContainer(&container));
    ComponentStatusContainerPtr::adopt(container).setStatus(
        ComponentStatusName, componentStatusValue(m_context, status), String(message));
}

DataDescriptorPtr ProcessingBlock::valueDescriptor(const InputPortPtr& port)
{
    std::lock_guard lock(m_sync);
    const auto it = m_ports.find(static_cast<IInputPort*>(port));
    return it == m_ports.end() ? DataDescriptorPtr() : it->second.value;
}

DataDescriptorPtr ProcessingBlock::domainDescriptor(const InputPortPtr& port)
{
    std::lock_guard lock(m_sync);
    const auto it = m_ports.find(static_cast<IInputPort*>(port));
    return it == m_ports.end() ? DataDescriptorPtr() : it->second.domain;
}

void ProcessingBlock::onDescriptorChanged(const InputPortPtr&) {}
void ProcessingBlock::onData(const InputPortPtr&, const DataPacketPtr&) {}
void ProcessingBlock::onConnected(const InputPortPtr&) {}
void ProcessingBlock::onDisconnected(const InputPortPtr&) {}
void ProcessingBlock::onPropertiesChanged() {}

void ProcessingBlock::onRemoved()
{
    std::lock_guard lock(m_sync);
    m_stopped = true;
}

void ProcessingBlock::closeGate()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->block = nullptr;
}

void ProcessingBlock::internalDispose()
{
    // Waits for a delivery in progress; none begins after this.
    closeGate();
    {
        std::lock_guard lock(m_sync);
        m_stopped = true;
        m_ports.clear();
        m_inputOrder.clear();
    }
    FunctionBlockImpl<IFunctionBlock>::internalDispose();
}

InputPortPtr ProcessingBlock::portPtr(IInputPort* port)
{
    return InputPortPtr(port);
}

void ProcessingBlock::drain(IInputPort* raw)
{
    std::lock_guard lock(m_sync);
    if (m_stopped || raw == nullptr || m_ports.find(raw) == m_ports.end())
        return;
    const auto port = portPtr(raw);
    const auto connection = port.getConnection();
    if (!connection.assigned())
        return;
    for (auto packet = connection.dequeue(); packet.assigned(); packet = connection.dequeue()) {
        try {
            if (packet.getType() == PacketType::Event) {
                const EventPacketPtr event = packet.asPtr<IEventPacket>();
                if (event.getEventId().toStdString() != "DATA_DESCRIPTOR_CHANGED")
                    continue;
                const auto params = event.getParameters();
                auto& state = m_ports[raw];
                if (const auto value = params.get("DataDescriptor"); value.assigned())
                    state.value = value.asPtr<IDataDescriptor>();
                if (const auto domain = params.get("DomainDataDescriptor"); domain.assigned())
                    state.domain = domain.asPtr<IDataDescriptor>();
                onDescriptorChanged(port);
            } else if (packet.getType() == PacketType::Data) {
                onData(port, packet.asPtr<IDataPacket>());
            }
        } catch (const std::exception& error) {
            fail(error.what());
        }
    }
}

void ProcessingBlock::handlePortEvent(IInputPort* raw, Int eventId)
{
    if (eventId != CoreEventIdSignalConnected && eventId != CoreEventIdSignalDisconnected)
        return;
    std::lock_guard lock(m_sync);
    if (m_stopped || m_ports.find(raw) == m_ports.end())
        return;
    const auto port = portPtr(raw);
    try {
        if (eventId == CoreEventIdSignalConnected) {
            onConnected(port);
        } else {
            m_ports[raw] = {};
            onDisconnected(port);
        }
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

void ProcessingBlock::fail(const std::string& message)
{
    try {
        setComponentStatus(ComponentStatus::Error, message);
    } catch (...) {
        // The status container is gone with the block; nothing is left to tell.
    }
}

std::string configVariant(const PropertyObjectPtr& config, const std::string& fallback)
{
    if (!config.assigned() || !config.hasProperty("Variant"))
        return fallback;
    const auto value = config.getPropertyValue("Variant");
    return value.assigned() ? value.toString() : fallback;
}

} // namespace daq::blocks
