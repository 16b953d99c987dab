/*
 * Draws a scale's axis line, limit markers, ticks and labels, horizontally or vertically. paint
 * draws the line and the markers itself, then asks layout for tick positions, label texts and font
 * sizes and draws from that result. layout uses the number of ticks it was given, not their
 * values, and spreads that many evenly from min to max. Both work in pixels with the origin at the
 * top left.
 */
#include "quorvane/gauges/series_painter.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace gauges {

// The count is read from m_ticks because ticks has been moved from by then; this relies on m_ticks
// being declared before m_tickCount.
SeriesPainter::SeriesPainter(Qt::Orientation axis, std::vector<double> ticks, double min,
                             double max, ScaleFormatter formatter, QFont textStyle,
                             QColor textColor, Limits limits)
    : m_axis(axis), m_ticks(std::move(ticks)), m_min(min), m_max(max),
      m_tickCount(static_cast<int>(m_ticks.size())), m_formatter(std::move(formatter)),
      m_textStyle(std::move(textStyle)), m_textColor(textColor), m_limits(std::move(limits))
{}

SeriesPainter::Layout SeriesPainter::layout(QSizeF size) const
{
    Layout result;
    const double w = size.width();
    const double h = size.height();
    const int n = m_tickCount;
    // QFont reports a pixel size of -1 when its size was set in points; 12 then stands in.
    double fontSize = m_textStyle.pixelSize() > 0 ? m_textStyle.pixelSize() : 12;
    // n = 1 leaves the spacing without a value: nothing lands inside the strip.
    if (n < 2 || !(m_max > m_min))
        return result;
    const double span = m_max - m_min;
    const double length = m_axis == Qt::Horizontal ? w : h;
    const double p = length / span;
    // Six ticks over 3..47 give a step of 44 / 5 = 8.8, so the positions stand for 3, 11.8, 20.6,
    // 29.4, 38.2 and 47.
    const double stepValue = span / (n - 1);
    if (m_axis == Qt::Horizontal) {
        if (n > 5) {
            // Estimates a label as 3 or 5 font sizes wide, plus a fifth for gaps. With 11 ticks
            // over 0..100, size 12 and a width of 600, 792 exceeds 540, so the size falls to about
            // 8.2.
            const double c = (m_max < 1000 && m_min >= 0.01 ? 3 : 5) * fontSize;
            if (n * c * 1.2 > 0.9 * w)
                fontSize = std::max(fontSize * 0.9 * w / (n * c * 1.2), 7.0);
        }
        // Thins labels of large values: 7 ticks up to 20000 are labelled at indices 0, 3 and 6.
        // The two end labels are exempt from the stride.
        const int stride = m_max >= 1000 && n >= 9 ? 2 : m_max >= 10000 && n >= 6 ? 3 : 1;
        const QFontMetricsF metrics(withPixelSize(m_textStyle, fontSize));
        for (int i = 0; i < n; ++i) {
            const double value = m_min + i * stepValue;
            const double x = (value - m_min) * p;
            if (x < 0 || x > w)
                continue;
            // Recorded before the stride test, so a tick without a label still gets its mark.
            result.tickPositions.push_back(x);
            if (i != 0 && i != n - 1 && i % stride != 0)
                continue;
            // A label has at most W / n: a wider one shrinks (to the floor of 7) and is
            // elided past that, so that no label runs over the strip's ends.
            const double room = w / n;
            QString text = m_formatter(value);
            // Zero tells paint to use the common font size; a positive value applies to this label
            // alone.
            double labelSize = 0;
            double textWidth = metrics.horizontalAdvance(text);
            if (textWidth > room) {
                labelSize = std::max(fontSize * room / textWidth, 7.0);
                const QFontMetricsF shrunk(withPixelSize(m_textStyle, labelSize));
                text = shrunk.elidedText(text, Qt::ElideRight, room);
                textWidth = shrunk.horizontalAdvance(text);
            }
            // The first label starts at its tick and the last one ends at its tick, which keeps
            // both inside the strip; the others are centred.
            const double left = i == 0 ? x : i == n - 1 ? x - textWidth : x - textWidth / 2;
            result.labels.push_back({text, QPointF(left, 6), labelSize});
        }
    } else {
        if (n > 5 && n * fontSize * 1.5 > 0.9 * h)
            fontSize = std::max(fontSize * 0.9 * h / (n * fontSize * 1.5), 8.0);
        const QFontMetricsF metrics(withPixelSize(m_textStyle, fontSize));
        std::vector<ScaleLabel> labels;
        std::vector<QString> texts;
        for (int i = 0; i < n; ++i) {
            const double value = m_min + i * stepValue;
            // Pixel y grows downwards, so the minimum lies at h and the maximum at 0.
            const double y = h - (value - m_min) * p;
            if (y < 0 || y > h)
                continue;
            result.tickPositions.push_back(y);
            const double textHeight = metrics.height();
            ScaleLabel label{value, y - textHeight / 2, textHeight, false, 0};
            // The bottom label sits above its tick and the top label hangs below its own, so
            // neither leaves the strip. Marking them as edges exempts them from thinning.
            if (i == 0) {
                label.top = y - textHeight;
                label.isEdge = true;
                label.importance = 100;
            } else if (i == n - 1) {
                label.top = y;
                label.isEdge = true;
                label.importance = 100;
            } else {
                label.importance = calculateImportance(value);
            }
            labels.push_back(label);
        }
        // Thinning removes labels only; the tick positions collected above all stay.
        for (const ScaleLabel& label : thinScaleLabels(labels, h, fontSize, m_min, m_max))
            result.labels.push_back({m_formatter(label.value), QPointF(8, label.top)});
    }
    result.fontSize = fontSize;
    return result;
}

void SeriesPainter::paint(QPainter& painter, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    painter.setPen(m_axisPaint);
    if (m_axis == Qt::Horizontal)
        painter.drawLine(QPointF(0, 0), QPointF(w, 0));
    else
        painter.drawLine(QPointF(0, 0), QPointF(0, h));
    // Guards the division below against an empty or NaN range. The axis line is already drawn by
    // then.
    if (m_tickCount < 2 || !(m_max > m_min))
        return;
    const double p = (m_axis == Qt::Horizontal ? w : h) / (m_max - m_min);
    if (m_limits.enableUpperLimit && m_min <= m_limits.upperLimit && m_limits.upperLimit <= m_max)
        drawLimitMarker(painter, m_limits.upperLimitColor, size, m_limits.upperLimit, p);
    if (m_limits.enableLowerLimit && m_min <= m_limits.lowerLimit && m_limits.lowerLimit <= m_max)
        drawLimitMarker(painter, m_limits.lowerLimitColor, size, m_limits.lowerLimit, p);

    const Layout laidOut = layout(size);
    painter.setPen(m_tickPaint);
    for (double position : laidOut.tickPositions) {
        if (m_axis == Qt::Horizontal)
            painter.drawLine(QPointF(position, -5), QPointF(position, 5));
        else
            painter.drawLine(QPointF(0, position), QPointF(5, position));
    }
    const QFont font = withPixelSize(m_textStyle, laidOut.fontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_textColor);
    for (const Label& label : laidOut.labels) {
        if (label.fontSize > 0) {
            const QFont shrunk = withPixelSize(m_textStyle, label.fontSize);
            painter.setFont(shrunk);
            // drawText places the baseline, so the ascent is added to get from the label's top to
            // it.
            painter.drawText(label.topLeft + QPointF(0, QFontMetricsF(shrunk).ascent()),
                             label.text);
            // Later labels without a size of their own rely on the common font being set.
            painter.setFont(font);
        } else {
            painter.drawText(label.topLeft + QPointF(0, metrics.ascent()), label.text);
        }
    }
}

// Draws a triangle whose tip touches the axis line at the limit and whose base lies 7.5 pixels
// further in. The saved painter state keeps its pen and brush from leaking into the caller's
// drawing.
void SeriesPainter::drawLimitMarker(QPainter& painter, const QColor& color, QSizeF size,
                                    double limit, double pixelsPerUnit) const
{
    QPolygonF triangle;
    if (m_axis == Qt::Horizontal) {
        const double x = (limit - m_min) * pixelsPerUnit;
        if (x < 0 || x > size.width())
            return;
        triangle << QPointF(x, 0) << QPointF(x - 5, 7.5) << QPointF(x + 5, 7.5);
    } else {
        const double y = size.height() - (limit - m_min) * pixelsPerUnit;
        if (y < 0 || y > size.height())
            return;
        triangle << QPointF(0, y) << QPointF(7.5, y - 5) << QPointF(7.5, y + 5);
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
    painter.restore();
}

} // namespace gauges
