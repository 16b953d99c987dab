#pragma once

#include "quorvane/chart/chart_types.h"
#include "quorvane/chart/line_geometry.h"

#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

class QPainter;

namespace chart {

// One drawn series: its samples, its paint and its vertical range.
struct PlotSeries
{
    QString id;
    SeriesData data;
    QPen pen;
    AxisRange yRange;
};

struct LinePlotScene
{
    std::vector<PlotSeries> series;
    AxisRange xRange;
    int gridLines = 0;
    QPen gridPaint;
    std::optional<double> cursorX;
    QPen cursorPaint;
};

struct HistogramScene
{
    std::vector<PlotSeries> series;
    // Whole pairs of the data map's first list: the bins of the grid.
    std::size_t binCount = 0;
    QPen gridPaint;
    std::optional<double> cursorX;
    QPen cursorPaint;
    double baseline = 0;
    std::optional<double> highlightedX;
    // The axis range on which the bars stand at their own x (bins unevenly spaced, as on
    // a logarithmic axis), with grid lines as on the line plot; none: one equal bar per
    // pair in pair order.
    std::optional<std::pair<double, double>> placedXRange;
    int gridLines = 0;
};

struct MarkerScene
{
    std::vector<ChartLine> lines;
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
};

// A filled bar in pixels (y down).
struct HistogramBar
{
    QRectF rect;
    bool highlighted = false;
};

// x of the dashed grid lines of the line plot; the last one lies on the right edge.
std::vector<double> lineGridPositions(double width, int gridLines);

// The series' mapping; ends missing from both ranges come from the series' own extremes.
PlotMapping linePlotMapping(const PlotSeries& series, const AxisRange& xRange, QSizeF size);

void paintLinePlot(QPainter& painter, QSizeF size, const LinePlotScene& scene);

// x of the histogram's grid lines: the centres of the labelled bins of the bin axis.
std::vector<double> histogramGridPositions(double width, std::size_t binCount);

// The bars of one series; empty when its range is missing or not a positive span. With
// `placedXRange` each bar stands at its x on that range and reaches halfway to the x of its
// neighbours (the end bars as far out as inwards); otherwise the bars share the width
// equally in pair order.
std::vector<HistogramBar>
histogramBars(const PlotSeries& series, QSizeF size, double baseline,
              std::optional<double> highlightedX,
              std::optional<std::pair<double, double>> placedXRange = std::nullopt);

void paintHistogram(QPainter& painter, QSizeF size, const HistogramScene& scene);

// x of each marker line; lines outside the range fall outside the plot.
double markerPosition(const ChartLine& line, const MarkerScene& scene, double width);

void paintMarkerLines(QPainter& painter, QSizeF size, const MarkerScene& scene);

} // namespace chart
