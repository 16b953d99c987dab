/*
 * Binds one openDAQ runtime for the worker and keeps the lifetime rules of the object wrappers
 * built on it. Each wrapper holds its own OpenDaqPtr, so the bound functions are still there when
 * its handle has to be released. An owned wrapper gives back one reference, in dispose() or else
 * in the destructor, while a borrowed one leaves the count alone.
 */
#include "quorvanem/opendaq/runtime.h"

#include "quorvanem/opendaq/json_text.h"

#include <cstdint>
#include <cstdio>

namespace opendaq {

namespace {

// The worker's runtime; the worker is the only thread that reaches it.
OpenDaqPtr workerRuntime;

} // namespace

OpenDaq::OpenDaq(LibraryHandle library)
    : m_bindings(std::make_unique<OpenDaqBindings>(std::move(library)))
{
    // Resolved once here, so that release(), which is noexcept and runs in destructors, has no
    // lookup left that could fail.
    m_releaseRef =
        reinterpret_cast<int (*)(daqBaseObject*)>(m_bindings->daqBaseObject_releaseRef.address());
}

OpenDaqPtr OpenDaq::initialize(const char* libraryFile)
{
    // When create() throws, workerRuntime stays null and the next call tries again. Once it is
    // set, libraryFile is ignored.
    if (!workerRuntime)
        workerRuntime = create(openOpenDaqLibrary(libraryFile));
    return workerRuntime;
}

OpenDaqPtr OpenDaq::create(LibraryHandle library)
{
    return OpenDaqPtr(new OpenDaq(std::move(library)));
}

void OpenDaq::release(void* handle) const noexcept
{
    m_releaseRef(handle);
}

std::string toString(ComponentKind kind)
{
    switch (kind) {
    case ComponentKind::device:
        return "ComponentKind.device";
    case ComponentKind::channel:
        return "ComponentKind.channel";
    case ComponentKind::functionBlock:
        return "ComponentKind.functionBlock";
    case ComponentKind::signal:
        return "ComponentKind.signal";
    case ComponentKind::inputPort:
        return "ComponentKind.inputPort";
    case ComponentKind::folder:
        return "ComponentKind.folder";
    case ComponentKind::component:
        return "ComponentKind.component";
    case ComponentKind::other:
        break;
    }
    return "ComponentKind.other";
}

DaqObject::DaqObject(void* handle, OpenDaqPtr runtime, bool owned)
    : m_handle(handle), m_runtime(std::move(runtime)), m_owned(owned)
{
    if (m_handle == nullptr)
        throw OpenDaqException(daqErrArgumentNull, std::string(typeName) + "()");
}

DaqObject::~DaqObject()
{
    if (m_owned && !m_disposed)
        m_runtime->release(m_handle);
}

void DaqObject::dispose()
{
    if (m_disposed)
        return;
    // Set before the release, so that a second dispose() or the destructor does not release the
    // handle again.
    m_disposed = true;
    if (m_owned)
        m_runtime->release(m_handle);
}

void DaqObject::checkAlive() const
{
    if (m_disposed)
        throw StateError(std::string("Use of ") + className() + " after dispose().");
}

int DaqObject::addRef() const
{
    checkAlive();
    return m_runtime->bindings().daqBaseObject_addRef(m_handle);
}

std::string DaqObject::toString() const
{
    // "0x", two hex digits per byte and the terminator: 2 + 16 + 1 = 19 characters with 8-byte
    // pointers.
    char address[2 + 2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(address, sizeof address, "0x%jx",
                  static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(m_handle)));
    std::string text = std::string(className()) + "(" + address;
    if (!m_owned)
        text += ", borrowed";
    if (m_disposed)
        text += ", disposed";
    return text + ")";
}

std::optional<QString> DaqObject::toJsonString() const
{
    checkAlive();
    return daqObjectToJsonString(m_handle, m_runtime);
}

} // namespace opendaq
