#include "view_panel_layout.h"

#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace widget_settings::view_panels {

void indentRow(QWidget* row, int by)
{
    if (QLayout* layout = row->layout()) {
        QMargins margins = layout->contentsMargins();
        margins.setLeft(margins.left() + by);
        layout->setContentsMargins(margins);
    }
}

void limitValueWidth(panels::SettingsRow* row, int width)
{
    row->valueLabel()->setMaximumWidth(width);
}

void dimValue(panels::SettingsRow* row, bool dimmed)
{
    const QColor color = dimmed || row->isInert() ? ui_kit::colors::disabledText
                                                  : ui_kit::colors::white;
    row->valueLabel()->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; background: transparent;")
            .arg(color.name(QColor::HexArgb))
            .arg(panels::kRowValueSize));
}

} // namespace widget_settings::view_panels
