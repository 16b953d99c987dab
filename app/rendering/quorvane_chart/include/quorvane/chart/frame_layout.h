#pragma once

#include "quorvane/chart/chart_config.h"
#include "quorvane/chart/plot_painters.h"
#include "quorvane/chart/strip_painters.h"

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace chart {

// The text shown instead of a single-axis chart that lacks its shared axis.
inline const char* const kMissingSingleAxisText = "Single Y Axis Property not set";

enum class PlotKind
{
    none,
    line,
    histogram,
};

// A vertical strip: its place among the series (the shared axis is place 0), the id of
// the series whose callbacks it carries (empty for the shared axis) and what it draws.
struct ValueStripLayout
{
    std::size_t place = 0;
    QString seriesId;
    QRectF rect;
    SeriesScene scene;
};

// Where each child view of the chart goes and which numbers it gets, for one data map and
// one chart size.
struct FrameLayout
{
    bool missingSingleAxis = false;
    std::vector<ValueStripLayout> valueStrips;
    QRectF plotRect;
    PlotKind plot = PlotKind::none;
    LinePlotScene linePlot;
    HistogramScene histogram;
    std::optional<SeriesScene> timeStrip;
    std::optional<BarSeriesScene> binAxis;
    QRectF bottomStripRect;
    std::optional<MarkerScene> markers;
    AxisRange xRange;
    // Series ids in order with their y range (only those that have data).
    std::vector<std::pair<QString, AxisRange>> yRanges;
};

// The x range: `min`/`max` of the horizontal axis, else the window before the newest x
// of the first list and that newest x.
AxisRange chartXRange(const SeriesProperties& xAxis, const ChartDataMap& data);

FrameLayout layoutFrame(const ChartConfig& config, const ChartDataMap& data, QSizeF size);

} // namespace chart
