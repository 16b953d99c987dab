#pragma once

// How a failed openDAQ call becomes an error, and the other error kinds of the binding layer.
// Callers tell them apart by type: OpenDaqException for openDAQ's failures, std::invalid_argument
// for bad arguments and missing symbols, StateError for a disposed wrapper, TypeError for a value
// of the wrong kind.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace opendaq {

inline constexpr std::uint32_t daqFailureBit = 0x80000000u;
inline constexpr std::uint32_t daqErrArgumentNull = 0x80000026u;
inline constexpr std::uint32_t daqErrNoInterface = 0x80004002u;

// The symbolic name of a result code; codes outside openDAQ's table print as "0x" and eight
// lowercase hexadecimal digits.
std::string daqErrorSymbol(std::uint32_t code);

class OpenDaqException : public std::runtime_error
{
public:
    // where: the failed step, normally the C function's name.
    OpenDaqException(std::uint32_t code, std::string where);

    std::uint32_t code() const noexcept { return m_code; }
    const std::string& where() const noexcept { return m_where; }
    const std::string& symbol() const noexcept { return m_symbol; }

private:
    std::uint32_t m_code;
    std::string m_where;
    std::string m_symbol;
};

class StateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class TypeError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

inline bool daqFailed(std::uint32_t code)
{
    return (code & daqFailureBit) != 0;
}

// Any code without bit 31 is a success and comes back unchanged.
inline std::uint32_t check(std::uint32_t code, std::string_view where)
{
    if (daqFailed(code))
        throw OpenDaqException(code, std::string(where));
    return code;
}

} // namespace opendaq
