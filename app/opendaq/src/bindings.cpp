/*
 * Resolves a C binding's symbol by name on first use and keeps the address; a failed lookup throws
 * and is tried again next time.
 */
#include "quorvanem/opendaq/bindings.h"

#include <stdexcept>
#include <string>

namespace opendaq::detail {

void* SymbolSlot::address()
{
    if (m_address == nullptr) {
        m_address = m_library.lookup(m_name);
        if (m_address == nullptr)
            throw std::invalid_argument(std::string("Failed to look up symbol '") + m_name +
                                        "' in the openDAQ C bindings library");
    }
    return m_address;
}

} // namespace opendaq::detail
