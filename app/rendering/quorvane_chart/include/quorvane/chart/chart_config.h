#pragma once

#include "quorvane/chart/chart_types.h"

#include <QByteArray>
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
    // A dynamic property that the plot and the horizontal axis strip carry as true while
    // their sideways drags are the owner's (a paused time chart pans), so that a host
    // turning pages by sideways drags leaves those drags to them. Empty: none.
    QByteArray sidewaysDragMark;
};

} // namespace chart
