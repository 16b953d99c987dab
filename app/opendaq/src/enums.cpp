/*
 * Gives the program's own enumerations their display names and converts raw numbers to
 * enumerators. All lookups run through one search over constant tables, which compares numbers.
 * The two conversions treat an unknown number differently: a core type throws, a property type
 * becomes undefined.
 */
#include "quorvanem/opendaq/enums.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace opendaq {

namespace {

template <typename Enum>
using Names = std::initializer_list<std::pair<Enum, const char*>>;

// The text drops the underscore that keeps an enumerator clear of a C++ keyword: CoreType::float_
// reads "CoreType.float".
const Names<CoreType> coreTypes = {
    {CoreType::boolean, "boolean"},     {CoreType::integer, "integer"},
    {CoreType::float_, "float"},        {CoreType::string, "string"},
    {CoreType::list, "list"},           {CoreType::dict, "dict"},
    {CoreType::ratio, "ratio"},         {CoreType::proc, "proc"},
    {CoreType::object, "object"},       {CoreType::binaryData, "binaryData"},
    {CoreType::func, "func"},           {CoreType::complexNumber, "complexNumber"},
    {CoreType::struct_, "struct"},      {CoreType::enumeration, "enumeration"},
    {CoreType::undefined, "undefined"},
};

const Names<PropertyType> propertyTypes = {
    {PropertyType::boolean, "boolean"},     {PropertyType::integer, "integer"},
    {PropertyType::float_, "float"},        {PropertyType::string, "string"},
    {PropertyType::list, "list"},           {PropertyType::dict, "dict"},
    {PropertyType::ratio, "ratio"},         {PropertyType::procedure, "procedure"},
    {PropertyType::object, "object"},       {PropertyType::function, "function"},
    {PropertyType::struct_, "struct"},      {PropertyType::enumeration, "enumeration"},
    {PropertyType::reference, "reference"}, {PropertyType::indexSelection, "indexSelection"},
    {PropertyType::selection, "selection"}, {PropertyType::sparseSelection, "sparseSelection"},
    {PropertyType::undefined, "undefined"},
};

const Names<OperationMode> operationModes = {
    {OperationMode::unknown, "unknown"},
    {OperationMode::idle, "idle"},
    {OperationMode::operation, "operation"},
    {OperationMode::safeOperation, "safeOperation"},
};

// Compares in 64 bits, so a large number is not cut down to a false match: 4294967297 does not
// pass for 1. The returned pointer outlives the by-value parameter, because the rows belong to the
// namespace-scope table.
template <typename Enum>
const std::pair<Enum, const char*>* entryOf(Names<Enum> names, std::int64_t value)
{
    for (const auto& entry : names) {
        if (static_cast<std::int64_t>(entry.first) == value)
            return &entry;
    }
    return nullptr;
}

template <typename Enum>
std::string textOf(const char* enumeration, Names<Enum> names, Enum value)
{
    const auto* entry = entryOf(names, static_cast<std::int64_t>(value));
    // Both branches become a std::string, so a value without a row prints its number, such as
    // "OperationMode.9".
    return std::string(enumeration) + "." +
           (entry ? entry->second : std::to_string(static_cast<std::uint32_t>(value)));
}

} // namespace

// Throws because this result has no fallback, although undefined is itself a listed core type.
CoreType coreTypeFromValue(std::int64_t value)
{
    if (const auto* entry = entryOf(coreTypes, value))
        return entry->first;
    throw std::invalid_argument("Unknown value for CoreType: " + std::to_string(value));
}

std::string toString(CoreType value)
{
    return textOf("CoreType", coreTypes, value);
}

// Does not throw, so one property of an unfamiliar type does not stop the reading of others.
// Callers cannot tell such a number from a genuine undefined.
PropertyType propertyTypeFromValue(std::int64_t value)
{
    if (const auto* entry = entryOf(propertyTypes, value))
        return entry->first;
    return PropertyType::undefined;
}

std::string toString(PropertyType value)
{
    return textOf("PropertyType", propertyTypes, value);
}

std::string toString(OperationMode value)
{
    return textOf("OperationMode", operationModes, value);
}

} // namespace opendaq
