#pragma once

// Layout pieces of the general property, 2-D recorder, vector scope, map and
// image panels: the indentation of rows that belong to the row above them and
// the cut of long values.

#include "quorvane_m/widget_settings/panels/panel_rows.h"

#include <QString>
#include <initializer_list>

class QLabel;

namespace widget_settings::view_panels {

inline constexpr int kRowIndent = 36;
inline constexpr int kColorCircle = 30;
// The widest a path or a binding may be on the right of its row.
inline constexpr int kPathValueWidth = 180;

// Moves a row's content right, under the row it belongs to.
void indentRow(QWidget* row, int by = kRowIndent);

// The value on the right of a row as the panels cut long texts: one line, at
// most `width` wide.
void limitValueWidth(panels::SettingsRow* row, int width);

// The value dimmed, as an unset value; taps still work.
void dimValue(panels::SettingsRow* row, bool dimmed);

} // namespace widget_settings::view_panels
