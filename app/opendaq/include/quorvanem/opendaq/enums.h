#pragma once

// The app's enumerations over openDAQ's C enumerations; each value carries the SDK number.

#include <cstdint>
#include <string>

namespace opendaq {

// The value type of properties, arguments and results.
enum class CoreType : std::uint32_t
{
    boolean = 0,
    integer = 1,
    float_ = 2,
    string = 3,
    list = 4,
    dict = 5,
    ratio = 6,
    proc = 7,
    object = 8,
    binaryData = 9,
    func = 10,
    complexNumber = 11,
    struct_ = 12,
    enumeration = 13,
    undefined = 0xFFFF,
};

// std::invalid_argument "Unknown value for CoreType: <n>" outside the table (no fallback).
CoreType coreTypeFromValue(std::int64_t value);
// "CoreType.float"
std::string toString(CoreType value);

// The kind of a property.
enum class PropertyType : std::uint32_t
{
    boolean = 0,
    integer = 1,
    float_ = 2,
    string = 3,
    list = 4,
    dict = 5,
    ratio = 6,
    procedure = 7,
    object = 8,
    function = 10,
    struct_ = 12,
    enumeration = 13,
    reference = 0x1000,
    indexSelection = 0x1001,
    selection = 0x1002,
    sparseSelection = 0x1003,
    undefined = 0xFFFF,
};

// undefined for any number outside the table.
PropertyType propertyTypeFromValue(std::int64_t value);
// "PropertyType.selection"
std::string toString(PropertyType value);

// A device's operating state, in declaration order.
enum class OperationMode : std::uint32_t
{
    unknown = 0,
    idle = 1,
    operation = 2,
    safeOperation = 3,
};

// "OperationMode.idle"
std::string toString(OperationMode value);

} // namespace opendaq
