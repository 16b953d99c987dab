#include "quorvane_m/live_views/live_page_controller.h"

#include "quorvane_m/live_views/view_pager.h"

#include <cmath>

namespace live_views {

LivePageController::LivePageController(QObject* parent) : QObject(parent) {}

bool LivePageController::hasClients() const
{
    return !m_pager.isNull();
}

ViewPager* LivePageController::pager() const
{
    return m_pager.data();
}

void LivePageController::jumpTo(int page)
{
    if (m_pager) {
        m_pager->jumpTo(page);
        return;
    }
    setPosition(page < 0 ? 0.0 : page);
}

void LivePageController::attach(ViewPager* pager)
{
    if (m_pager == pager)
        return;
    m_pager = pager;
    Q_EMIT clientsChanged();
}

void LivePageController::detach(ViewPager* pager)
{
    if (m_pager != pager)
        return;
    m_pager.clear();
    Q_EMIT clientsChanged();
}

void LivePageController::setPosition(double position)
{
    if (position == m_position)
        return;
    m_position = position;
    const int nearest = static_cast<int>(std::lround(position));
    Q_EMIT positionChanged(position);
    if (nearest != m_page) {
        m_page = nearest;
        Q_EMIT pageChanged(nearest);
    }
}

} // namespace live_views
