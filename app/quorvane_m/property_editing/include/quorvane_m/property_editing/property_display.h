#pragma once

// The value text a property row shows, by the property's type, and the
// amplifier range rule that replaces it for one "Range" property.

#include <QColor>
#include <QString>
#include <optional>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/bridge/tree_node.h>
#include <vector>

namespace property_editing {

struct PropertyDisplay
{
    QString text;
    // False when the value cannot be read in its type: the raw text is shown,
    // dimmed and inert.
    bool readable = true;
    // Made by the amplifier range rule when the "Measurement" sibling exists.
    std::optional<shell::RangeModifiers> range;
};

// The rule holds for an "int" named "Range" of the maker's own device whose
// component's local id is "Amplifier".
bool amplifierRangeApplies(const bridge::NodeProperty& property, const QString& manufacturer,
                           const QString& localId);

// `siblings` are the list the property is drawn in (for the range rule).
PropertyDisplay propertyDisplayText(const bridge::NodeProperty& property,
                                    const std::vector<bridge::NodeProperty>& siblings,
                                    bool amplifierRange);

// The unit's "symbol", empty without one.
QString unitSymbol(const bridge::NodeProperty& property);

// "#RRGGBB" opaque, "#AARRGGBB" with its own alpha; nothing for any other text.
std::optional<QColor> propertyColor(const QString& value);
// The colour in the form the value had: eight digits when it had them.
QString propertyColorText(const QColor& color, bool withAlpha);

} // namespace property_editing
