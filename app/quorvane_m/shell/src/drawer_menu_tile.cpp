#include "quorvane_m/shell/drawer_menu_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace shell {

DrawerMenuTile::DrawerMenuTile(const QString& icon, const QString& label,
                               std::function<void()> action, const QColor& color, QWidget* parent)
    : QWidget(parent), m_label(label), m_action(std::move(action))
{
    setObjectName("DrawerMenuTile");
    setMinimumHeight(ui_kit::kTouchTarget);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    const QString colorName = color.name(QColor::HexArgb);
    auto* iconLabel = new QLabel(icon, this);
    iconLabel->setFont(ui_kit::iconFont(22));
    iconLabel->setStyleSheet("color: " + colorName);
    auto* text = new QLabel(label, this);
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    text->setStyleSheet("color: " + colorName);
    row->addWidget(iconLabel);
    row->addWidget(text, 1);
}

void DrawerMenuTile::trigger()
{
    if (m_action)
        m_action();
}

void DrawerMenuTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
}

void DrawerMenuTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space)
        trigger();
    else
        QWidget::keyPressEvent(event);
}

QWidget* makeDrawerCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    QFont font = caption->font();
    font.setPixelSize(12);
    caption->setFont(font);
    caption->setStyleSheet("color: " + ui_kit::colors::grey.name() + "; padding: 8px 16px 0 16px");
    return caption;
}

QWidget* makeDrawerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background: " + ui_kit::colors::divider.name(QColor::HexArgb));
    return line;
}

} // namespace shell
