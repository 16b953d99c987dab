#pragma once

// One openDAQ reference held for the length of an operation and given back on every path.

#include "quorvanem/opendaq/runtime.h"

#include <string_view>
#include <utility>

namespace opendaq::detail {

class Reference
{
public:
    Reference(const OpenDaq& runtime, void* handle) : m_runtime(&runtime), m_handle(handle) {}
    Reference(Reference&& other) noexcept
        : m_runtime(other.m_runtime), m_handle(std::exchange(other.m_handle, nullptr))
    {}
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    Reference& operator=(Reference&&) = delete;
    ~Reference()
    {
        if (m_handle != nullptr)
            m_runtime->release(m_handle);
    }

    void* get() const { return m_handle; }
    template <typename C>
    C* as() const
    {
        return static_cast<C*>(m_handle);
    }
    // Hands the reference to the caller.
    void* take() { return std::exchange(m_handle, nullptr); }

private:
    const OpenDaq* m_runtime;
    void* m_handle;
};

// Calls call(&cell) with a zeroed cell of type C*, keeps what it wrote, then checks the code
// under where; the written reference is released if the check throws.
template <typename C, typename Call>
Reference obtain(const OpenDaq& runtime, std::string_view where, Call&& call)
{
    C* cell = nullptr;
    const auto code = call(&cell);
    Reference reference(runtime, cell);
    check(code, where);
    return reference;
}

// A new reference to object seen through the interface id; OpenDaqException under where when
// it has none.
inline Reference query(const OpenDaq& runtime, void* object, daqIntfID id, std::string_view where)
{
    auto& bindings = runtime.bindings();
    return obtain<daqBaseObject>(runtime, where, [&](void** cell) {
        return bindings.daqBaseObject_queryInterface(object, id, cell);
    });
}

} // namespace opendaq::detail
