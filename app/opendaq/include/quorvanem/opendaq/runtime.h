#pragma once

// The runtime of the binding layer and the base of every wrapper. openDAQ objects are reference
// counted: an owned wrapper holds one reference and gives it back exactly once, at dispose() or
// when it is destroyed; a borrowed wrapper holds none and never releases.
//
// Wrappers are not copyable and live in std::shared_ptr: every holder of a copied pointer sees
// the same wrapper, so dispose() acts for all of them. Worker thread only: nothing here locks.

#include "quorvanem/opendaq/bindings.h"
#include "quorvanem/opendaq/errors.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace opendaq {

class OpenDaq
{
public:
    // The worker's runtime, made at the first successful call over libraryFile (later calls
    // answer the same runtime, whatever they name). A library that cannot be opened, or that
    // lacks daqBaseObject_releaseRef, fails with the lookup's std::invalid_argument and keeps
    // nothing, so the next call tries again.
    static std::shared_ptr<OpenDaq> initialize(const char* libraryFile = defaultOpenDaqLibraryFile);
    // A runtime of its own over library, resolving only daqBaseObject_releaseRef.
    static std::shared_ptr<OpenDaq> create(LibraryHandle library);

    OpenDaq(const OpenDaq&) = delete;
    OpenDaq& operator=(const OpenDaq&) = delete;

    // The slots fill on first use, so the table is used through const runtimes too.
    OpenDaqBindings& bindings() const { return *m_bindings; }
    // Gives one reference back; never fails (the symbol was resolved at creation).
    void release(void* handle) const noexcept;

private:
    explicit OpenDaq(LibraryHandle library);

    std::unique_ptr<OpenDaqBindings> m_bindings;
    int (*m_releaseRef)(daqBaseObject*) = nullptr;
};

using OpenDaqPtr = std::shared_ptr<OpenDaq>;

enum class ComponentKind
{
    device,
    channel,
    functionBlock,
    signal,
    inputPort,
    folder,
    component,
    other
};

// "ComponentKind.device" and so on.
std::string toString(ComponentKind kind);

// Declares a wrapper class's name, which the texts of its errors and its text form use.
#define QUORVANEM_DAQ_CLASS_NAME(Name)                                                             \
    static constexpr const char* typeName = #Name;                                                 \
    const char* className() const override                                                         \
    {                                                                                              \
        return typeName;                                                                           \
    }

class DaqObject
{
public:
    static constexpr const char* typeName = "DaqObject";

    // Use fromHandle<T>, which refuses a null handle with the class's own name.
    DaqObject(void* handle, OpenDaqPtr runtime, bool owned);
    virtual ~DaqObject();
    DaqObject(const DaqObject&) = delete;
    DaqObject& operator=(const DaqObject&) = delete;

    virtual const char* className() const { return typeName; }

    void* handle() const { return m_handle; }
    const OpenDaqPtr& runtime() const { return m_runtime; }
    bool owned() const { return m_owned; }
    bool disposed() const { return m_disposed; }

    // Releases the reference of an owned wrapper once; a second call does nothing.
    void dispose();
    // StateError "Use of <class> after dispose()." once disposed.
    void checkAlive() const;
    // The handle as the C type C; no check of its own.
    template <typename C>
    C* as() const
    {
        return static_cast<C*>(m_handle);
    }
    // One more reference for a caller that hands it to openDAQ or releases it; the new count.
    int addRef() const;
    // "Device(0x1a2b)", with ", borrowed" and ", disposed" as they apply; works after dispose().
    std::string toString() const;

    // The same object as a new owned T; OpenDaqException (DAQ_ERR_NOINTERFACE in
    // queryInterface<T>) when it lacks T's interface, std::invalid_argument for a class without
    // an interface id.
    template <typename T>
    std::shared_ptr<T> cast() const
    {
        return std::static_pointer_cast<T>(castTo(typeid(T), T::typeName));
    }
    // As cast, but null when the object lacks T's interface.
    template <typename T>
    std::shared_ptr<T> tryCast() const
    {
        return std::static_pointer_cast<T>(tryCastTo(typeid(T), T::typeName));
    }
    // Whether the object has the interface; any failure of the probe is a no.
    bool canId(const daqIntfID& id) const;
    // What sort of component the object is, by the first interface it has of device, channel,
    // function block, signal, input port, folder and component.
    ComponentKind kind() const;

    // openDAQ's compact JSON text of the object, or null when it has none.
    std::optional<QString> toJsonString() const;

protected:
    OpenDaqBindings& bindings() const { return m_runtime->bindings(); }

private:
    std::shared_ptr<DaqObject> castTo(std::type_index type, const char* name) const;
    std::shared_ptr<DaqObject> tryCastTo(std::type_index type, const char* name) const;

    void* m_handle;
    OpenDaqPtr m_runtime;
    bool m_owned;
    bool m_disposed = false;
};

using DaqObjectPtr = std::shared_ptr<DaqObject>;

// An object kept without a typed interface: values the conversions do not turn into plain
// values, events and handlers, a device's sync component.
class GenericDaqObject : public DaqObject
{
public:
    using DaqObject::DaqObject;
    QUORVANEM_DAQ_CLASS_NAME(GenericDaqObject)
};

// A wrapper of class T over handle. A null handle fails with OpenDaqException
// (DAQ_ERR_ARGUMENT_NULL in "T()") and makes nothing.
template <typename T>
std::shared_ptr<T> fromHandle(void* handle, OpenDaqPtr runtime, bool owned = true)
{
    if (handle == nullptr)
        throw OpenDaqException(daqErrArgumentNull, std::string(T::typeName) + "()");
    return std::make_shared<T>(handle, std::move(runtime), owned);
}

} // namespace opendaq
