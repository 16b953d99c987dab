#pragma once

#include <atomic>
#include <coretypes/baseobject.h>
#include <coretypes/error_info.h>
#include <functional>
#include <type_traits>
#include <utility>

namespace daq {

// Objects alive in the process; tests use it to prove that every reference was given back.
SizeT getTrackedObjectCount();

ErrCode createString(IString** obj, ConstCharPtr str);

// Writes value into an out parameter, the common tail of a getter.
template <class T, class V>
ErrCode writeOut(T* target, V&& value)
{
    if (target == nullptr)
        return makeErrorInfo(OPENDAQ_ERR_ARGUMENT_NULL, "The out parameter must not be null.");
    *target = static_cast<T>(std::forward<V>(value));
    return OPENDAQ_SUCCESS;
}

namespace detail {

void objectCreated();
void objectDestroyed();

// Walks an interface's base chain up to IBaseObject, answering the pointer seen as the first
// interface whose id matches.
template <class Intf>
void* castAlongChain(Intf* object, const IntfID& id)
{
    if (Intf::Id == id)
        return static_cast<void*>(object);
    if constexpr (std::is_same_v<typename Intf::Base, void>)
        return nullptr;
    else
        return castAlongChain<typename Intf::Base>(object, id);
}

template <class First, class...>
struct FirstOf
{
    using Type = First;
};

} // namespace detail

/*
 * The implementation of IBaseObject for an object that implements Intfs (the first one is its
 * main interface and gives its identity). Reference counts are atomic; the last releaseRef
 * destroys the object. Derived classes override what their interfaces add.
 */
template <class... Intfs>
class ImplementationOf : public Intfs...
{
public:
    using MainInterface = typename detail::FirstOf<Intfs...>::Type;

    ImplementationOf() { detail::objectCreated(); }
    ImplementationOf(const ImplementationOf&) = delete;
    ImplementationOf& operator=(const ImplementationOf&) = delete;
    virtual ~ImplementationOf() { detail::objectDestroyed(); }

    ErrCode queryInterface(const IntfID& id, void** intf) override
    {
        OPENDAQ_PARAM_NOT_NULL(intf);
        void* found = findInterface(id);
        if (found == nullptr) {
            *intf = nullptr;
            return makeErrorInfo(OPENDAQ_ERR_NOINTERFACE,
                                 defaultErrorMessage(OPENDAQ_ERR_NOINTERFACE));
        }
        addRef();
        *intf = found;
        return OPENDAQ_SUCCESS;
    }

    ErrCode borrowInterface(const IntfID& id, void** intf) const override
    {
        OPENDAQ_PARAM_NOT_NULL(intf);
        void* found = const_cast<ImplementationOf*>(this)->findInterface(id);
        *intf = found;
        if (found == nullptr)
            return makeErrorInfo(OPENDAQ_ERR_NOINTERFACE,
                                 defaultErrorMessage(OPENDAQ_ERR_NOINTERFACE));
        return OPENDAQ_SUCCESS;
    }

    int addRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    int releaseRef() override
    {
        const int remaining = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) {
            disposeOnce();
            // The one place an object ends: its count reached zero.
            delete this;
        }
        return remaining;
    }

    ErrCode dispose() override
    {
        disposeOnce();
        return OPENDAQ_SUCCESS;
    }

    ErrCode getHashCode(SizeT* hashCode) override
    {
        OPENDAQ_PARAM_NOT_NULL(hashCode);
        *hashCode = std::hash<const void*>{}(identity());
        return OPENDAQ_SUCCESS;
    }

    // Identity by default; value objects compare their values.
    ErrCode equals(IBaseObject* other, Bool* equal) const override
    {
        OPENDAQ_PARAM_NOT_NULL(equal);
        *equal = False;
        if (other == nullptr)
            return OPENDAQ_SUCCESS;
        void* otherIdentity = nullptr;
        other->borrowInterface(IBaseObject::Id, &otherIdentity);
        *equal = otherIdentity == identity() ? True : False;
        return OPENDAQ_SUCCESS;
    }

    ErrCode toString(IString** str) override
    {
        OPENDAQ_PARAM_NOT_NULL(str);
        return daqTry([&] { return createString(str, toStdString().c_str()); });
    }

    // The object as IBaseObject, the pointer that stands for it everywhere.
    IBaseObject* identity() const
    {
        return static_cast<IBaseObject*>(
            static_cast<MainInterface*>(const_cast<ImplementationOf*>(this)));
    }

    int getReferenceCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // See m_refCount; only createObject calls it.
    void dropConstructionReference() { m_refCount.fetch_sub(1, std::memory_order_acq_rel); }

protected:
    // The text form; the main interface's name unless a value has a better one.
    virtual std::string toStdString()
    {
        return std::string("daq::") + MainInterface::InterfaceName;
    }
    // Called once, before destruction or on dispose: drop references to other objects here.
    virtual void internalDispose() {}

private:
    void* findInterface(const IntfID& id)
    {
        if (id == IBaseObject::Id)
            return identity();
        void* found = nullptr;
        ((found = found ? found : detail::castAlongChain<Intfs>(static_cast<Intfs*>(this), id)),
         ...);
        return found;
    }

    void disposeOnce()
    {
        if (!m_disposed.exchange(true, std::memory_order_acq_rel))
            internalDispose();
    }

    // Starts with a reference held by the construction, so that an object that hands itself
    // out while it is being built (a component raising an event) is not destroyed when that
    // reference is given back; createObject drops it once it holds its own.
    std::atomic<int> m_refCount{1};
    std::atomic<bool> m_disposed{false};
};

// Creates an Impl and hands out its first reference as Intf.
template <class Intf, class Impl, class... Args>
Intf* createObject(Args&&... args)
{
    auto* object = new Impl(std::forward<Args>(args)...);
    Intf* intf = static_cast<Intf*>(object);
    intf->addRef();
    object->dropConstructionReference();
    return intf;
}

// Raw-factory form: the new object into obj, or the constructor's failure as a code.
template <class Intf, class Impl, class... Args>
ErrCode createObjectChecked(Intf** obj, Args&&... args)
{
    OPENDAQ_PARAM_NOT_NULL(obj);
    return daqTry([&] { *obj = createObject<Intf, Impl>(std::forward<Args>(args)...); });
}

} // namespace daq
