#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui_kit {

VisibilityWatcher::VisibilityWatcher(QWidget* target, QString key,
                                     std::function<void(double)> onChanged)
    : QObject(target), m_target(target), m_key(std::move(key)), m_onChanged(std::move(onChanged))
{
    watchChain();
    schedule();
}

double VisibilityWatcher::measure(const QWidget* widget)
{
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return 0.0;
    const QWidget* window = widget->window();
    if (window->isMinimized())
        return 0.0;
    const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QRect shown = whole;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    if (shown.isEmpty())
        return 0.0;
    return double(shown.width()) * shown.height() / (double(whole.width()) * whole.height());
}

void VisibilityWatcher::watchChain()
{
    for (const auto& w : m_chain)
        if (w)
            w->removeEventFilter(this);
    m_chain.clear();
    for (QWidget* w = m_target; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain.emplace_back(w);
    }
}

void VisibilityWatcher::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &VisibilityWatcher::check);
}

void VisibilityWatcher::check()
{
    m_scheduled = false;
    const double fraction = measure(m_target);
    if (fraction == m_reported)
        return;
    m_reported = fraction;
    if (m_onChanged)
        m_onChanged(fraction);
}

bool VisibilityWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchChain();
        schedule();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui_kit
