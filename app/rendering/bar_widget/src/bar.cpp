/*
 * Paints a value as a bar filled from the minimum end, with limit lines and an arrow when the
 * value is out of range. The free functions work out fraction, colour, rectangle and arrow from
 * the properties alone, and paintBar layers them: fill or "no value" frame first, then limit
 * lines, then the arrow on top. The widget holds the current properties and asks for a repaint
 * when they differ.
 */
#include "quorvane/gauges/bar.h"

#include "quorvane/gauges/gauge_colors.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace gauges {
namespace {

// Guards the division by max - min in drawLimitLine; it is also false if either end is NaN.
bool validRange(const BarProperties& bar)
{
    return bar.max > bar.min;
}

void drawLimitLine(QPainter& painter, const BarProperties& bar, QSizeF size, double limit,
                   const QColor& color)
{
    // Needs max > min, which paintBar checks first. The share is not clamped: limit 120 in 0 to
    // 100 on a bar 200 wide gives x = 240, past the bar's end.
    const double p = (limit - bar.min) / (bar.max - bar.min);
    painter.setPen(QPen(color, 2));
    if (bar.axis == Qt::Horizontal) {
        const double x = p * size.width();
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    } else {
        const double y = size.height() - p * size.height();
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
}

// Across the empty bar: a dashed frame and the words, so the gap reads as a missing value
// and not as a value at the minimum.
void drawNoValue(QPainter& painter, QSizeF size)
{
    const QColor grey(0x9e, 0x9e, 0x9e);
    painter.save();
    painter.setPen(QPen(grey, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the whole one-pixel frame inside the bar.
    painter.drawRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)));
    QFont font = painter.font();
    // A third of the shorter side, held between 8 and 14 pixels: 30 gives 10, 12 gives 8 and 60
    // gives 14.
    font.setPixelSize(std::max(8, static_cast<int>(std::min(size.width(), size.height()) / 3)));
    font.setPixelSize(std::min(font.pixelSize(), 14));
    painter.setFont(font);
    painter.setPen(grey);
    const QRectF box(QPointF(0, 0), size);
    if (size.width() >= size.height()) {
        painter.drawText(box, Qt::AlignCenter, QString::fromLatin1(kBarNoValueText));
    } else {
        // Reads upwards along a narrow vertical bar.
        painter.translate(box.center());
        painter.rotate(-90);
        // The origin now sits at the bar's centre with the axes turned, so width and height swap
        // places in the text box.
        painter.drawText(QRectF(-size.height() / 2, -size.width() / 2, size.height(), size.width()),
                         Qt::AlignCenter, QString::fromLatin1(kBarNoValueText));
    }
    painter.restore();
}

} // namespace

bool sameBarProperties(const BarProperties& a, const BarProperties& b)
{
    return a.value == b.value && a.color == b.color && a.min == b.min && a.max == b.max &&
           a.axis == b.axis && a.enableUpperLimit == b.enableUpperLimit &&
           a.enableLowerLimit == b.enableLowerLimit && a.upperLimit == b.upperLimit &&
           a.lowerLimit == b.lowerLimit && a.upperLimitColor == b.upperLimitColor &&
           a.lowerLimitColor == b.lowerLimitColor;
}

double barFillFraction(double value, double min, double max)
{
    // A failed reading is no value: it must never look like a full, healthy bar.
    if (std::isnan(value))
        return 0;
    // Must come before std::clamp, whose behaviour is undefined when min is above max. Written as
    // a negation, it also catches NaN ends.
    if (!(max > min))
        return value >= max ? 1 : 0;
    // For 30 in 20 to 60 this is 10 / 40 = 0.25.
    return (std::clamp(value, min, max) - min) / (max - min);
}

QColor barColorFor(const BarProperties& bar)
{
    QColor color = bar.color;
    // The comparisons are strict, so a value exactly on a limit keeps the base colour, as does
    // NaN. The lower test runs last and so overrides the upper one.
    if (bar.enableUpperLimit && bar.value > bar.upperLimit)
        color = bar.upperLimitColor;
    if (bar.enableLowerLimit && bar.value < bar.lowerLimit)
        color = bar.lowerLimitColor;
    return color;
}

QRectF barFillRect(const BarProperties& bar, QSizeF size)
{
    const double f = barFillFraction(bar.value, bar.min, bar.max);
    if (bar.axis == Qt::Horizontal)
        return {0, 0, f * size.width(), size.height()};
    // Screen y grows downwards, so the fill hangs from its top edge: a share of 0.25 of height 200
    // starts at y 150 and is 50 high.
    return {0, size.height() - f * size.height(), size.width(), f * size.height()};
}

std::optional<BarArrow> barOutOfRangeArrow(const BarProperties& bar, QSizeF size)
{
    if (!validRange(bar))
        return std::nullopt;
    // NaN fails both comparisons, so a missing value gets no arrow.
    const bool below = bar.value < bar.min;
    const bool above = bar.value > bar.max;
    if (!below && !above)
        return std::nullopt;
    const double w = size.width();
    const double h = size.height();
    const QColor color = barColorFor(bar);
    BarArrow arrow;
    // Above the range the arrow lies on the full bar, so it takes the inverse colour.
    arrow.color = above ? invertedColor(color) : color;
    if (bar.axis == Qt::Vertical) {
        // The half base and the height are both s: a bar 20 wide gives 8, and from 37.5 on it
        // stays at 15. At 40% of the width, the 80% base always fits across the bar.
        const double s = std::min(0.4 * w, 15.0);
        if (below)
            arrow.triangle << QPointF(w / 2 - s, h - s) << QPointF(w / 2, h)
                           << QPointF(w / 2 + s, h - s);
        else
            arrow.triangle << QPointF(w / 2 - s, s) << QPointF(w / 2, 0) << QPointF(w / 2 + s, s);
    } else {
        const double s = std::min(0.4 * h, 15.0);
        if (below)
            arrow.triangle << QPointF(s, h / 2 - s) << QPointF(0, h / 2) << QPointF(s, h / 2 + s);
        else
            arrow.triangle << QPointF(w - s, h / 2 - s) << QPointF(w, h / 2)
                           << QPointF(w - s, h / 2 + s);
    }
    return arrow;
}

void paintBar(QPainter& painter, QSizeF size, const BarProperties& bar)
{
    const QColor color = barColorFor(bar);
    if (std::isnan(bar.value))
        drawNoValue(painter, size);
    else
        painter.fillRect(barFillRect(bar, size), color);
    // Limit lines are drawn for a NaN value too, over the "no value" frame.
    if (validRange(bar)) {
        if (bar.enableUpperLimit) {
            // On top of a bar painted in the upper colour the line takes its inverse.
            const QColor line = bar.upperLimit < bar.value ? invertedColor(bar.upperLimitColor)
                                                           : bar.upperLimitColor;
            drawLimitLine(painter, bar, size, bar.upperLimit, line);
        }
        if (bar.enableLowerLimit)
            drawLimitLine(painter, bar, size, bar.lowerLimit, bar.lowerLimitColor);
    }
    if (const auto arrow = barOutOfRangeArrow(bar, size)) {
        // Clears the pen left by the limit lines, which would otherwise outline the arrow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(arrow->color);
        painter.drawPolygon(arrow->triangle);
    }
}

Bar::Bar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Bar::setProperties(const BarProperties& properties)
{
    // A NaN in any number makes the two sides differ, so setting it again repaints each time.
    if (sameBarProperties(m_properties, properties))
        return;
    m_properties = properties;
    update();
}

void Bar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBar(painter, size(), m_properties);
}

} // namespace gauges
