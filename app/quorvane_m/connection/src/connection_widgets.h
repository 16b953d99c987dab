/*
 * Builds labels and push buttons whose look is set through style sheets, as inline functions so
 * that several sources can include them. Each new widget belongs to the given parent; with a null
 * parent the caller has to see to its ownership.
 */
#pragma once

// The text and button looks that the connection screens share.

#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QPushButton>

namespace connection::detail {

inline QLabel* styledText(const QString& content, int size, QWidget* parent, bool bold = false,
                          const QColor& colour = ui_kit::colors::white)
{
    auto* label = new QLabel(content, parent);
    // HexArgb keeps the colour's alpha, as in #80ffffff for a half transparent white, which a
    // plain name() would drop.
    label->setStyleSheet(QString("color: %1; font-size: %2px; %3 background: transparent")
                             .arg(colour.name(QColor::HexArgb))
                             .arg(size)
                             .arg(bold ? "font-weight: bold;" : ""));
    return label;
}

// The disabled look uses fixed greys, so it is the same whatever colour is passed in.
inline QString primaryButtonStyle(const QColor& colour = ui_kit::colors::primary)
{
    return "QPushButton { background: " + colour.name() +
           "; color: white; border: none; border-radius: 6px; padding: 8px 18px; font-weight: "
           "bold; font-size: 14px; } QPushButton:disabled { background: #3A3A3A; color: #8A8A8A; }";
}

inline QPushButton* primaryButton(const QString& label, QWidget* parent,
                                  const QColor& colour = ui_kit::colors::primary)
{
    auto* button = new QPushButton(label, parent);
    // This is only a lower limit; a larger font can still make the button taller.
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setStyleSheet(primaryButtonStyle(colour));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace connection::detail
