#include "quorvane_m/live_views/view_pager.h"

#include "quorvane_m/live_views/drag_session.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/live_views/split_panel.h"
#include "quorvanem/ui_kit/sideways_drags.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QTouchEvent>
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
    // Presses on the pages' content reach their own widgets first.
    qApp->installEventFilter(this);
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
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_pressed = false;
    m_dragging = false;
    m_claimed = false;
    m_childPress.reset();
}

int ViewPager::settleTarget(double velocity) const
{
    if (velocity > kFlingVelocity)
        return static_cast<int>(std::ceil(m_position));
    if (velocity < -kFlingVelocity)
        return static_cast<int>(std::floor(m_position));
    return static_cast<int>(std::lround(m_position));
}

void ViewPager::beginPress(QPointF at)
{
    stopSettling();
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = at.toPoint();
    m_pressPosition = m_position;
    m_lastAt = m_clock.elapsed();
    m_lastX = at.x();
    m_velocity = 0.0;
}

void ViewPager::followPointer(QPointF at)
{
    const qint64 now = m_clock.elapsed();
    if (now > m_lastAt) {
        // Pages per second; a drag to the left moves towards later pages.
        m_velocity = -(at.x() - m_lastX) / width() * 1000.0 / static_cast<double>(now - m_lastAt);
        m_lastAt = now;
        m_lastX = at.x();
    }
    const double dx = at.x() - m_pressPoint.x();
    setPosition(clamped(m_pressPosition - dx / width()));
}

void ViewPager::releasePointer()
{
    const bool dragged = m_dragging;
    cancelPress();
    // A pointer held still before the release flings nothing.
    const double velocity = m_clock.elapsed() - m_lastAt > kStillMs ? 0.0 : m_velocity;
    if (dragged)
        animateTo(settleTarget(velocity));
}

void ViewPager::mousePressEvent(QMouseEvent* event)
{
    // Nothing on the page took it: the pager follows it from here.
    m_childPress.reset();
    if (!m_swipeEnabled || event->button() != Qt::LeftButton || m_count == 0) {
        event->ignore();
        return;
    }
    beginPress(event->position());
    event->accept();
}

void ViewPager::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_claimed || !(event->buttons() & Qt::LeftButton) || width() <= 0) {
        event->ignore();
        return;
    }
    if (!m_dragging) {
        const double dx = event->position().x() - m_pressPoint.x();
        const double dy = event->position().y() - m_pressPoint.y();
        if (std::abs(dx) < QApplication::startDragDistance() || std::abs(dx) < std::abs(dy))
            return;
        m_dragging = true;
    }
    followPointer(event->position());
    event->accept();
}

void ViewPager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || m_claimed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    releasePointer();
    event->accept();
}

bool ViewPager::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                       type == QEvent::MouseButtonRelease;
    const bool touch = type == QEvent::TouchBegin || type == QEvent::TouchUpdate ||
                       type == QEvent::TouchEnd || type == QEvent::TouchCancel;
    if ((!mouse && !touch) || m_cancelling || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // Once claimed, the pointer is the swipe's wherever its events go: the
    // content that had the press may be rebuilt away while the page turns.
    if (!m_claimed && (receiver == this || !isAncestorOf(receiver)))
        return false;
    return mouse ? filterMouse(receiver, static_cast<QMouseEvent*>(event))
                 : filterTouch(receiver, static_cast<QTouchEvent*>(event));
}

bool ViewPager::filterMouse(QWidget* receiver, QMouseEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return m_claimed;
        // The same press on its way up to the parents that ignored it.
        if (m_childPress && !m_childPress->touch && m_childPress->timestamp == event->timestamp())
            return false;
        if (m_claimed)
            return true;
        m_childPress.reset();
        if (m_pressed || !m_swipeEnabled || m_count == 0 ||
            keepsSidewaysDrags(receiver, event->position().toPoint()))
            return false;
        m_childPress = ChildPress{event->globalPosition(), event->timestamp(), false, -1};
        return false;
    }
    case QEvent::MouseMove:
        if (!m_childPress || m_childPress->touch || !(event->buttons() & Qt::LeftButton))
            return false;
        return trackChildPointer(receiver, event->globalPosition(), event->timestamp());
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton && m_pressed && !m_claimed) {
            // The press came up from content that ignored it, and the content keeps its
            // release: that ends the pager's press too, else no later press would be watched.
            const bool dragged = m_dragging;
            releasePointer();
            return dragged;
        }
        if (!m_childPress || m_childPress->touch || event->button() != Qt::LeftButton)
            return false;
        return endChildPointer();
    default:
        return false;
    }
}

bool ViewPager::filterTouch(QWidget* receiver, QTouchEvent* event)
{
    const auto& points = event->points();
    switch (event->type()) {
    case QEvent::TouchBegin: {
        if (m_childPress && m_childPress->touch && m_childPress->timestamp == event->timestamp())
            return false;
        if (m_claimed)
            return true;
        m_childPress.reset();
        if (points.size() != 1 || m_pressed || !m_swipeEnabled || m_count == 0 ||
            keepsSidewaysDrags(receiver, points.front().position().toPoint()))
            return false;
        m_childPress = ChildPress{points.front().globalPosition(), event->timestamp(), true,
                                  points.front().id()};
        return false;
    }
    case QEvent::TouchUpdate: {
        if (!m_childPress || !m_childPress->touch)
            return false;
        const QEventPoint* point = nullptr;
        for (const auto& candidate : points) {
            if (candidate.id() == m_childPress->touchId)
                point = &candidate;
        }
        // A second finger before the claim makes it the content's pinch.
        if (!m_claimed && (points.size() > 1 || !point)) {
            m_childPress.reset();
            return false;
        }
        if (!point)
            return true;
        if (point->state() == QEventPoint::Released)
            return endChildPointer();
        return trackChildPointer(receiver, point->globalPosition(), event->timestamp());
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (!m_childPress || !m_childPress->touch)
            return false;
        return endChildPointer();
    default:
        return false;
    }
}

bool ViewPager::keepsSidewaysDrags(QWidget* receiver, QPoint at) const
{
    for (QWidget* widget = receiver; widget && widget != this; widget = widget->parentWidget()) {
        if (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || ui_kit::keepsSidewaysDrags(*widget))
            return true;
    }
    // A divider has no widget of its own: the press lands on its panel.
    if (auto* panel = qobject_cast<SplitPanel*>(receiver); panel && panel->isResizable()) {
        const int dividers = static_cast<int>(panel->controller()->areas().size()) - 1;
        for (int index = 0; index < dividers; ++index) {
            if (panel->dividerRect(index).contains(at))
                return true;
        }
    }
    return false;
}

bool ViewPager::trackChildPointer(QWidget* receiver, QPointF global, quint64 timestamp)
{
    if (m_claimed) {
        followPointer(mapFromGlobal(global));
        return true;
    }
    const QPointF travel = global - m_childPress->pressGlobal;
    const double slop = QGuiApplication::styleHints()->startDragDistance();
    const double dx = std::abs(travel.x());
    const double dy = std::abs(travel.y());
    if (dx < slop && dy < slop)
        return false;
    // Decided at the slop: clearly sideways and not held first is a swipe,
    // anything else stays the content's.
    const bool sideways = dx >= slop && dx >= 2.0 * dy;
    // By the events' own times: how long the operator held, not how long
    // the app took to deliver.
    const bool held = timestamp >= m_childPress->timestamp + kHoldMs;
    if (!sideways || held || !m_swipeEnabled || m_count == 0 || width() <= 0) {
        m_childPress.reset();
        return false;
    }
    const ChildPress press = *m_childPress;
    cancelChildGesture(receiver, press.touch);
    beginPress(mapFromGlobal(press.pressGlobal));
    m_childPress = press;
    m_dragging = true;
    m_claimed = true;
    // The content that had the press may be rebuilt while the page turns;
    // the rest of the drag comes here whatever becomes of it.
    if (!press.touch)
        grabMouse();
    followPointer(mapFromGlobal(global));
    return true;
}

bool ViewPager::endChildPointer()
{
    if (!m_claimed) {
        m_childPress.reset();
        return false;
    }
    releasePointer();
    return true;
}

void ViewPager::cancelChildGesture(QWidget* receiver, bool touch)
{
    QPointer<QWidget> target(receiver);
    m_cancelling = true;
    // What follows touch points (a chart, a map's pinch) ends its gesture on
    // a cancel; other widgets ignore it.
    QTouchEvent cancel(QEvent::TouchCancel, QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(receiver, &cancel);
    if (!touch && target) {
        // A release far outside ends a press without a click or a tap.
        const QPointF outside(-100000.0, -100000.0);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, target->mapToGlobal(outside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
    m_cancelling = false;
}

void ViewPager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

} // namespace live_views
