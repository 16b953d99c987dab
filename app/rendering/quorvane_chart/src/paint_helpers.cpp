/*
 * Supplies small helpers for painting: the extent of interleaved x, y data, an inverted colour,
 * and dashed lines built as separate segments.
 */
#include "quorvane/chart/paint_helpers.h"

#include <QPainter>
#include <cmath>
#include <limits>

namespace chart {

QString DataBoundaries::toString() const
{
    return QStringLiteral("min(%1,%2) max(%3,%4)").arg(minX).arg(minY).arg(maxX).arg(maxY);
}

DataBoundaries findDataBoundaries(std::span<const double> values)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The limits start inverted, so the first number replaces both. NaN fails each comparison and
    // is skipped, and an empty list returns these infinities unchanged.
    DataBoundaries b{inf, -inf, inf, -inf};
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const double x = values[i];
        const double y = values[i + 1];
        if (x < b.minX)
            b.minX = x;
        if (x > b.maxX)
            b.maxX = x;
        if (y < b.minY)
            b.minY = y;
        if (y > b.maxY)
            b.maxY = y;
    }
    // Gives a flat non-zero series some height: y = 10 throughout becomes 5 to 15.
    if (b.maxY == b.minY) {
        const double half = std::abs(b.maxY) / 2;
        b.maxY += half;
        b.minY -= half;
    }
    return b;
}

QColor getInverseColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Alpha is kept: opaque red becomes opaque cyan.
    return QColor::fromRgbF(1.0f - rgb.redF(), 1.0f - rgb.greenF(), 1.0f - rgb.blueF(),
                            rgb.alphaF());
}

std::vector<QLineF> dashedLineSegments(QPointF start, QPointF end, double dash)
{
    const QPointF delta = end - start;
    const double length = std::hypot(delta.x(), delta.y());
    const double period = dash + 8;
    std::vector<QLineF> dashes;
    // Rejects zero, NaN and infinite lengths before the division by length and the cast of the
    // count.
    if (!(length > 0) || !std::isfinite(length))
        return dashes;
    const QPointF unit = delta / length;
    // Only whole periods are drawn: length 100 with dash 4 has period 12, so 8 dashes, the last
    // from 84 to 88.
    const auto count = static_cast<long>(length / period);
    dashes.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        const QPointF from = start + unit * (static_cast<double>(i) * period);
        dashes.emplace_back(from, from + unit * dash);
    }
    return dashes;
}

void drawDashedLine(QPainter& painter, QPointF start, QPointF end, const QPen& pen, double dash)
{
    const auto dashes = dashedLineSegments(start, end, dash);
    painter.setPen(pen);
    painter.drawLines(dashes.data(), static_cast<int>(dashes.size()));
}

} // namespace chart
