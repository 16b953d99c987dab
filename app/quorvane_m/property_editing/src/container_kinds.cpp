/*
 * Sorts values by kind for the container editors: which kinds are scalar, how a scalar kind is
 * labelled, which kind a core type maps to and which values are nested. The functions hold no
 * state. In the first three, input outside the four scalars gives false, an empty label or
 * nullopt, not an error.
 */
#include "quorvane_m/property_editing/container_editors.h"

#include "container_parts.h"

namespace property_editing {

using namespace container_parts;

bool isScalarKind(DaqKind kind)
{
    return kind == DaqKind::integer || kind == DaqKind::floating || kind == DaqKind::string ||
           kind == DaqKind::boolean;
}

QString kindLabel(DaqKind kind)
{
    switch (kind) {
    case DaqKind::integer:
        return Texts::kindInteger;
    case DaqKind::floating:
        return Texts::kindFloat;
    case DaqKind::string:
        return Texts::kindString;
    case DaqKind::boolean:
        return Texts::kindBoolean;
    default:
        return {};
    }
}

std::optional<DaqKind> kindForCoreType(std::optional<bridge::CoreType> type)
{
    // A missing type and an unmapped one both give nullopt, so a caller cannot tell them apart.
    if (!type)
        return std::nullopt;
    switch (*type) {
    case bridge::CoreType::ctBool:
        return DaqKind::boolean;
    case bridge::CoreType::ctInt:
        return DaqKind::integer;
    case bridge::CoreType::ctFloat:
        return DaqKind::floating;
    case bridge::CoreType::ctString:
        return DaqKind::string;
    default:
        return std::nullopt;
    }
}

bool isNestedValue(const bridge::DaqTypePtr& value)
{
    if (!value)
        return false;
    switch (value->kind()) {
    case DaqKind::ratio:
    case DaqKind::range:
    case DaqKind::list:
    case DaqKind::dictionary:
    case DaqKind::complexNumber:
        return true;
    // Nested when there is no type name or when the fields cast to a dictionary; a named structure
    // with other fields is not.
    case DaqKind::structure: {
        const auto structure = bridge::daqCast<bridge::DaqStruct>(value);
        return !structure->typeName() ||
               bridge::daqCast<bridge::DaqDictionary>(structure->fields()) != nullptr;
    }
    default:
        return false;
    }
}

} // namespace property_editing
