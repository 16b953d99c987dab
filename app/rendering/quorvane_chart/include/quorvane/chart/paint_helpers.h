#pragma once

#include <QColor>
#include <QLineF>
#include <QString>
#include <span>
#include <vector>

class QPainter;
class QPen;

namespace chart {

// Bin axis labels (and so the histogram grid) keep at least this many pixels apart.
inline constexpr double kPixelsPerBinLabel = 70;

// The extremes of one interleaved x, y list.
struct DataBoundaries
{
    double minX;
    double maxX;
    double minY;
    double maxY;

    QString toString() const;
};

// Extremes over the pairs, starting from +inf and -inf (so an empty list keeps those).
// Equal y ends are widened by half the value's magnitude, so a flat line gets a range.
DataBoundaries findDataBoundaries(std::span<const double> values);

// Same alpha, each colour channel replaced by 1 minus its value.
QColor getInverseColor(const QColor& color);

// Dashes `dash` long every `dash + 8` pixels from `start` towards `end`; the remainder
// shorter than one period stays empty.
std::vector<QLineF> dashedLineSegments(QPointF start, QPointF end, double dash = 8);
void drawDashedLine(QPainter& painter, QPointF start, QPointF end, const QPen& pen,
                    double dash = 8);

} // namespace chart
