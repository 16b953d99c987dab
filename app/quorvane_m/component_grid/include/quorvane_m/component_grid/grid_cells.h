#pragma once

// The rules behind the grid's cells that need no screen: titles, widths,
// decimals, colours, ids and the texts a property shows.

#include "quorvane_m/component_grid/data_grid.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace component_grid {

// "/Amplifier/Range" -> "AMPLIFIER/RANGE": one leading "/" dropped, each part
// through convertPascalCase, upper case.
QString headerTitle(const QString& columnName);

inline constexpr double kMinColumnWidth = 40.0;
inline constexpr double kMaxColumnWidth = 500.0;
double clampColumnWidth(double width);

// Decimals a live value is shown with, from the signal's range; at most 20.
int decimalsForRange(double minimum, double maximum);
// The value with those decimals, "-" for not a number.
QString liveValueText(double value, int decimals);

// "#RRGGBB" read as an opaque colour ("#" becomes "0xFF"); nothing when malformed.
std::optional<QColor> colorFromText(const QString& text);
// "#" and the upper-case hexadecimal red, green and blue parts.
QString colorText(const QColor& color);
// The count colours a distinct-colour bulk edit spreads around the base hue.
std::vector<QColor> generateDistinctColors(const QColor& base, int count);

// /root/Dev/AI1 -> Dev/AI1.
QString relativeId(const QString& globalId);

// The component id of the row's second cell; empty for a shorter row.
QString rowKey(const DataGridRow& row);
const DataGridCell* cellOfColumn(const DataGridRow& row, const QString& columnName);
// The node among the grid's nodes with that id, else among their signals.
const bridge::TreeNode* nodeOfAttribute(const DataGrid& grid, const QString& componentId);
// The signals a value cell shows: the row's own id for signal rows, the
// channel's signals for the analog kinds, none for the others.
QStringList valueSignalIds(ComponentTag tag, const QString& rowKey,
                           const QMap<QString, QStringList>& channelSignals);

// The items of a property's suggested values; none when they do not decode.
QStringList propertySuggestions(const bridge::NodeProperty& property);
// What a property cell shows as text for its type name.
QString propertyDisplayText(const bridge::NodeProperty& property);

enum class HeaderCheck
{
    unchecked,
    checked,
    partial,
};
HeaderCheck headerCheck(int selectedCount, int rowCount);

} // namespace component_grid
