#include "quorvane_m/live_views/drag_session.h"

#include <QPointer>

namespace live_views {

DragSession& DragSession::instance()
{
    static DragSession session;
    return session;
}

void DragSession::begin()
{
    if (m_depth++ == 0)
        Q_EMIT started();
}

void DragSession::end()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        Q_EMIT ended();
}

void afterDrag(QObject* context, std::function<void()> action)
{
    auto& session = DragSession::instance();
    if (!session.isActive()) {
        action();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&session, &DragSession::ended, context,
                                   [connection, action = std::move(action)] {
                                       QObject::disconnect(*connection);
                                       action();
                                   });
}

} // namespace live_views
