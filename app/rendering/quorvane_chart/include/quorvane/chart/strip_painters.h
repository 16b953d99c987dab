#pragma once

#include "quorvane/chart/chart_types.h"

#include <QRectF>
#include <QSizeF>
#include <vector>

class QPainter;

namespace chart {

// Width of a vertical axis strip and height of the horizontal one.
inline constexpr double kVerticalStripWidth = 60;
inline constexpr double kHorizontalStripHeight = 30;

// The inputs of an axis strip (`Series`).
struct SeriesScene
{
    Axis axis = Axis::vertical;
    std::vector<double> ticks;
    double min = 0;
    double max = 1;
    QPen tickPaint;
    QPen axisPaint;
    int divisions = 0;
    LabelFormatter labelFormatter;
    bool showTitle = false;
    TextStyle labelStyle;
    QString title;
    QColor backgroundColor = Qt::transparent;
};

// The inputs of a histogram's bin axis (`BarSeries`).
struct BarSeriesScene
{
    double min = 0;
    double max = 0;
    QPen tickPaint;
    QPen axisPaint;
    int binCount = 0;
    LabelFormatter labelFormatter;
    TextStyle labelStyle;
    double binWidth = 0;
};

// How a label sits against its tick on a horizontal strip.
enum class LabelAnchor
{
    start, // begins at the tick
    centre,
    end, // ends at the tick
};

// One tick of a strip with its label: `position` along the strip, `room` the width the
// formatter is told about, `maxLabelWidth` the widest the label may be laid out.
struct AxisMark
{
    double position;
    double value;
    double room;
    double maxLabelWidth;
    LabelAnchor anchor = LabelAnchor::centre;
};

// Tick values of a vertical strip in tick mode at their y (those outside are skipped).
std::vector<AxisMark> verticalStripMarks(const SeriesScene& scene, QSizeF size);

// A value label of a vertical strip: the y it is drawn at and its value.
struct VerticalLabel
{
    double y;
    double value;
    bool operator==(const VerticalLabel&) const = default;
};

// The labels a vertical strip in tick mode draws, each `lineHeight` high: the maximum
// at the top and the minimum at the bottom first, then the ticks between, each only
// where it runs into no label already placed (a short strip drops what does not fit).
std::vector<VerticalLabel> verticalStripLabels(const SeriesScene& scene, QSizeF size,
                                               double lineHeight);

// The labelled ticks of a horizontal strip with `divisions` > 0.
std::vector<AxisMark> horizontalStripMarks(const SeriesScene& scene, QSizeF size);

// The labelled bin ticks of a bin axis: at most one per 70 pixels, centred on bins.
std::vector<AxisMark> binAxisMarks(const BarSeriesScene& scene, double width);

// A label as drawn: its text, the box it is laid out in (left-aligned, from the top) and
// the pixels its ink may cover. Labels at a strip's end are moved in so that they are whole.
struct PlacedLabel
{
    QString text;
    QRectF box;
    QRectF ink;
};

std::vector<PlacedLabel> placeMarkLabels(const std::vector<AxisMark>& marks,
                                         const LabelFormatter& formatter, const QFont& font,
                                         double width);
// The tick labels of a horizontal strip with `divisions` > 0, and of a bin axis.
std::vector<PlacedLabel> horizontalStripLabels(const SeriesScene& scene, QSizeF size);
std::vector<PlacedLabel> binAxisLabels(const BarSeriesScene& scene, double width);
// The title of a horizontal strip: at its bottom right corner.
PlacedLabel horizontalTitle(const SeriesScene& scene, QSizeF size);

void paintSeries(QPainter& painter, QSizeF size, const SeriesScene& scene);
void paintBarSeries(QPainter& painter, QSizeF size, const BarSeriesScene& scene);

} // namespace chart
