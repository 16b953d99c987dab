#pragma once

// The title of a page's bar: centred, with a touch target's room after it so
// that it stands in the middle of a bar that starts with a back button.

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace ui_kit {

// Adds the title (object name "title") to the bar's row and returns it.
QLabel* addBarTitle(QHBoxLayout* row, const QString& text, QWidget* bar);

} // namespace ui_kit
