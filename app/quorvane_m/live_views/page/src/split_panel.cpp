/*
 * Places child widgets side by side or stacked, sized by the flexes of the controller's areas,
 * with draggable dividers in the gaps. Child i belongs to area i. Geometry is worked out from the
 * controller whenever it is needed, so layout, painting and hit tests agree. A drag writes new
 * flexes into the controller, whose changed signal leads back to relayout(), and the resized
 * callback runs only on release.
 */
#include "quorvane_m/live_views/split_panel.h"

#include "quorvanem/ui_kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace live_views {

SplitPanel::SplitPanel(SplitControllerRef controller, std::vector<QWidget*> children,
                       bool resizable, std::function<void()> resized, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_resizable(resizable),
      m_resized(std::move(resized))
{
    setObjectName(QStringLiteral("SplitPanel"));
    for (QWidget* child : children) {
        if (child)
            child->setParent(this);
        // A null child is stored as well, so that the later children keep the index of their area.
        m_children.emplace_back(child);
    }
    // Without tracking, Qt sends moves only while a button is down, and the cursor couldn't change
    // on hover.
    if (m_resizable)
        setMouseTracking(true);
    // Flex changes move the areas; the areas themselves are the layout's to rebuild.
    connect(m_controller.get(), &MovableMultiSplitViewController::changed, this,
            [this] { relayout(); });
}

bool SplitPanel::horizontal() const
{
    return m_controller->axis() == SplitAxis::horizontal;
}

int SplitPanel::length() const
{
    return horizontal() ? width() : height();
}

// Shares the space left after the dividers in proportion to flex: with 400 available, flexes 1 and
// 3 give 100 and 300. A negative flex counts as 0, and if no area has a positive one, all get
// equal shares.
std::vector<double> SplitPanel::lengths() const
{
    const auto& areas = m_controller->areas();
    std::vector<double> result(areas.size(), 0.0);
    if (areas.empty())
        return result;
    const double available =
        std::max(0, length() - kDividerThickness * static_cast<int>(areas.size() - 1));
    double total = 0.0;
    for (const auto& area : areas)
        total += std::max(0.0, area.flexOr1());
    for (std::size_t i = 0; i < areas.size(); ++i)
        result[i] = total > 0.0 ? available * std::max(0.0, areas[i].flexOr1()) / total
                                : available / static_cast<double>(areas.size());
    return result;
}

std::vector<QRect> SplitPanel::areaRects() const
{
    std::vector<QRect> rects;
    const auto sizes = lengths();
    // The exact position is carried along and only its copies are rounded, so rounding errors
    // don't add up from area to area.
    double at = 0.0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int from = static_cast<int>(std::lround(at));
        // The last area takes what rounding left over.
        const int to =
            i + 1 == sizes.size() ? length() : static_cast<int>(std::lround(at + sizes[i]));
        rects.push_back(horizontal() ? QRect(from, 0, std::max(0, to - from), height())
                                     : QRect(0, from, width(), std::max(0, to - from)));
        at += sizes[i] + kDividerThickness;
    }
    return rects;
}

QRect SplitPanel::dividerRect(int index) const
{
    const auto rects = areaRects();
    if (index < 0 || index + 1 >= static_cast<int>(rects.size()))
        return {};
    const QRect& first = rects[static_cast<std::size_t>(index)];
    const QRect& second = rects[static_cast<std::size_t>(index) + 1];
    // QRect::right() is the last pixel inside, hence the ones: a first area 100 wide from 0 has
    // right() 99, and the divider starts at 100.
    return horizontal() ? QRect(first.right() + 1, 0, second.left() - first.right() - 1, height())
                        : QRect(0, first.bottom() + 1, width(), second.top() - first.bottom() - 1);
}

void SplitPanel::relayout()
{
    const auto rects = areaRects();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i])
            continue;
        if (i < rects.size()) {
            m_children[i]->setGeometry(rects[i]);
            m_children[i]->show();
        } else {
            // A child with no area left is hidden, not deleted.
            m_children[i]->hide();
        }
    }
    update();
}

void SplitPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SplitPanel::paintEvent(QPaintEvent*)
{
    if (!m_resizable)
        return;
    // A grooved divider: three short ridges across its middle.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = static_cast<int>(m_controller->areas().size());
    for (int index = 0; index + 1 < count; ++index) {
        const QRectF divider = dividerRect(index);
        if (divider.isEmpty())
            continue;
        const QPointF centre = divider.center();
        QColor ridge = ui_kit::colors::white;
        ridge.setAlphaF(m_drag && m_drag->divider == index ? 0.9 : 0.45);
        painter.setPen(QPen(ridge, 2.0, Qt::SolidLine, Qt::RoundCap));
        for (int offset = -4; offset <= 4; offset += 4) {
            if (horizontal())
                painter.drawLine(QPointF(centre.x() + offset, centre.y() - 10),
                                 QPointF(centre.x() + offset, centre.y() + 10));
            else
                painter.drawLine(QPointF(centre.x() - 10, centre.y() + offset),
                                 QPointF(centre.x() + 10, centre.y() + offset));
        }
    }
}

int SplitPanel::dividerAt(const QPoint& point) const
{
    const int count = static_cast<int>(m_controller->areas().size());
    for (int index = 0; index + 1 < count; ++index) {
        if (dividerRect(index).contains(point))
            return index;
    }
    return -1;
}

void SplitPanel::mousePressEvent(QMouseEvent* event)
{
    const int divider = m_resizable && event->button() == Qt::LeftButton
                            ? dividerAt(event->position().toPoint())
                            : -1;
    if (divider < 0) {
        // An ignored press goes on to the parent widget, which may be an outer panel with dividers
        // of its own.
        event->ignore();
        return;
    }
    const auto sizes = lengths();
    const auto& areas = m_controller->areas();
    // Lengths and flexes are kept as they were at the press. Each move starts from them and not
    // from the last move, so rounding doesn't build up and dragging back restores the sizes.
    Drag drag;
    drag.divider = divider;
    drag.pressAt = horizontal() ? event->position().toPoint().x() : event->position().toPoint().y();
    drag.firstLength = sizes[static_cast<std::size_t>(divider)];
    drag.secondLength = sizes[static_cast<std::size_t>(divider) + 1];
    drag.firstFlex = areas[static_cast<std::size_t>(divider)].flexOr1();
    drag.secondFlex = areas[static_cast<std::size_t>(divider) + 1].flexOr1();
    m_drag = drag;
    update();
    event->accept();
}

void SplitPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag) {
        if (m_resizable) {
            const bool over = dividerAt(event->position().toPoint()) >= 0;
            setCursor(over ? (horizontal() ? Qt::SplitHCursor : Qt::SplitVCursor)
                           : Qt::ArrowCursor);
        }
        event->ignore();
        return;
    }
    const int at = horizontal() ? event->position().toPoint().x() : event->position().toPoint().y();
    const double pair = m_drag->firstLength + m_drag->secondLength;
    const double flexes = m_drag->firstFlex + m_drag->secondFlex;
    // Two areas without any length leave nothing to share, and the division below would be by
    // zero.
    if (pair <= 0.0)
        return;
    const double first = std::clamp(m_drag->firstLength + (at - m_drag->pressAt), 0.0, pair);
    auto firstArea = m_controller->areas()[static_cast<std::size_t>(m_drag->divider)];
    auto secondArea = m_controller->areas()[static_cast<std::size_t>(m_drag->divider) + 1];
    // With lengths 100 and 300 and flexes 1 and 3, a drag by 100 makes the first length 200 of
    // 400, so both flexes become 2. The pair's sum stays 4, which keeps the other areas where they
    // are.
    firstArea.flex = flexes * first / pair;
    secondArea.flex = flexes - *firstArea.flex;
    m_controller->replaceAreaAt(static_cast<std::size_t>(m_drag->divider), std::move(firstArea));
    m_controller->replaceAreaAt(static_cast<std::size_t>(m_drag->divider) + 1,
                                std::move(secondArea));
    event->accept();
}

void SplitPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The drag is over before the callback runs, and the callback comes last because it hands
    // control to outside code. It runs even if the divider never moved.
    m_drag.reset();
    update();
    event->accept();
    if (m_resized)
        m_resized();
}

} // namespace live_views
