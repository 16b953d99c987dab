#include "quorvane_m/live_views/live_view_visibility_scope.h"

#include "quorvane/instruments/control_widget_visibility.h"
#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QPointer>
#include <QVBoxLayout>

namespace live_views {

QString LiveViewVisibilityScope::watcherKey(int pageIndex)
{
    return QStringLiteral("live_view_visibility_") + QString::number(pageIndex);
}

LiveViewVisibilityScope::LiveViewVisibilityScope(int pageIndex, QWidget* content,
                                                 CaptureBoundaryKey boundary, QWidget* parent)
    : QWidget(parent), m_pageIndex(pageIndex), m_key(std::move(boundary)),
      m_boundary(new QWidget(this)), m_visibility(new instruments::ControlWidgetVisibility(this))
{
    setObjectName(QStringLiteral("LiveViewVisibilityScope"));
    m_boundary->setObjectName(QStringLiteral("LiveViewCaptureBoundary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_boundary);
    auto* inner = new QVBoxLayout(m_boundary);
    inner->setContentsMargins(0, 0, 0, 0);
    if (content)
        inner->addWidget(content);
    if (m_key)
        m_key->attach(m_boundary);
    // Reports after this scope is gone never arrive: the watcher goes with it.
    QPointer<instruments::ControlWidgetVisibility> flag(m_visibility);
    new ui_kit::VisibilityWatcher(this, watcherKey(pageIndex), [flag](double fraction) {
        if (flag)
            flag->setVisible(fraction > 0.0);
    });
}

LiveViewVisibilityScope::~LiveViewVisibilityScope()
{
    // A newer page of the same view may hold the key by now.
    if (m_key && m_key->widget() == m_boundary)
        m_key->detach();
}

bool LiveViewVisibilityScope::isPageVisible() const
{
    return m_visibility->visible();
}

} // namespace live_views
