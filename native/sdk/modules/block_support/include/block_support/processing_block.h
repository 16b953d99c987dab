#pragma once

#include <block_support/component_status.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <opendaq/function_block_impl.h>
#include <string>
#include <vector>

namespace daq::blocks {

/*
 * The base of blocks that work on their input packets as they arrive. Each input port calls
 * back on the sending thread; the block drains the port's queue under its own (recursive) lock
 * and hands descriptor changes and data packets to the overridables. Connections, property
 * writes and packets are serialised by the same lock, so a block's state needs no other guard.
 * A block reports "ComponentStatus" (Ok, Warning, Error); a processing failure turns it to
 * Error with the failure's message.
 */
class ProcessingBlock : public FunctionBlockImpl<IFunctionBlock>
{
public:
    using SignalAcceptor = std::function<bool(const SignalPtr&)>;

    ProcessingBlock(const FunctionBlockTypePtr& type, const ContextPtr& context, IComponent* parent,
                    const StringPtr& localId);
    ~ProcessingBlock() override;

    ComponentStatus componentStatus();
    std::string componentStatusMessage();

protected:
    // An input port whose packets and connection changes reach the overridables below.
    InputPortPtr addInput(const std::string& localId, SignalAcceptor accepts);
    void removeInput(const InputPortPtr& port);
    std::vector<InputPortPtr> inputs();
    // An output signal in the "Sig" folder; public unless it is a domain signal.
    SignalPtr addOutput(const std::string& localId, const DataDescriptorPtr& descriptor,
                        const SignalPtr& domain = nullptr);
    // A hidden domain signal for the value outputs.
    SignalPtr addDomainOutput(const std::string& localId, const std::vector<SignalPtr>& values);
    // Adds the property; each write calls onPropertiesChanged under the lock (throw there to
    // refuse the value).
    void addWatchedProperty(const PropertyPtr& property);
    BaseObjectPtr propertyValue(const std::string& name);
    // Sets "ComponentStatus" when it differs from the current value or message.
    void setComponentStatus(ComponentStatus status, const std::string& message = "");

    // Warning "No input signal connected".
    void warnNoInput();
    // Ok when the input fits, else Error with the requirement as message; returns fits.
    bool acceptInput(bool fits, const std::string& requirement);

    // The current descriptors of a port's signal (null while unknown).
    DataDescriptorPtr valueDescriptor(const InputPortPtr& port);
    DataDescriptorPtr domainDescriptor(const InputPortPtr& port);

    // Called under the lock.
    virtual void onDescriptorChanged(const InputPortPtr& port);
    virtual void onData(const InputPortPtr& port, const DataPacketPtr& packet);
    virtual void onConnected(const InputPortPtr& port);
    virtual void onDisconnected(const InputPortPtr& port);
    virtual void onPropertiesChanged();

    void onRemoved() override;
    void internalDispose() override;

    std::recursive_mutex m_sync;

private:
    struct PortState
    {
        DataDescriptorPtr value;
        DataDescriptorPtr domain;
    };

    // The way in for callbacks that other threads make (packets, connections, property writes):
    // they reach the block only while it is open, and disposal closes it after waiting for a
    // callback in progress, so the block outlives every delivery that has begun.
    struct Gate
    {
        std::recursive_mutex mutex;
        ProcessingBlock* block = nullptr;
    };
    template <class Call>
    static void throughGate(const std::shared_ptr<Gate>& gate, Call&& call)
    {
        std::lock_guard lock(gate->mutex);
        if (gate->block != nullptr)
            call(*gate->block);
    }
    void closeGate();

    void drain(IInputPort* port);
    void handlePortEvent(IInputPort* port, Int eventId);
    InputPortPtr portPtr(IInputPort* port);
    void fail(const std::string& message);

    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::map<IInputPort*, PortState> m_ports;
    std::vector<InputPortPtr> m_inputOrder;
    ComponentStatus m_status = ComponentStatus::Ok;
    std::string m_statusMessage;
    bool m_stopped = false;
};

// A block of class Block created from the arguments, as a function block pointer.
template <class Block, class... Args>
FunctionBlockPtr createBlock(Args&&... args)
{
    return FunctionBlockPtr::adopt(
        createObject<IFunctionBlock, Block>(std::forward<Args>(args)...));
}

// The text of a "Variant" string in a creation config, or the fallback.
std::string configVariant(const PropertyObjectPtr& config, const std::string& fallback);

} // namespace daq::blocks
