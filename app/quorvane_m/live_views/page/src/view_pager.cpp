#include "quorvane_m/live_views/view_pager.h"

#include "quorvane_m/live_views/drag_session.h"
#include "quorvane_m/live_views/live_page_controller.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace live_views {

namespace {

// A release faster than this (pages per second) goes on to the next page in
// its direction, however little the page moved.
constexpr double kFlingVelocity = 1.5;
constexpr qint64 kStillMs = 100;

} // namespace

ViewPager::ViewPager(LivePageController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller)
{
    setObjectName(QStringLiteral("ViewPager"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_position = std::max(0.0, controller.position());
    controller.attach(this);
    // A box drag takes the pointer over; the press it began with is not a swipe.
    connect(&DragSession::instance(), &DragSession::started, this, [this] { cancelPress(); });
    m_clock.start();
}

ViewPager::~ViewPager()
{
    if (m_controller)
        m_controller->detach(this);
}

void ViewPager::setPages(int count, PageBuilder builder, PageIdentity identity)
{
    m_count = std::max(0, count);
    m_builder = std::move(builder);
    m_identity = std::move(identity);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        const int index = it->first;
        const bool gone = index >= m_count || !it->second.widget ||
                          (m_identity && m_identity(index) != it->second.identity);
        ++it;
        if (gone)
            dropPage(index);
    }
    const double limited = clamped(m_position);
    if (limited != m_position)
        setPosition(limited);
    else
        ensurePages();
}

void ViewPager::reset()
{
    std::vector<int> indices;
    for (const auto& [index, built] : m_pages)
        indices.push_back(index);
    for (int index : indices)
        dropPage(index);
    ensurePages();
}

void ViewPager::setSwipeEnabled(bool enabled)
{
    m_swipeEnabled = enabled;
    if (!enabled)
        cancelPress();
}

QWidget* ViewPager::pageAt(int index) const
{
    const auto found = m_pages.find(index);
    return found == m_pages.end() ? nullptr : found->second.widget.data();
}

std::vector<int> ViewPager::builtPages() const
{
    std::vector<int> indices;
    for (const auto& [index, built] : m_pages) {
        if (built.widget)
            indices.push_back(index);
    }
    return indices;
}

bool ViewPager::isSettling() const
{
    return m_settle && m_settle->state() == QAbstractAnimation::Running;
}

void ViewPager::jumpTo(int page)
{
    stopSettling();
    setPosition(clamped(page));
}

void ViewPager::animateTo(int page)
{
    stopSettling();
    const double target = clamped(page);
    if (target == m_position) {
        setPosition(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_position);
    animation->setEndValue(target);
    animation->setDuration(kSettleMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toDouble()); });
    // The last step lands exactly on the page.
    connect(animation, &QVariantAnimation::finished, this, [this, target] { setPosition(target); });
    m_settle = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double ViewPager::clamped(double position) const
{
    const double last = std::max(0, m_count - 1);
    return std::clamp(position, 0.0, last);
}

void ViewPager::setPosition(double position)
{
    m_position = position;
    ensurePages();
    layoutPages();
    if (m_controller)
        m_controller->setPosition(position);
}

void ViewPager::ensurePages()
{
    if (m_count == 0) {
        std::vector<int> indices;
        for (const auto& [index, built] : m_pages)
            indices.push_back(index);
        for (int index : indices)
            dropPage(index);
        return;
    }
    const int first = std::max(0, static_cast<int>(std::floor(m_position)) - 1);
    const int last = std::min(m_count - 1, static_cast<int>(std::ceil(m_position)) + 1);
    std::vector<int> far;
    for (const auto& [index, built] : m_pages) {
        if (index < first || index > last)
            far.push_back(index);
    }
    for (int index : far)
        dropPage(index);
    for (int index = first; index <= last; ++index) {
        auto& built = m_pages[index];
        if (built.widget || !m_builder)
            continue;
        built.identity = m_identity ? m_identity(index) : QString();
        built.widget = m_builder(index, this);
        if (built.widget) {
            built.widget->setGeometry(rect().translated(
                static_cast<int>(std::lround((index - m_position) * width())), 0));
            built.widget->show();
        }
    }
    layoutPages();
}

void ViewPager::layoutPages()
{
    for (const auto& [index, built] : m_pages) {
        if (!built.widget)
            continue;
        const int x = static_cast<int>(std::lround((index - m_position) * width()));
        built.widget->setGeometry(x, 0, width(), height());
    }
}

void ViewPager::dropPage(int index)
{
    const auto found = m_pages.find(index);
    if (found == m_pages.end())
        return;
    if (QWidget* widget = found->second.widget) {
        widget->hide();
        widget->deleteLater();
    }
    m_pages.erase(found);
}

void ViewPager::stopSettling()
{
    if (m_settle) {
        m_settle->disconnect(this);
        m_settle->stop();
    }
}

void ViewPager::cancelPress()
{
    m_pressed = false;
    m_dragging = false;
}

int ViewPager::settleTarget(double velocity) const
{
    if (velocity > kFlingVelocity)
        return static_cast<int>(std::ceil(m_position));
    if (velocity < -kFlingVelocity)
        return static_cast<int>(std::floor(m_position));
    return static_cast<int>(std::lround(m_position));
}

void ViewPager::mousePressEvent(QMouseEvent* event)
{
    if (!m_swipeEnabled || event->button() != Qt::LeftButton || m_count == 0) {
        event->ignore();
        return;
    }
    stopSettling();
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = event->position().toPoint();
    m_pressPosition = m_position;
    m_lastAt = m_clock.elapsed();
    m_lastX = event->position().x();
    m_velocity = 0.0;
    event->accept();
}

void ViewPager::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || width() <= 0) {
        event->ignore();
        return;
    }
    const double dx = event->position().x() - m_pressPoint.x();
    if (!m_dragging) {
        const double dy = event->position().y() - m_pressPoint.y();
        if (std::abs(dx) < QApplication::startDragDistance() || std::abs(dx) < std::abs(dy))
            return;
        m_dragging = true;
    }
    const qint64 now = m_clock.elapsed();
    if (now > m_lastAt) {
        // Pages per second; a drag to the left moves towards later pages.
        m_velocity = -(event->position().x() - m_lastX) / width() * 1000.0 /
                     static_cast<double>(now - m_lastAt);
        m_lastAt = now;
        m_lastX = event->position().x();
    }
    setPosition(clamped(m_pressPosition - dx / width()));
    event->accept();
}

void ViewPager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool dragged = m_dragging;
    cancelPress();
    // A pointer held still before the release flings nothing.
    const double velocity = m_clock.elapsed() - m_lastAt > kStillMs ? 0.0 : m_velocity;
    if (dragged)
        animateTo(settleTarget(velocity));
    event->accept();
}

void ViewPager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

} // namespace live_views
