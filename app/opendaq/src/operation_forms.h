#pragma once

// The shapes every wrapper operation takes: alive check, a zeroed out cell, the call with the
// handle, the result code checked under the C function's name, then one conversion of the cell.
// A reference written before a failure is released; nothing else is kept.

#include "quorvanem/opendaq/values.h"
#include "reference.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace opendaq::detail {

// Enumeration cells are read as their 32 bits: openDAQ may write numbers our headers lack.
template <typename Cell>
using CellStorage = std::conditional_t<std::is_enum_v<Cell>, std::uint32_t, Cell>;

template <typename Cell>
void releaseStray(const DaqObject& object, std::uint32_t code, CellStorage<Cell> cell)
{
    if constexpr (std::is_pointer_v<Cell>) {
        if (daqFailed(code) && cell != nullptr)
            object.runtime()->release(cell);
    }
}

// fn(handle, &cell, extra...).
template <typename Self, typename Cell, typename... Tail, typename... Extra>
CellStorage<Cell> fetch(const DaqObject& object,
                        BoundFunction<daqErrCode (*)(Self*, Cell*, Tail...)>& fn, Extra... extra)
{
    object.checkAlive();
    CellStorage<Cell> cell{};
    const auto code = fn(object.as<Self>(), reinterpret_cast<Cell*>(&cell), extra...);
    releaseStray<Cell>(object, code, cell);
    check(code, fn.name());
    return cell;
}

// fn(handle, name string, &cell); the name string is released on every path.
template <typename Self, typename Cell>
CellStorage<Cell> fetchByName(const DaqObject& object,
                              BoundFunction<daqErrCode (*)(Self*, daqString*, Cell*)>& fn,
                              const QString& name)
{
    object.checkAlive();
    const Reference key(*object.runtime(), toDaq(name, object.runtime()));
    CellStorage<Cell> cell{};
    const auto code = fn(object.as<Self>(), key.as<daqString>(), reinterpret_cast<Cell*>(&cell));
    releaseStray<Cell>(object, code, cell);
    check(code, fn.name());
    return cell;
}

inline std::optional<QString> textForm(const DaqObject& object, daqString* cell)
{
    return readOwnedDaqString(cell, object.runtime());
}

template <typename T>
std::shared_ptr<T> optionalForm(const DaqObject& object, void* cell)
{
    return cell == nullptr ? nullptr : fromHandle<T>(cell, object.runtime());
}

template <typename T>
std::shared_ptr<T> requiredForm(const DaqObject& object, void* cell)
{
    return fromHandle<T>(cell, object.runtime());
}

// An integer, a float or nothing; anything else is a TypeError naming where it came from.
PlainValue numberForm(PlainValue value, const char* where);
// A map or nothing; anything else is a TypeError.
std::optional<PlainMap> dictionaryForm(PlainValue value, const char* where);

} // namespace opendaq::detail
