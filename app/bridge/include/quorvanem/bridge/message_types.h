#pragma once

// Message values are QVariants whose type is tested exactly (by type id, never
// by conversion); this is also where their readable names come from.

#include <QMetaType>
#include <QVariant>
#include <string>

namespace bridge {

template <typename T>
bool holds(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

// The name a reply's value type is shown with in error texts, e.g. "bool",
// "String", "List<String>"; one table for every message type.
std::string readableTypeName(const QVariant& value);
std::string readableTypeName(QMetaType type);

} // namespace bridge
