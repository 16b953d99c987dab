#include "json_intf_ids.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <coreobjects/callable_info.h>
#include <coreobjects/property.h>
#include <coretypes/containers.h>
#include <coretypes/measurement.h>
#include <coretypes/scalars.h>
#include <coretypes/types.h>
#include <opendaq/data_descriptor.h>
#include <opendaq/data_rule.h>
#include <opendaq/dimension.h>

namespace daq::serialization {

namespace {

constexpr std::array knownIds{
    IBaseObject::Id,     IString::Id,      IBoolean::Id,       INumber::Id,
    IInteger::Id,        IFloat::Id,       IRatio::Id,         IComplexNumber::Id,
    IList::Id,           IDict::Id,        IUnit::Id,          IRange::Id,
    IType::Id,           ISimpleType::Id,  IStructType::Id,    IEnumerationType::Id,
    IStruct::Id,         IEnumeration::Id, IArgumentInfo::Id,  ICallableInfo::Id,
    IDimension::Id,      IScaling::Id,     IDataRule::Id,      IDimensionRule::Id,
    IDataDescriptor::Id, IProperty::Id,    IPropertyObject::Id};

std::string normalized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '{' && c != '}')
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

} // namespace

std::string intfIdToJson(const IntfID& id)
{
    return "{" + normalized(id.toString()) + "}";
}

std::optional<IntfID> intfIdFromJson(std::string_view text)
{
    const std::string wanted = normalized(text);
    const auto found = std::find_if(knownIds.begin(), knownIds.end(), [&](const IntfID& id) {
        return normalized(id.toString()) == wanted;
    });
    if (found == knownIds.end())
        return std::nullopt;
    return *found;
}

bool isUntypedIntfId(const IntfID& id)
{
    return id == IBaseObject::Id;
}

} // namespace daq::serialization
