#include "quorvanem/ui_kit/window_width_watcher.h"

#include <QEvent>
#include <QWidget>

namespace ui_kit {

WindowWidthWatcher::WindowWidthWatcher(QWidget* widget, std::function<void(int)> onWidth)
    : QObject(widget), m_widget(widget), m_onWidth(std::move(onWidth))
{
    m_widget->installEventFilter(this);
}

int WindowWidthWatcher::windowWidth() const
{
    return m_widget->window()->width();
}

void WindowWidthWatcher::followWindow()
{
    QWidget* top = m_widget->window();
    if (top == m_window)
        return;
    // The widget's own filter stays; only a separate window is let go.
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = top;
    if (m_window != m_widget)
        m_window->installEventFilter(this);
    m_onWidth(windowWidth());
}

bool WindowWidthWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The window is checked again on show too: a grandparent may have moved
    // the widget to another window without telling it.
    if (watched == m_widget &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        followWindow();
    else if (watched == m_window && event->type() == QEvent::Resize)
        m_onWidth(windowWidth());
    return QObject::eventFilter(watched, event);
}

} // namespace ui_kit
