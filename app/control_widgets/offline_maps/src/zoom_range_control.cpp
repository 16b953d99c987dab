/*
 * Draws a horizontal track with two handles that pick a low and a high zoom, and turns mouse input
 * into that range. A press picks the nearer handle and moves keep dragging it; both pass through
 * dragTo() and zoomAt() into setRange(), which clamps, stores, repaints and emits. xOf() and
 * zoomAt() are inverse mappings over the same track geometry, so a change to one needs the same
 * change in the other.
 */
#include "quorvane/map/offline_format.h"
#include "quorvane/map/offline_map_download_widget.h"
#include "quorvanem/ui_kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace map {

namespace {

constexpr double kHandleRadius = 10.0;
constexpr double kSideRoom = 70.0;

} // namespace

ZoomRangeControl::ZoomRangeControl(int low, int high, QWidget* parent)
    : QWidget(parent), m_low(low), m_high(high)
{
    setObjectName(QStringLiteral("zoomRange"));
    setCursor(Qt::PointingHandCursor);
}

void ZoomRangeControl::setRange(int low, int high)
{
    // Low is settled first because it is the floor for high: within the limits, a reversed pair
    // such as (12, 8) becomes (12, 12).
    low = std::clamp(low, kDownloadMinZoom, kDownloadMaxZoom);
    high = std::clamp(high, low, kDownloadMaxZoom);
    // Drags land here on every mouse move, so listeners hear a signal only when a handle reaches
    // another zoom step.
    if (low == m_low && high == m_high)
        return;
    m_low = low;
    m_high = high;
    update();
    Q_EMIT rangeChanged(m_low, m_high);
}

QString ZoomRangeControl::handleLabel(int zoom)
{
    return detailLabel(zoom) + QStringLiteral(" · ") + zoomScaleLabel(zoom);
}

QSize ZoomRangeControl::sizeHint() const
{
    return {360, 52};
}

QSize ZoomRangeControl::minimumSizeHint() const
{
    return {160, 52};
}

double ZoomRangeControl::xOf(int zoom) const
{
    // The side room shrinks on widgets under 280 wide: a width of 360 gives a track from 70 to
    // 290, a width of 160 one from 40 to 120.
    const double left = std::min(kSideRoom, width() / 4.0);
    const double span = std::max(1.0, width() - 2 * left);
    return left + span * (zoom - kDownloadMinZoom) / double(kDownloadMaxZoom - kDownloadMinZoom);
}

int ZoomRangeControl::zoomAt(double x) const
{
    const double left = std::min(kSideRoom, width() / 4.0);
    const double span = std::max(1.0, width() - 2 * left);
    const double value =
        kDownloadMinZoom + (x - left) / span * (kDownloadMaxZoom - kDownloadMinZoom);
    return std::clamp(static_cast<int>(std::lround(value)), kDownloadMinZoom, kDownloadMaxZoom);
}

void ZoomRangeControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = height() - kHandleRadius - 4;
    painter.setPen(QPen(QColor(0xFF555555), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(xOf(kDownloadMinZoom), y), QPointF(xOf(kDownloadMaxZoom), y));
    painter.setPen(QPen(ui_kit::colors::primary, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(xOf(m_low), y), QPointF(xOf(m_high), y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF777777));
    for (int zoom = kDownloadMinZoom; zoom <= kDownloadMaxZoom; ++zoom)
        painter.drawEllipse(QPointF(xOf(zoom), y), 1.5, 1.5);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    std::vector<QRectF> boxes;
    for (const int zoom : {m_low, m_high}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_kit::colors::primary);
        painter.drawEllipse(QPointF(xOf(zoom), y), kHandleRadius, kHandleRadius);
        const int labelWidth = metrics.horizontalAdvance(handleLabel(zoom)) + 10;
        boxes.emplace_back(xOf(zoom) - labelWidth / 2.0, 0, labelWidth, 18);
    }
    // Both handles sit on one spot, so a single label stands for the two.
    if (m_low == m_high) {
        boxes.pop_back();
    } else if (boxes[0].right() + 4 > boxes[1].left()) {
        // Close handles: the labels part at the middle between them.
        const double middle = (xOf(m_low) + xOf(m_high)) / 2.0;
        boxes[0].moveRight(middle - 2);
        boxes[1].moveLeft(middle + 2);
        if (boxes[0].left() < 0) {
            // The pair moves together to keep its gap; the shift reads the first box's left edge,
            // so it must come before that edge is reset.
            boxes[1].translate(-boxes[0].left(), 0);
            boxes[0].moveLeft(0);
        }
        if (boxes[1].right() > width()) {
            boxes[0].translate(width() - boxes[1].right(), 0);
            boxes[1].moveRight(width());
        }
    }
    const int zooms[] = {m_low, m_high};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QRectF box = boxes[i];
        // The inner max keeps the upper bound from falling below zero when a label is wider than
        // the widget, which std::clamp does not allow.
        box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF1565C0));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, handleLabel(zooms[i]));
    }
}

void ZoomRangeControl::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const double toLow = std::abs(x - xOf(m_low));
    const double toHigh = std::abs(x - xOf(m_high));
    // On a tie the high handle wins unless the press is left of the low one, so handles sharing a
    // zoom can be pulled apart in either direction.
    m_dragging = toLow < toHigh || (toLow == toHigh && x < xOf(m_low)) ? 0 : 1;
    dragTo(x);
}

void ZoomRangeControl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging >= 0)
        dragTo(event->position().x());
}

void ZoomRangeControl::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = -1;
}

void ZoomRangeControl::dragTo(double x)
{
    const int zoom = zoomAt(x);
    // The other handle is the limit, so the two can meet but not cross.
    if (m_dragging == 0)
        setRange(std::min(zoom, m_high), m_high);
    else
        setRange(m_low, std::max(zoom, m_low));
}

} // namespace map
