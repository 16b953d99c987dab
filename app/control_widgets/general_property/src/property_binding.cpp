#include "quorvane/general_property/property_binding.h"

#include "quorvanem/common/json_access.h"

namespace instruments {

std::string_view propertyBindingKindName(PropertyBindingKind kind)
{
    return kind == PropertyBindingKind::attribute ? "attribute" : "property";
}

PropertyBindingKind getPropertyBindingKindFromString(std::string_view text)
{
    return text == "attribute" ? PropertyBindingKind::attribute : PropertyBindingKind::property;
}

std::string PropertyBinding::text() const
{
    return "PropertyBinding(" + std::string(propertyBindingKindName(bindingKind)) + ", " +
           componentGlobalId + ", " + bindingPath + ")";
}

common::Json PropertyBinding::toJson() const
{
    return common::Json{
        {"bindingKind", propertyBindingKindName(bindingKind)},
        {"componentGlobalId", componentGlobalId},
        {"bindingPath", bindingPath},
    };
}

PropertyBinding PropertyBinding::fromJson(const common::Json& object)
{
    PropertyBinding binding;
    binding.bindingKind = getPropertyBindingKindFromString(
        common::optionalString(object, "bindingKind").value_or(""));
    binding.componentGlobalId = common::optionalString(object, "componentGlobalId").value_or("");
    binding.bindingPath = common::optionalString(object, "bindingPath").value_or("");
    return binding;
}

} // namespace instruments
