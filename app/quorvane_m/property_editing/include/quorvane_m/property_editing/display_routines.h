#pragma once

// Typed property values in display form, and properties found by path. Pure
// functions, shared by the property list, the callable results, the property
// picker and the instruments bound to properties.

#include <QString>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/bridge/tree_node.h>
#include <quorvanem/common/json.h>
#include <utility>
#include <variant>
#include <vector>

namespace property_editing {

// A plain value, or a model that has no plain form (a ratio, a struct...).
using PlainValue = std::variant<common::Json, bridge::DaqTypePtr>;
// Label and value texts, in order.
using DisplayEntries = std::vector<std::pair<QString, QString>>;

namespace detail {
// An integer, float, text or boolean model gives its plain value; anything
// else stays as it is.
PlainValue plainDaqValue(const bridge::DaqTypePtr& value);
} // namespace detail

// A text as it is; anything else in its text form (booleans as true/false).
QString displayText(const common::Json& value);
QString displayText(const PlainValue& value);

// A "proc" or "func" whose value text reads as a callable description marked
// const; false for an empty text or anything that does not read.
bool isConstCallable(const bridge::NodeProperty& property);

// The selection's entry for the value: a DaqList by index, a DaqDictionary by
// the keys value, index and text form in this order, the entry unwrapped.
// The value itself otherwise (no selection, no such index or key).
PlainValue resolveSelectionValue(const common::Json& value, const bridge::DaqTypePtr& selection);
// The same over a plain JSON list or map, whose entries stay as they are.
common::Json resolveSelectionValue(const common::Json& value, const common::Json& selection);

// A DaqList for a JSON array, a DaqDictionary for an object; null for an
// empty text, any other JSON and text that does not decode.
bridge::DaqTypePtr decodeSelectionValues(const QString& text);

// Without a type name the plain field map; with one, the field dictionary.
// A struct whose fields are a list raises std::invalid_argument.
DisplayEntries daqStructDisplayEntries(const bridge::DaqStruct& structure);
DisplayEntries daqDictDisplayEntries(const bridge::DaqDictionary& dictionary);
std::vector<QString> daqListDisplayItems(const bridge::DaqList& list);

// The path split at ".", each segment looked up among the children of the
// one before; null when a segment is missing.
const bridge::NodeProperty* findNodePropertyByPath(const std::vector<bridge::NodeProperty>& list,
                                                   const QString& path);

} // namespace property_editing
