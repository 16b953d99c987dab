/*
 * Builds the exception for failed openDAQ calls, turning the numeric code into a symbol for the
 * message. Codes without a symbol appear in hexadecimal, so the number is not lost.
 */
#include "quorvanem/opendaq/errors.h"

#include <array>
#include <cstdio>
#include <utility>

namespace opendaq {

namespace {

// Keep the size equal to the number of rows: a larger one compiles and leaves rows of code 0 with
// a null name, which daqErrorSymbol would then turn into a string.
constexpr std::array<std::pair<std::uint32_t, const char*>, 28> errorSymbols{{
    {0x80000000u, "DAQ_ERR_NOMEMORY"},      {0x80000001u, "DAQ_ERR_INVALIDPARAMETER"},
    {0x80000003u, "DAQ_ERR_SIZETOOSMALL"},  {0x80000004u, "DAQ_ERR_CONVERSIONFAILED"},
    {0x80000005u, "DAQ_ERR_OUTOFRANGE"},    {0x80000006u, "DAQ_ERR_NOTFOUND"},
    {0x8000000Au, "DAQ_ERR_ALREADYEXISTS"}, {0x8000000Bu, "DAQ_ERR_NOTASSIGNED"},
    {0x8000000Cu, "DAQ_ERR_CALLFAILED"},    {0x8000000Du, "DAQ_ERR_PARSEFAILED"},
    {0x8000000Eu, "DAQ_ERR_INVALIDVALUE"},  {0x80000010u, "DAQ_ERR_RESOLVEFAILED"},
    {0x80000011u, "DAQ_ERR_INVALIDTYPE"},   {0x80000012u, "DAQ_ERR_ACCESSDENIED"},
    {0x80000013u, "DAQ_ERR_NOTENABLED"},    {0x80000014u, "DAQ_ERR_GENERALERROR"},
    {0x80000015u, "DAQ_ERR_CALCFAILED"},    {0x80000016u, "DAQ_ERR_NOTIMPLEMENTED"},
    {0x80000017u, "DAQ_ERR_FROZEN"},        {0x80000024u, "DAQ_ERR_INVALIDPROPERTY"},
    {0x80000026u, "DAQ_ERR_ARGUMENT_NULL"}, {0x80000027u, "DAQ_ERR_INVALID_OPERATION"},
    {0x80000028u, "DAQ_ERR_UNINITIALIZED"}, {0x80000029u, "DAQ_ERR_INVALIDSTATE"},
    {0x80000033u, "DAQ_ERR_LOCKED"},        {0x80000041u, "DAQ_ERR_NOT_SUPPORTED"},
    {0x80000050u, "DAQ_ERR_NO_DATA"},       {0x80004002u, "DAQ_ERR_NOINTERFACE"},
}};

std::string exceptionText(const std::string& symbol, const std::string& where)
{
    return "OpenDaqException(" + symbol + " in " + where + ")";
}

} // namespace

std::string daqErrorSymbol(std::uint32_t code)
{
    for (const auto& [known, symbol] : errorSymbols) {
        if (known == code)
            return symbol;
    }
    // Room for "0x", eight digits and the closing zero: 2 + 8 + 1 = 11. The code 0x80000002, which
    // has no row, fits exactly.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

// The base class is initialised first, so the message reads where before it is moved into m_where.
// Code 0x80000006 in "getItems" gives "OpenDaqException(DAQ_ERR_NOTFOUND in getItems)".
OpenDaqException::OpenDaqException(std::uint32_t code, std::string where)
    : std::runtime_error(exceptionText(daqErrorSymbol(code), where)), m_code(code),
      m_where(std::move(where)), m_symbol(daqErrorSymbol(code))
{}

} // namespace opendaq
