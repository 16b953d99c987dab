#include "quorvanem/ui_kit/property_list_tile.h"

#include "quorvanem/ui_kit/window_width_watcher.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

namespace ui_kit {

PropertyListTile::PropertyListTile(QWidget* title, QWidget* value, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent), m_title(title), m_value(value), m_onTap(std::move(onTap)),
      m_grid(new QGridLayout(this))
{
    setObjectName("PropertyListTile");
    m_title->setParent(this);
    m_value->setParent(this);
    m_grid->setSpacing(0);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    new WindowWidthWatcher(this, [this](int) { relayout(); });
    relayout();
}

void PropertyListTile::relayout()
{
    const bool wide = isWideWindow(window()->width());
    if (m_laidOut && wide == m_wide)
        return;
    m_laidOut = true;
    m_wide = wide;
    m_grid->removeWidget(m_title);
    m_grid->removeWidget(m_value);
    for (int i = 0; i < 2; ++i) {
        m_grid->setColumnStretch(i, 0);
        m_grid->setRowStretch(i, 0);
    }
    if (wide) {
        m_grid->setContentsMargins(20, 5, 20, 5);
        m_grid->addWidget(m_title, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->addWidget(m_value, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
    } else {
        m_grid->setContentsMargins(15, 2, 0, 2);
        m_grid->addWidget(m_title, 0, 0, Qt::AlignLeft);
        m_grid->addWidget(m_value, 1, 0, Qt::AlignLeft);
        m_grid->setColumnStretch(0, 1);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PropertyListTile::paintEvent(QPaintEvent*)
{
    if (!m_pressed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 30));
}

void PropertyListTile::mousePressEvent(QMouseEvent* event)
{
    if (!m_onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void PropertyListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_onTap || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

} // namespace ui_kit
