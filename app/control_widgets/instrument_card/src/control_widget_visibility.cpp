#include "quorvane/instruments/control_widget_visibility.h"

#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QWidget>

namespace instruments {

ControlWidgetVisibility::ControlWidgetVisibility(QWidget* page) : QObject(page)
{
    setObjectName("controlWidgetVisibility");
}

void ControlWidgetVisibility::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged(visible);
}

ControlWidgetVisibility* ControlWidgetVisibility::nearest(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (auto* found =
                at->findChild<ControlWidgetVisibility*>(QString(), Qt::FindDirectChildrenOnly))
            return found;
    return nullptr;
}

bool ControlWidgetVisibility::of(const QWidget* widget)
{
    const auto* found = nearest(widget);
    return found ? found->visible() : true;
}

ControlWidgetVisibility* ControlWidgetVisibility::watch(QWidget* page)
{
    auto* visibility = new ControlWidgetVisibility(page);
    auto* watcher = new ui_kit::VisibilityWatcher(
        page, QStringLiteral("control_widget_visibility"),
        [visibility](double fraction) { visibility->setVisible(fraction > 0.0); });
    // Goes with the flag it feeds.
    watcher->setParent(visibility);
    return visibility;
}

} // namespace instruments
