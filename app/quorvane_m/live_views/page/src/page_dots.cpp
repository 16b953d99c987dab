/*
 * Paints a row of page dots and, in narrow windows, lets a tap jump to a page. The current
 * position is read from the controller at each paint, and its positionChanged signal only asks for
 * a repaint, so no page is stored here. A tap is a press and a release joined by m_pressed.
 */
#include "quorvane_m/live_views/page_dots.h"

#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace live_views {

PageDots::PageDots(LivePageController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("PageDots"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    connect(&controller, &LivePageController::positionChanged, this, [this] { update(); });
}

void PageDots::setCount(int count)
{
    m_count = std::max(0, count);
    updateGeometry();
    update();
}

// Depends on the width of the whole window, not of this widget, and feeds sizeHint(), hence the
// updateGeometry() call on resize.
int PageDots::dotSize() const
{
    return window()->width() > kWideAbove ? 16 : 10;
}

QSize PageDots::sizeHint() const
{
    return {0, dotSize() + 2 * kPadding};
}

// Centres the row: three dots of 10 take 30 plus two gaps, and half of the remaining width goes to
// the left.
QRectF PageDots::dotRect(int index) const
{
    const double size = dotSize();
    const double total = m_count * size + std::max(0, m_count - 1) * kSpacing;
    const double left = (width() - total) / 2.0;
    return {left + index * (size + kSpacing), (height() - size) / 2.0, size, size};
}

QRectF PageDots::activeRect() const
{
    if (m_count == 0)
        return {};
    // Needs at least one dot: with a count of 0 the upper bound would be -1, below the lower one,
    // which std::clamp doesn't allow.
    const double position = std::clamp(m_controller.position(), 0.0, m_count - 1.0);
    const int from = static_cast<int>(std::floor(position));
    const double fraction = position - from;
    const QRectF dot = dotRect(from);
    if (fraction <= 0.0 || from + 1 >= m_count)
        return dot;
    // The front reaches the next dot over the first half of the swipe, the
    // back follows over the second.
    const double step = dotSize() + kSpacing;
    // At a quarter of the way the right edge has moved half a step and the left none; at three
    // quarters the right has moved a full step and the left half of one.
    const double right = dot.right() + std::min(1.0, fraction * 2.0) * step;
    const double left = dot.left() + std::max(0.0, fraction * 2.0 - 1.0) * step;
    return {left, dot.top(), right - left, dot.height()};
}

void PageDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui_kit::colors::bar);
    if (m_count == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor inactive = ui_kit::colors::white;
    inactive.setAlphaF(0.3);
    painter.setBrush(inactive);
    // Corner radius 16, never more than half the dot.
    const double radius = std::min(16.0, dotSize() / 2.0);
    for (int index = 0; index < m_count; ++index)
        painter.drawRoundedRect(dotRect(index), radius, radius);
    painter.setBrush(ui_kit::colors::white);
    painter.drawRoundedRect(activeRect(), radius, radius);
}

bool PageDots::respondsToTaps() const
{
    return m_tappable && m_count > 1 && window()->width() <= kNarrowUpTo;
}

// Taps between dots count too. On a tie the left dot wins, as the comparison is strict.
int PageDots::dotNearest(double x) const
{
    if (m_count == 0)
        return -1;
    int nearest = 0;
    for (int index = 1; index < m_count; ++index) {
        if (std::abs(dotRect(index).center().x() - x) < std::abs(dotRect(nearest).center().x() - x))
            nearest = index;
    }
    return nearest;
}

void PageDots::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && respondsToTaps();
    if (m_pressed)
        event->accept();
    else
        event->ignore();
}

void PageDots::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    // Letting go outside cancels the tap. Asking respondsToTaps() again covers a change since the
    // press and ensures that dotNearest() has dots to choose from.
    if (rect().contains(event->position().toPoint()) && respondsToTaps())
        m_controller.jumpTo(dotNearest(event->position().x()));
}

void PageDots::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}

} // namespace live_views
