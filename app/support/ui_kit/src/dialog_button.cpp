#include "quorvanem/ui_kit/dialog_button.h"

#include "quorvanem/ui_kit/theme.h"

#include <QPushButton>

namespace ui_kit {

QPushButton* dialogButton(const QString& text, const QString& name, QWidget* parent,
                          DialogButtonKind kind, int sidePadding)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    // The return key of a dialog's field never presses a button of it.
    button->setAutoDefault(false);
    if (kind == DialogButtonKind::raised) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; "
                                             "border: none; border-radius: 4px; font-size: 15px; "
                                             "font-weight: 600; padding: 0 %2px; }")
                                  .arg(colors::primary.name())
                                  .arg(sidePadding));
        return button;
    }
    button->setFlat(true);
    const QColor color = kind == DialogButtonKind::destructive ? colors::red : colors::primary;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-size: 15px; font-weight: 600; "
                                         "padding: 0 %2px; }")
                              .arg(color.name())
                              .arg(sidePadding));
    return button;
}

} // namespace ui_kit
