#include "press_tile.h"

#include "quorvanem/ui_kit/theme.h"

#include <QMouseEvent>

namespace signals_page::detail {

PressTile::PressTile(QObject& receiver, std::function<void()> onTap,
                     std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent), m_receiver(&receiver), m_onTap(std::move(onTap)),
      m_onLongPress(std::move(onLongPress))
{
    setMinimumHeight(ui_kit::kTouchTarget);
    if (m_onTap || m_onLongPress)
        setCursor(Qt::PointingHandCursor);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    QObject::connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        // Later: the handler may rebuild the list, this row included.
        QMetaObject::invokeMethod(m_receiver, m_onLongPress, Qt::QueuedConnection);
    });
}

void PressTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_longPressed = false;
    if (m_onLongPress)
        m_longPress.start();
}

void PressTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    m_longPress.stop();
    if (m_longPressed || !m_onTap)
        return;
    // Later: the tap may close the page or rebuild the list under this row.
    QMetaObject::invokeMethod(m_receiver, m_onTap, Qt::QueuedConnection);
}

} // namespace signals_page::detail
