/*
 * Turns mouse events on watched rows into taps and long presses, reported by the row's blockId
 * property. All rows share one pending press, which the timer, the release or a context menu event
 * settles.
 */
#include "quorvane_m/shell/row_presses.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace shell {

RowPresses::RowPresses(common::Clock& clock, std::chrono::milliseconds longPress, Actions actions)
    : m_clock(clock), m_longPress(longPress), m_actions(std::move(actions))
{}

void RowPresses::watch(QWidget* row)
{
    row->installEventFilter(this);
}

bool RowPresses::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<QWidget*>(watched);
    const QString id = row ? row->property("blockId").toString() : QString();
    if (id.isEmpty() || (m_actions.inert && m_actions.inert()))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = id;
            m_longPressFired = false;
            // Fires while the button is still down, and the flag keeps the later release from
            // counting as a tap. With a 500 ms limit, releasing at 300 ms inside the row is a tap.
            m_pressTimer = m_clock.startTimer(m_longPress, [this, id] {
                m_pressTimer.reset();
                m_longPressFired = true;
                m_actions.longPress(id);
            });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_pressed == id) {
            m_pressTimer.reset();
            m_pressed.clear();
            // Qt sends the release to the pressed widget even when the pointer has left it, so
            // dragging off the row cancels the tap.
            const bool inside =
                row->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (!m_longPressFired && inside)
                m_actions.tap(id);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        m_pressTimer.reset();
        m_pressed.clear();
        m_actions.longPress(id);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell
