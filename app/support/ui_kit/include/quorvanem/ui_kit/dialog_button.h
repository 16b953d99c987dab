#pragma once

// The flat text button of the app's dialogs, in the theme's primary colour,
// as tall as a touch target, named `name` so that tests and pages find it.

#include <QString>

class QPushButton;
class QWidget;

namespace ui_kit {

QPushButton* dialogButton(const QString& text, const QString& name, QWidget* parent);

} // namespace ui_kit
