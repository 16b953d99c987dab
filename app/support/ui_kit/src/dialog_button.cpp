#include "quorvanem/ui_kit/dialog_button.h"

#include "quorvanem/ui_kit/theme.h"

#include <QPushButton>

namespace ui_kit {

QPushButton* dialogButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setMinimumHeight(kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-size: 15px; font-weight: 600; "
                                         "padding: 0 16px; }")
                              .arg(colors::primary.name()));
    return button;
}

} // namespace ui_kit
