#pragma once

#include <opendaq/component.h>
#include <opendaq/connection.h>
#include <opendaq/data_descriptor_ptr.h>

namespace daq {

// A named stream of values. Packets sent on a signal go into the connection of every input
// port connected to it; a new connection starts with a DATA_DESCRIPTOR_CHANGED event.
struct ISignal : IComponent
{
    DAQ_INTERFACE(ISignal, IComponent)
    virtual ErrCode getDescriptor(IDataDescriptor** descriptor) = 0;
    // Raises DataDescriptorChanged {"DataDescriptor": descriptor} and sends the
    // DATA_DESCRIPTOR_CHANGED event packet to every connection.
    virtual ErrCode setDescriptor(IDataDescriptor* descriptor) = 0;
    virtual ErrCode getDomainSignal(ISignal** signal) = 0;
    virtual ErrCode setDomainSignal(ISignal* signal) = 0;
    virtual ErrCode getRelatedSignals(IList** signals) = 0;
    virtual ErrCode setRelatedSignals(IList* signals) = 0;
    virtual ErrCode getPublic(Bool* isPublic) = 0;
    virtual ErrCode setPublic(Bool isPublic) = 0;
    virtual ErrCode getStreamed(Bool* streamed) = 0;
    virtual ErrCode setStreamed(Bool streamed) = 0;
    // The last sample of the last data packet sent; null while none was sent.
    virtual ErrCode getLastValue(IBaseObject** value) = 0;
    // The input ports connected to the signal.
    virtual ErrCode getConnections(IList** ports) = 0;
    // Enqueues the packet on every connection.
    virtual ErrCode sendPacket(IPacket* packet) = 0;
};

// What a signal's owner configures. The setters sit on ISignal already; a signal that answers
// this interface is local and takes them, one reached through a remote device would not.
struct ISignalConfig : ISignal
{
    DAQ_INTERFACE(ISignalConfig, ISignal)
};

struct IInputPort : IComponent
{
    DAQ_INTERFACE(IInputPort, IComponent)
    // Raises SignalConnected {"Signal": signal} from the port; a signal the port does not
    // accept is refused with OPENDAQ_ERR_SIGNAL_NOT_ACCEPTED semantics (InvalidParameter).
    virtual ErrCode connect(ISignal* signal) = 0;
    // Raises SignalDisconnected from the port; ignored when nothing is connected.
    virtual ErrCode disconnect() = 0;
    virtual ErrCode getSignal(ISignal** signal) = 0;
    virtual ErrCode acceptsSignal(ISignal* signal, Bool* accepts) = 0;
    virtual ErrCode getRequiresSignal(Bool* requiresSignal) = 0;
    // The packet queue of the current connection; null while nothing is connected.
    virtual ErrCode getConnection(IConnection** connection) = 0;
};

// What signals and ports tell each other about their connections.
struct ISignalPrivate : IBaseObject
{
    DAQ_INTERFACE(ISignalPrivate, IBaseObject)
    // connection is the port's packet queue; the signal enqueues into it.
    virtual ErrCode addConnection(IInputPort* port, IConnection* connection) = 0;
    virtual ErrCode removeConnection(IInputPort* port) = 0;
};

class SignalPtr;

template <class Intf>
class SignalPtrBase : public ComponentPtrBase<Intf>
{
public:
    using ComponentPtrBase<Intf>::ComponentPtrBase;
    DataDescriptorPtr getDescriptor() const
    {
        IDataDescriptor* descriptor = nullptr;
        checkErrorInfo(this->self()->getDescriptor(&descriptor));
        return DataDescriptorPtr::adopt(descriptor);
    }
    void setDescriptor(const DataDescriptorPtr& descriptor) const
    {
        checkErrorInfo(this->self()->setDescriptor(descriptor));
    }
    SignalPtr getDomainSignal() const;
    void setDomainSignal(ISignal* signal) const
    {
        checkErrorInfo(this->self()->setDomainSignal(signal));
    }
    ListPtr<IBaseObject> getRelatedSignals() const
    {
        IList* list = nullptr;
        checkErrorInfo(this->self()->getRelatedSignals(&list));
        return ListPtr<IBaseObject>::adopt(list);
    }
    void setRelatedSignals(const ListPtr<IBaseObject>& signals) const
    {
        checkErrorInfo(this->self()->setRelatedSignals(signals));
    }
    bool getPublic() const
    {
        Bool value = False;
        checkErrorInfo(this->self()->getPublic(&value));
        return value != False;
    }
    void setPublic(bool value) const { checkErrorInfo(this->self()->setPublic(value)); }
    bool getStreamed() const
    {
        Bool value = False;
        checkErrorInfo(this->self()->getStreamed(&value));
        return value != False;
    }
    void setStreamed(bool value) const { checkErrorInfo(this->self()->setStreamed(value)); }
    BaseObjectPtr getLastValue() const
    {
        IBaseObject* value = nullptr;
        checkErrorInfo(this->self()->getLastValue(&value));
        return BaseObjectPtr::adopt(value);
    }
    ListPtr<IBaseObject> getConnections() const
    {
        IList* list = nullptr;
        checkErrorInfo(this->self()->getConnections(&list));
        return ListPtr<IBaseObject>::adopt(list);
    }
    void sendPacket(const PacketPtr& packet) const
    {
        checkErrorInfo(this->self()->sendPacket(packet));
    }
};

class SignalPtr : public SignalPtrBase<ISignal>
{
public:
    using SignalPtrBase<ISignal>::SignalPtrBase;
};

template <>
struct InterfaceToSmartPtr<ISignal>
{
    using SmartPtr = SignalPtr;
};

class SignalConfigPtr : public SignalPtrBase<ISignalConfig>
{
public:
    using SignalPtrBase<ISignalConfig>::SignalPtrBase;
};

template <>
struct InterfaceToSmartPtr<ISignalConfig>
{
    using SmartPtr = SignalConfigPtr;
};

template <class Intf>
SignalPtr SignalPtrBase<Intf>::getDomainSignal() const
{
    ISignal* signal = nullptr;
    checkErrorInfo(this->self()->getDomainSignal(&signal));
    return SignalPtr::adopt(signal);
}

class InputPortPtr : public ComponentPtrBase<IInputPort>
{
public:
    using ComponentPtrBase<IInputPort>::ComponentPtrBase;
    void connect(ISignal* signal) const { checkErrorInfo(self()->connect(signal)); }
    void disconnect() const { checkErrorInfo(self()->disconnect()); }
    SignalPtr getSignal() const
    {
        ISignal* signal = nullptr;
        checkErrorInfo(self()->getSignal(&signal));
        return SignalPtr::adopt(signal);
    }
    bool acceptsSignal(ISignal* signal) const
    {
        Bool accepts = False;
        checkErrorInfo(self()->acceptsSignal(signal, &accepts));
        return accepts != False;
    }
    ConnectionPtr getConnection() const
    {
        IConnection* connection = nullptr;
        checkErrorInfo(self()->getConnection(&connection));
        return ConnectionPtr::adopt(connection);
    }
};

template <>
struct InterfaceToSmartPtr<IInputPort>
{
    using SmartPtr = InputPortPtr;
};

ErrCode createSignal(ISignal** obj, IContext* context, IComponent* parent, IString* localId);
SignalPtr Signal(const ContextPtr& context, const ComponentPtr& parent, const StringPtr& localId);
// A port that accepts the signals the function (ISignal → Bool) accepts; every signal when
// the function is null.
InputPortPtr InputPort(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId, const FunctionPtr& acceptsSignal = nullptr);
// As above; onPacketReceived (no arguments) is called on the sending thread after each packet
// was queued on the port's connection (the connection event included).
InputPortPtr InputPort(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId, const FunctionPtr& acceptsSignal,
                       const ProcedurePtr& onPacketReceived);

} // namespace daq
