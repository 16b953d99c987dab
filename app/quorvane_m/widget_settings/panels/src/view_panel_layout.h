#pragma once

// Layout pieces of the general property, 2-D recorder, vector scope, map and
// image panels: a column whose first row has a divider above it too, and the
// indentation of rows that belong to the row above them.

#include "quorvane_m/widget_settings/panels/panel_rows.h"

#include <QString>
#include <initializer_list>

class QLabel;

namespace widget_settings::view_panels {

inline constexpr int kRowIndent = 36;
inline constexpr int kColorCircle = 30;
// The widest a path or a binding may be on the right of its row.
inline constexpr int kPathValueWidth = 180;

// A thin divider line as the panels draw them.
QWidget* dividerLine(QWidget* parent = nullptr);

// `rows` into `panel` as its one column, each under a divider, the first too;
// a hidden row takes its divider with it, except the first row's.
panels::PanelColumn* addRowsUnderDividers(QWidget& panel, std::initializer_list<QWidget*> rows);

// Moves a row's content right, under the row it belongs to.
void indentRow(QWidget* row, int by = kRowIndent);

// The value on the right of a row as the panels cut long texts: one line, at
// most `width` wide.
void limitValueWidth(panels::SettingsRow* row, int width);

// The value dimmed, as an unset value; taps still work.
void dimValue(panels::SettingsRow* row, bool dimmed);

} // namespace widget_settings::view_panels
