#include "view_panel_layout.h"

#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace widget_settings::view_panels {

QWidget* dividerLine(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setObjectName("SettingsPanelDivider");
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    return divider;
}

panels::PanelColumn* addRowsUnderDividers(QWidget& panel, std::initializer_list<QWidget*> rows)
{
    auto* outer = new QVBoxLayout(&panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(dividerLine(&panel));
    auto* column = new panels::PanelColumn(&panel);
    for (QWidget* row : rows)
        column->addRow(row);
    outer->addWidget(column);
    return column;
}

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
