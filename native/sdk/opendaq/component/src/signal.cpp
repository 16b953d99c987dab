#include <opendaq/component_impl.h>
#include <opendaq/signal.h>

namespace daq {

namespace {

// A local signal: its owner configures it through ISignalConfig.
class SignalImpl final : public ComponentImpl<ISignalConfig, ISignalPrivate>
{
public:
    using ComponentImpl<ISignalConfig, ISignalPrivate>::ComponentImpl;

protected:
    // A signal reads as a signal, whichever view of it configures it.
    std::string toStdString() override { return "daq::ISignal"; }

public:
    ErrCode getDescriptor(IDataDescriptor** descriptor) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(descriptor, m_descriptor.addRefAndReturn());
    }
    ErrCode setDescriptor(IDataDescriptor* descriptor) override
    {
        DAQ_COMPONENT_ALIVE();
        const auto value = borrowAs<DataDescriptorPtr>(descriptor);
        {
            std::lock_guard lock(m_mutex);
            m_descriptor = value;
        }
        return daqTry([&] {
            raise(CoreEventIdDataDescriptorChanged, coreEventParams({{"DataDescriptor", value}}));
            send(DataDescriptorChangedEventPacket(value, nullptr));
        });
    }
    ErrCode getDomainSignal(ISignal** signal) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(signal, m_domainSignal.addRefAndReturn());
    }
    ErrCode setDomainSignal(ISignal* signal) override
    {
        DAQ_COMPONENT_ALIVE();
        if (signal == static_cast<ISignal*>(this))
            return makeErrorInfo(OPENDAQ_ERR_INVALIDPARAMETER,
                                 "A signal cannot be its own domain signal.");
        const auto value = borrowAs<SignalPtr>(signal);
        {
            std::lock_guard lock(m_mutex);
            if (m_domainSignal == value)
                return OPENDAQ_IGNORED;
            m_domainSignal = value;
        }
        return attributeChanged("DomainSignal", value);
    }
    ErrCode getRelatedSignals(IList** signals) override
    {
        return daqTry([&] { *signals = copyOf(m_related).detach(); });
    }
    ErrCode setRelatedSignals(IList* signals) override
    {
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            std::vector<SignalPtr> related;
            if (signals != nullptr)
                for (const auto& item : ListPtr<IBaseObject>(ObjectPtr<IList>::borrow(signals)))
                    related.push_back(item.asPtr<ISignal>());
            {
                std::lock_guard lock(m_mutex);
                m_related = std::move(related);
            }
            checkErrorInfo(attributeChanged("RelatedSignals", copyOf(m_related)));
        });
    }
    ErrCode getPublic(Bool* isPublic) override { return writeOut(isPublic, m_public.load()); }
    ErrCode setPublic(Bool isPublic) override
    {
        return setSignalFlag("Public", m_public, isPublic != False);
    }
    ErrCode getStreamed(Bool* streamed) override { return writeOut(streamed, m_streamed.load()); }
    ErrCode setStreamed(Bool streamed) override
    {
        return setSignalFlag("Streamed", m_streamed, streamed != False);
    }
    // Computed on demand from the last data packet, so sending stays a queue push.
    ErrCode getLastValue(IBaseObject** value) override
    {
        OPENDAQ_PARAM_NOT_NULL(value);
        return daqTry([&] {
            DataPacketPtr last;
            {
                std::lock_guard lock(m_mutex);
                last = m_lastDataPacket;
            }
            *value = last.assigned() ? last.getLastValue(typeManager()).detach() : nullptr;
        });
    }
    ErrCode getConnections(IList** ports) override
    {
        return daqTry([&] {
            auto list = List<IBaseObject>();
            std::lock_guard lock(m_mutex);
            for (const auto& connection : m_connections)
                list.pushBack(BaseObjectPtr(static_cast<IBaseObject*>(connection.port)));
            *ports = list.detach();
        });
    }
    ErrCode sendPacket(IPacket* packet) override
    {
        OPENDAQ_PARAM_NOT_NULL(packet);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto value = borrowAs<PacketPtr>(packet);
            if (value.getType() == PacketType::Data) {
                auto data = value.asPtr<IDataPacket>();
                if (data.getSampleCount() > 0) {
                    std::lock_guard lock(m_mutex);
                    m_lastDataPacket = std::move(data);
                }
            }
            send(value);
        });
    }

    // The ports are held weakly: a port tells the signal when it lets go. Their queues are
    // held strongly, so a send never races a port's destruction.
    ErrCode addConnection(IInputPort* port, IConnection* connection) override
    {
        OPENDAQ_PARAM_NOT_NULL(port);
        OPENDAQ_PARAM_NOT_NULL(connection);
        return daqTry([&] {
            const auto queue = borrowAs<ConnectionPtr>(connection);
            DataDescriptorPtr descriptor;
            SignalPtr domainSignal;
            {
                std::lock_guard lock(m_mutex);
                m_connections.push_back({port, queue});
                descriptor = m_descriptor;
                domainSignal = m_domainSignal;
            }
            const auto domainDescriptor =
                domainSignal.assigned() ? domainSignal.getDescriptor() : DataDescriptorPtr();
            queue.enqueue(DataDescriptorChangedEventPacket(descriptor, domainDescriptor));
        });
    }
    ErrCode removeConnection(IInputPort* port) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_connections, [port](const auto& item) { return item.port == port; });
        return OPENDAQ_SUCCESS;
    }

protected:
    void internalDispose() override
    {
        ComponentImpl::internalDispose();
        std::lock_guard lock(m_mutex);
        m_domainSignal = nullptr;
        m_related.clear();
        m_descriptor = nullptr;
        m_lastDataPacket = nullptr;
    }

private:
    struct PortConnection
    {
        IInputPort* port;
        ConnectionPtr queue;
    };

    void send(const PacketPtr& packet)
    {
        std::vector<ConnectionPtr> queues;
        {
            std::lock_guard lock(m_mutex);
            queues.clear();
            for (const auto& connection : m_connections)
                queues.push_back(connection.queue);
        }
        for (const auto& queue : queues)
            queue.enqueue(packet);
    }
    TypeManagerPtr typeManager()
    {
        return m_context.assigned() ? m_context.getTypeManager() : TypeManagerPtr();
    }

    template <class V>
    ListPtr<IBaseObject> copyOf(const std::vector<V>& items)
    {
        auto list = List<IBaseObject>();
        std::lock_guard lock(m_mutex);
        for (const auto& item : items)
            list.pushBack(BaseObjectPtr(static_cast<IBaseObject*>(item.getObject())));
        return list;
    }
    ErrCode attributeChanged(const char* name, const BaseObjectPtr& value)
    {
        return daqTry([&] {
            raise(CoreEventIdAttributeChanged,
                  coreEventParams({{"AttributeName", String(name)}, {name, value}}));
        });
    }
    ErrCode setSignalFlag(const char* name, std::atomic<bool>& flag, bool value)
    {
        DAQ_COMPONENT_ALIVE();
        if (isAttributeLocked(name) || flag.exchange(value) == value)
            return OPENDAQ_IGNORED;
        return attributeChanged(name, Boolean(value));
    }

    DataDescriptorPtr m_descriptor;
    SignalPtr m_domainSignal;
    std::vector<SignalPtr> m_related;
    std::vector<PortConnection> m_connections;
    DataPacketPtr m_lastDataPacket;
    std::atomic<bool> m_public{true};
    std::atomic<bool> m_streamed{true};
};

class InputPortImpl final : public ComponentImpl<IInputPort>
{
public:
    InputPortImpl(const ContextPtr& context, IComponent* parent, const StringPtr& localId,
                  FunctionPtr accepts, ProcedurePtr onPacket = nullptr)
        : ComponentImpl(context, parent, localId), m_accepts(std::move(accepts)),
          m_onPacket(std::move(onPacket))
    {}

    ErrCode connect(ISignal* signal) override
    {
        OPENDAQ_PARAM_NOT_NULL(signal);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto value = borrowAs<SignalPtr>(signal);
            if (!accepts(value))
                throw InvalidParameterException("The input port does not accept the signal.");
            const auto connection = m_onPacket.assigned() ? Connection(m_onPacket) : Connection();
            SignalPtr previous;
            {
                std::lock_guard lock(m_mutex);
                previous = std::exchange(m_signal, value);
                m_connection = connection;
            }
            if (previous.assigned())
                previous.as<ISignalPrivate>()->removeConnection(this);
            checkErrorInfo(value.as<ISignalPrivate>()->addConnection(this, connection));
            raise(CoreEventIdSignalConnected, coreEventParams({{"Signal", value}}));
        });
    }
    ErrCode disconnect() override
    {
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            if (!release())
                return;
            raise(CoreEventIdSignalDisconnected, coreEventParams({}));
        });
    }
    ErrCode getSignal(ISignal** signal) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(signal, m_signal.addRefAndReturn());
    }
    ErrCode acceptsSignal(ISignal* signal, Bool* result) override
    {
        OPENDAQ_PARAM_NOT_NULL(signal);
        OPENDAQ_PARAM_NOT_NULL(result);
        return daqTry([&] { *result = accepts(borrowAs<SignalPtr>(signal)) ? True : False; });
    }
    ErrCode getRequiresSignal(Bool* requiresSignal) override
    {
        return writeOut(requiresSignal, true);
    }
    ErrCode getConnection(IConnection** connection) override
    {
        std::lock_guard lock(m_mutex);
        return writeOut(connection, m_connection.addRefAndReturn());
    }

protected:
    void onRemoved() override { release(); }
    void internalDispose() override
    {
        release();
        ComponentImpl::internalDispose();
    }

private:
    bool accepts(const SignalPtr& signal)
    {
        return !m_accepts.assigned() || m_accepts(signal).toBool();
    }
    bool release()
    {
        SignalPtr previous;
        {
            std::lock_guard lock(m_mutex);
            previous = std::exchange(m_signal, nullptr);
            m_connection = nullptr;
        }
        if (!previous.assigned())
            return false;
        previous.as<ISignalPrivate>()->removeConnection(this);
        return true;
    }

    FunctionPtr m_accepts;
    ProcedurePtr m_onPacket;
    SignalPtr m_signal;
    ConnectionPtr m_connection;
};

} // namespace

ErrCode createSignal(ISignal** obj, IContext* context, IComponent* parent, IString* localId)
{
    OPENDAQ_PARAM_NOT_NULL(localId);
    return createObjectChecked<ISignal, SignalImpl>(obj, borrowAs<ContextPtr>(context), parent,
                                                    borrowAs<StringPtr>(localId));
}

SignalPtr Signal(const ContextPtr& context, const ComponentPtr& parent, const StringPtr& localId)
{
    return SignalPtr::adopt(createObject<ISignal, SignalImpl>(context, parent, localId));
}

InputPortPtr InputPort(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId, const FunctionPtr& acceptsSignal)
{
    return InputPortPtr::adopt(
        createObject<IInputPort, InputPortImpl>(context, parent, localId, acceptsSignal));
}

InputPortPtr InputPort(const ContextPtr& context, const ComponentPtr& parent,
                       const StringPtr& localId, const FunctionPtr& acceptsSignal,
                       const ProcedurePtr& onPacketReceived)
{
    return InputPortPtr::adopt(createObject<IInputPort, InputPortImpl>(
        context, parent, localId, acceptsSignal, onPacketReceived));
}

} // namespace daq
