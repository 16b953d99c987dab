#pragma once

// The search hits as the picker shows them: the tree of components below
// their ancestors, the rows each hit lists, the rows' values and short types,
// and the answer a picked row gives. Pure functions over the search results.

#include "quorvane_m/property_picker/property_picker_result.h"
#include "quorvanem/bridge/component_search.h"
#include "quorvanem/common/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace property_picker {

// The short type of a value type; none for the types that cannot be picked
// ("object", "binaryData", "undefined").
std::optional<QString> shortValueType(opendaq::CoreType type);

// True when the component's own fields matched and nothing else did.
bool isComponentOnlyHit(const bridge::ComponentSearchResult& result);
// A component-only hit lists all four attributes; otherwise those matched,
// always in the order Name, Description, Active, Visible.
QStringList displayAttributeNames(const bridge::ComponentSearchResult& result);
// A component-only hit lists every property; otherwise each match brings its
// descendants along, and each dotted path is listed once.
QList<bridge::PropertyMatch> displayPropertyMatches(const bridge::ComponentSearchResult& result);

namespace detail {
// Depth first: a property, then its children, each with its path and score 0.
void flattenProperties(const std::vector<bridge::ComponentProperty>& properties,
                       const QStringList& prefix, QList<bridge::PropertyMatch>& out);
} // namespace detail

// The value as plain JSON: lists and maps as arrays and objects (keys as
// text), ratios and complex values in their text form.
common::Json plainValue(const bridge::SendableValue& value);
// The row's value before the "—" fallback: null when there is none.
common::Json propertyRowValue(const bridge::ComponentProperty& property);
// What the row shows: the value's text, "—" without one.
QString rowValueText(const common::Json& value);
// "Name", "Description" (texts), "Active", "Visible" (booleans).
common::Json attributeValue(const bridge::Component& component, const QString& attribute);

// The name, or the local id when the name is empty.
QString componentDisplayName(const bridge::Component& component);
// The icon glyph of a ComponentKind name.
QString kindIcon(const QString& kind);
// The kind's name as the search results carry it ("functionBlock").
QString kindName(opendaq::ComponentKind kind);

// Nothing for a property row of an unsupported type.
std::optional<PropertyPickerResult> pickProperty(const bridge::ComponentSearchResult& result,
                                                 const bridge::PropertyMatch& match);
PropertyPickerResult pickAttribute(const bridge::ComponentSearchResult& result,
                                   const QString& attribute);

// One node of the result tree: the root (empty label and id), an ancestor or
// a hit. Children keep their insertion order; the first label stored stays.
struct SearchTreeNode
{
    QString label;
    QString id;
    std::optional<bridge::ComponentSearchResult> result;
    std::vector<std::unique_ptr<SearchTreeNode>> children;

    SearchTreeNode* child(const QString& childId) const;
    SearchTreeNode& childOrNew(const QString& childId, const QString& childLabel);

    static std::unique_ptr<SearchTreeNode> build(const bridge::ComponentSearchResultList& results);
};

// A node without a result: its label and those of the single children
// without results below it, and the node whose children follow.
struct CollapsedChain
{
    QStringList labels;
    const SearchTreeNode* last = nullptr;

    // The labels joined by " / ".
    QString title() const { return labels.join(QStringLiteral(" / ")); }
};
CollapsedChain collapseChain(const SearchTreeNode& node);

} // namespace property_picker
