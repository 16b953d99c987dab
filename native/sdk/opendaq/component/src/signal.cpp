#include <opendaq/component_impl.h>
#include <opendaq/signal.h>

namespace daq {

namespace {

class SignalImpl final : public ComponentImpl<ISignal, ISignalPrivate>
{
public:
    using ComponentImpl<ISignal, ISignalPrivate>::ComponentImpl;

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
    ErrCode getLastValue(IBaseObject** value) override { return writeOut(value, nullptr); }
    ErrCode getConnections(IList** ports) override
    {
        return daqTry([&] {
            auto list = List<IBaseObject>();
            std::lock_guard lock(m_mutex);
            for (auto* port : m_connections)
                list.pushBack(BaseObjectPtr(static_cast<IBaseObject*>(port)));
            *ports = list.detach();
        });
    }

    // The ports are held weakly: a port tells the signal when it lets go.
    ErrCode addConnection(IInputPort* port) override
    {
        OPENDAQ_PARAM_NOT_NULL(port);
        std::lock_guard lock(m_mutex);
        m_connections.push_back(port);
        return OPENDAQ_SUCCESS;
    }
    ErrCode removeConnection(IInputPort* port) override
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_connections, port);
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
    }

private:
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
        if (isLocked(name) || flag.exchange(value) == value)
            return OPENDAQ_IGNORED;
        return attributeChanged(name, Boolean(value));
    }

    DataDescriptorPtr m_descriptor;
    SignalPtr m_domainSignal;
    std::vector<SignalPtr> m_related;
    std::vector<IInputPort*> m_connections;
    std::atomic<bool> m_public{true};
    std::atomic<bool> m_streamed{true};
};

class InputPortImpl final : public ComponentImpl<IInputPort>
{
public:
    InputPortImpl(const ContextPtr& context, IComponent* parent, const StringPtr& localId,
                  FunctionPtr accepts)
        : ComponentImpl(context, parent, localId), m_accepts(std::move(accepts))
    {}

    ErrCode connect(ISignal* signal) override
    {
        OPENDAQ_PARAM_NOT_NULL(signal);
        DAQ_COMPONENT_ALIVE();
        return daqTry([&] {
            const auto value = borrowAs<SignalPtr>(signal);
            if (!accepts(value))
                throw InvalidParameterException("The input port does not accept the signal.");
            SignalPtr previous;
            {
                std::lock_guard lock(m_mutex);
                previous = std::exchange(m_signal, value);
            }
            if (previous.assigned())
                previous.as<ISignalPrivate>()->removeConnection(this);
            value.as<ISignalPrivate>()->addConnection(this);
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
        }
        if (!previous.assigned())
            return false;
        previous.as<ISignalPrivate>()->removeConnection(this);
        return true;
    }

    FunctionPtr m_accepts;
    SignalPtr m_signal;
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

} // namespace daq
