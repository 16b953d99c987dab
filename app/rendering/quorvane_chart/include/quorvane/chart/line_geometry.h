#pragma once

#include <QPointF>

#include <span>
#include <vector>

namespace chart {

// How data units map to the plot's pixels: x from xMin at the left edge to xMax at the
// right, y from yMin at the bottom to yMax at the top.
struct PlotMapping
{
    double xMin;
    double xMax;
    double yMin;
    double yMax;
    double width;
    double height;

    double px(double x) const { return width / (xMax - xMin) * (x - xMin); }
    double py(double y) const { return height - height / (yMax - yMin) * (y - yMin); }
};

// Above this many pairs per pixel column a series is reduced column by column.
inline constexpr double kPairsPerColumnBeforeReduction = 4;

// The polyline of one series in pixels (y down), in data order: every pair, or, when the
// visible pairs far outnumber the pixel columns, per column the first, the lowest, the
// highest and the last pair, which covers the same pixels. The pairs just outside the
// visible x range stay, so lines still run out to the plot's edges.
std::vector<QPointF> seriesVertices(std::span<const double> values, const PlotMapping& mapping);

// Consecutive segments p0-p1, p1-p2, ... as point pairs for one drawLines call. A segment
// with a non-finite end is left out, so a gap in the data breaks the line there.
std::vector<QPointF> segmentPairs(std::span<const QPointF> vertices);

} // namespace chart
