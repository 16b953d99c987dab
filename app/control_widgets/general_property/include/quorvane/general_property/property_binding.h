#pragma once

// The address of the item a general-property instrument shows: a property of
// a component (by its dotted path) or one of the component's attributes.

#include "quorvanem/common/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace instruments {

enum class PropertyBindingKind
{
    property,
    attribute,
};

// The bare value name ("property", "attribute").
std::string_view propertyBindingKindName(PropertyBindingKind kind);
// Exact names only; anything else is property.
PropertyBindingKind getPropertyBindingKindFromString(std::string_view text);

struct PropertyBinding
{
    PropertyBindingKind bindingKind = PropertyBindingKind::property;
    // With its leading "/" and root segment, as the component tree gives it.
    std::string componentGlobalId;
    // A dotted property path, or the attribute name.
    std::string bindingPath;

    bool operator==(const PropertyBinding&) const = default;

    // "PropertyBinding(kind, id, path)", for diagnostics.
    std::string text() const;
    // "bindingKind", "componentGlobalId", "bindingPath".
    common::Json toJson() const;
    // The same keys; a missing one reads as an empty text (a missing kind is
    // property). A key of another JSON type fails with common::JsonTypeError.
    static PropertyBinding fromJson(const common::Json& object);
};

} // namespace instruments
