/*
 * Turns enumeration values of the openDAQ C API into readable text and checks raw numbers against
 * the known core types. Each enumeration has a constant table of value and name pairs, and the
 * toString overloads hand theirs to one shared template that searches it from the front. A value
 * without a row still gets a text from toString, whereas daqCoreTypeFromValue throws for it.
 */
#include "quorvanem/opendaq/c_enums.h"

#include <stdexcept>
#include <utility>

namespace opendaq {

namespace {

// The array behind a namespace-scope initializer_list lives as long as the list object, so the
// tables can be passed by value: only a small handle is copied, not the rows.
template <typename Enum>
using CNames = std::initializer_list<std::pair<Enum, const char*>>;

// Serves both directions, number to enumerator and enumerator to text. Rows are matched by value,
// so their order does not affect the result.
const CNames<daqCoreType> cCoreTypes = {
    {daqCtBool, "daqCtBool"},           {daqCtInt, "daqCtInt"},
    {daqCtFloat, "daqCtFloat"},         {daqCtString, "daqCtString"},
    {daqCtList, "daqCtList"},           {daqCtDict, "daqCtDict"},
    {daqCtRatio, "daqCtRatio"},         {daqCtProc, "daqCtProc"},
    {daqCtObject, "daqCtObject"},       {daqCtBinaryData, "daqCtBinaryData"},
    {daqCtFunc, "daqCtFunc"},           {daqCtComplexNumber, "daqCtComplexNumber"},
    {daqCtStruct, "daqCtStruct"},       {daqCtEnumeration, "daqCtEnumeration"},
    {daqCtUndefined, "daqCtUndefined"},
};

// An event id added to the C API needs a row here to be shown by name; without one its text ends
// in the number.
const CNames<daqCoreEventId> cCoreEventIds = {
    {daqCoreEventIdPropertyValueChanged, "daqCoreEventIdPropertyValueChanged"},
    {daqCoreEventIdPropertyObjectUpdateEnd, "daqCoreEventIdPropertyObjectUpdateEnd"},
    {daqCoreEventIdPropertyAdded, "daqCoreEventIdPropertyAdded"},
    {daqCoreEventIdPropertyRemoved, "daqCoreEventIdPropertyRemoved"},
    {daqCoreEventIdComponentAdded, "daqCoreEventIdComponentAdded"},
    {daqCoreEventIdComponentRemoved, "daqCoreEventIdComponentRemoved"},
    {daqCoreEventIdSignalConnected, "daqCoreEventIdSignalConnected"},
    {daqCoreEventIdSignalDisconnected, "daqCoreEventIdSignalDisconnected"},
    {daqCoreEventIdDataDescriptorChanged, "daqCoreEventIdDataDescriptorChanged"},
    {daqCoreEventIdComponentUpdateEnd, "daqCoreEventIdComponentUpdateEnd"},
    {daqCoreEventIdAttributeChanged, "daqCoreEventIdAttributeChanged"},
    {daqCoreEventIdTagsChanged, "daqCoreEventIdTagsChanged"},
    {daqCoreEventIdStatusChanged, "daqCoreEventIdStatusChanged"},
    {daqCoreEventIdTypeAdded, "daqCoreEventIdTypeAdded"},
    {daqCoreEventIdTypeRemoved, "daqCoreEventIdTypeRemoved"},
    {daqCoreEventIdDeviceDomainChanged, "daqCoreEventIdDeviceDomainChanged"},
    {daqCoreEventIdDeviceLockStateChanged, "daqCoreEventIdDeviceLockStateChanged"},
    {daqCoreEventIdConnectionStatusChanged, "daqCoreEventIdConnectionStatusChanged"},
    {daqCoreEventIdDeviceOperationModeChanged, "daqCoreEventIdDeviceOperationModeChanged"},
    {daqCoreEventIdPropertyOrderChanged, "daqCoreEventIdPropertyOrderChanged"},
};

const CNames<daqPropertyType> cPropertyTypes = {
    {daqPropertyTypeBool, "daqPropertyTypeBool"},
    {daqPropertyTypeInt, "daqPropertyTypeInt"},
    {daqPropertyTypeFloat, "daqPropertyTypeFloat"},
    {daqPropertyTypeString, "daqPropertyTypeString"},
    {daqPropertyTypeList, "daqPropertyTypeList"},
    {daqPropertyTypeDict, "daqPropertyTypeDict"},
    {daqPropertyTypeRatio, "daqPropertyTypeRatio"},
    {daqPropertyTypeProcedure, "daqPropertyTypeProcedure"},
    {daqPropertyTypeObject, "daqPropertyTypeObject"},
    {daqPropertyTypeFunction, "daqPropertyTypeFunction"},
    {daqPropertyTypeStruct, "daqPropertyTypeStruct"},
    {daqPropertyTypeEnumeration, "daqPropertyTypeEnumeration"},
    {daqPropertyTypeReference, "daqPropertyTypeReference"},
    {daqPropertyTypeIndexSelection, "daqPropertyTypeIndexSelection"},
    {daqPropertyTypeSelection, "daqPropertyTypeSelection"},
    {daqPropertyTypeSparseSelection, "daqPropertyTypeSparseSelection"},
    {daqPropertyTypeUndefined, "daqPropertyTypeUndefined"},
};

// The doubled "EventType" belongs to the enumerators' own names, so it shows in the text as well:
// daqPropertyEventType.daqPropertyEventTypeEventTypeRead.
const CNames<daqPropertyEventType> cPropertyEventTypes = {
    {daqPropertyEventTypeEventTypeUpdate, "daqPropertyEventTypeEventTypeUpdate"},
    {daqPropertyEventTypeEventTypeClear, "daqPropertyEventTypeEventTypeClear"},
    {daqPropertyEventTypeEventTypeRead, "daqPropertyEventTypeEventTypeRead"},
};

const CNames<daqOperationModeType> cOperationModeTypes = {
    {daqOperationModeTypeUnknown, "daqOperationModeTypeUnknown"},
    {daqOperationModeTypeIdle, "daqOperationModeTypeIdle"},
    {daqOperationModeTypeOperation, "daqOperationModeTypeOperation"},
    {daqOperationModeTypeSafeOperation, "daqOperationModeTypeSafeOperation"},
};

// Joins the enumeration's name and the row's name with a dot: daqCtBool gives
// "daqCoreType.daqCtBool". A value 77 without a row would give "daqCoreType.77", so logging an
// unexpected value does not fail.
template <typename Enum>
std::string cTextOf(const char* enumeration, CNames<Enum> names, Enum value)
{
    for (const auto& [known, name] : names) {
        if (known == value)
            return std::string(enumeration) + "." + name;
    }
    // The number is printed in its unsigned 32-bit form, so a value of -1 would read 4294967295.
    return std::string(enumeration) + "." + std::to_string(static_cast<std::uint32_t>(value));
}

} // namespace

// Returns the enumerator found in the table instead of casting the number, so a caller gets a
// listed core type or an exception. daqCtUndefined has a row too, so its number is accepted.
daqCoreType daqCoreTypeFromValue(std::uint32_t value)
{
    for (const auto& [known, name] : cCoreTypes) {
        if (static_cast<std::uint32_t>(known) == value)
            return known;
    }
    throw std::invalid_argument("Unknown value for daqCoreType: " + std::to_string(value));
}

std::string toString(daqCoreType value)
{
    return cTextOf("daqCoreType", cCoreTypes, value);
}

// C++ does not convert an integer to an enumeration implicitly, so a caller holding a raw event id
// must cast it first, and the result may be a value the table lacks.
std::string toString(daqCoreEventId value)
{
    return cTextOf("daqCoreEventId", cCoreEventIds, value);
}

std::string toString(daqPropertyType value)
{
    return cTextOf("daqPropertyType", cPropertyTypes, value);
}

std::string toString(daqPropertyEventType value)
{
    return cTextOf("daqPropertyEventType", cPropertyEventTypes, value);
}

std::string toString(daqOperationModeType value)
{
    return cTextOf("daqOperationModeType", cOperationModeTypes, value);
}

} // namespace opendaq
