#include "action_dialog.h"

#include "quorvanem/ui_kit/glyph_icon.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace config::detail {

namespace {

QPushButton* actionButton(const ActionButton& given, bool filled, QSize size, int fontSize,
                          QWidget* parent)
{
    auto* button = new QPushButton(given.text, parent);
    button->setObjectName(given.objectName);
    button->setFixedSize(size);
    button->setEnabled(given.enabled);
    if (!given.icon.isEmpty()) {
        button->setIcon(ui_kit::glyphIcon(given.icon, filled ? Qt::white : ui_kit::colors::primary,
                                          fontSize + 4));
        button->setIconSize(QSize(fontSize + 4, fontSize + 4));
    }
    const QString primary = ui_kit::colors::primary.name();
    const QString disabled = ui_kit::colors::disabledText.name();
    const QString sheet =
        filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                "border-radius: 6px; font-size: %3px; font-weight: 600; }"
                                " QPushButton:disabled { background: %4; color: %2; }")
                     .arg(primary, disabled)
                     .arg(fontSize)
                     .arg(ui_kit::colors::disabledFill.name())
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px "
                                "solid %1; border-radius: 6px; font-size: %3px; font-weight: 600; }"
                                " QPushButton:disabled { color: %2; border-color: %2; }")
                     .arg(primary, disabled)
                     .arg(fontSize);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

ActionDialog openActionDialog(QWidget* screen, const QString& objectName, const QString& title,
                              const ActionButton& filled, const ActionButton& outlined,
                              QSize buttonSize, int gap, int fontSize)
{
    auto* card = new QWidget;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(objectName, ui_kit::colors::card.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: 20px; font-weight: 600"));
    column->addWidget(heading);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(
        QStringLiteral("background: %1").arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(divider);

    ActionDialog dialog;
    dialog.filled = actionButton(filled, true, buttonSize, fontSize, card);
    column->addWidget(dialog.filled, 0, Qt::AlignHCenter);
    column->addSpacing(gap - column->spacing());
    dialog.outlined = actionButton(outlined, false, buttonSize, fontSize, card);
    column->addWidget(dialog.outlined, 0, Qt::AlignHCenter);
    dialog.overlay = ui_kit::OverlayDialog::open(screen->window(), card, true);
    return dialog;
}

} // namespace config::detail
