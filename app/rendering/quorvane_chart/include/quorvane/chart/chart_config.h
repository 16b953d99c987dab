#pragma once

#include "quorvane/chart/chart_types.h"

#include <QPen>
#include <functional>
#include <optional>
#include <vector>

namespace chart {

using LongPressStartCallback = std::function<void(const LongPressStartDetails&)>;
using CursorValuesCallback =
    std::function<void(const LongPressMoveUpdateDetails&, const CursorValues&)>;
using LongPressEndCallback = std::function<void(const LongPressEndDetails&)>;

// Everything an owner configures on a chart; the owner rebuilds it to change ranges.
struct ChartConfig
{
    SeriesProperties xAxisProperties;
    // The series to draw, in order, with their vertical axes.
    SeriesPropertiesMap seriesProperties;
    ScaleStartCallback onScaleStart;
    ScaleUpdateCallback onScaleUpdate;
    ScaleEndCallback onScaleEnd;
    LongPressStartCallback onLongPressStart;
    CursorValuesCallback onCursorValues;
    LongPressEndCallback onLongPressEnd;
    bool cursorEnabled = false;
    QPen cursorPaint{QColor(Qt::white)};
    ChartType chartType = ChartType::multipleAxis;
    // The shared vertical axis; `singleAxis` needs it.
    std::optional<SeriesProperties> singleAxisProperties;
    std::vector<ChartLine> extraLines;
    double histogramBaseline = 0;
    std::optional<double> highlightedX;
    // Histogram bars stand at their own x on the horizontal axis's range, and the axis, its
    // grid and the marker lines follow that range as on the line plot: for bins that are not
    // evenly spaced (a logarithmic frequency axis). Off: one equal bar per pair in order.
    bool histogramPlacedByX = false;
};

} // namespace chart
