#pragma once

// The text buttons of the app's dialogs, as tall as a touch target, named
// `name` so that tests and pages find them.

#include <QString>

class QPushButton;
class QWidget;

namespace ui_kit {

enum class DialogButtonKind
{
    // Text in the theme's primary colour.
    flat,
    // White text on the primary colour.
    raised,
    // Red text: the confirming button of a question whose action destroys something.
    destructive,
};

// The padding at each side of a dialog button's text; the white notification
// cards pad their flat buttons less (detail::kCardFlatButtonPadding).
inline constexpr int kDialogButtonPadding = 16;

QPushButton* dialogButton(const QString& text, const QString& name, QWidget* parent,
                          DialogButtonKind kind = DialogButtonKind::flat,
                          int sidePadding = kDialogButtonPadding);

} // namespace ui_kit
