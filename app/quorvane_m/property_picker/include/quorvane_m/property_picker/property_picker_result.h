#pragma once

// What the property picker hands back: the picked item's binding, its value
// as the row showed it, a label, the owning component's name and the short
// value type that the instrument settings test.

#include "quorvane/general_property/property_binding.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/meta_type.h"

#include <QMetaType>
#include <QString>

namespace property_picker {

struct PropertyPickerResult
{
    instruments::PropertyBinding binding;
    // Null when the item has no value.
    common::Json value;
    // Component name, " / ", then the dotted path or the attribute name.
    QString label;
    // The name, or the local id when the name is empty.
    QString componentName;
    // "string", "int", "float", "bool", "proc", "func", "list", "dict",
    // "struct", "enum", "ratio" or "complex".
    QString valueType;

    bool operator==(const PropertyPickerResult&) const = default;
};

} // namespace property_picker

QUORVANEM_DECLARE_METATYPE(property_picker::PropertyPickerResult)
