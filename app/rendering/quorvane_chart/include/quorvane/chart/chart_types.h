#pragma once

#include "quorvane/chart/gesture_details.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <tsl/ordered_map.h>
#include <vector>

namespace chart {

// One series' samples as interleaved pairs x0, y0, x1, y1, ... with x growing, the
// newest pair last. Shared and immutable: the owner never changes a list once published.
using SeriesData = std::shared_ptr<const std::vector<double>>;

// One event of the chart's stream: series id to its samples, in insertion order. The
// first entry fixes the x range (and, for histograms, the bin count and width).
using ChartDataMap = tsl::ordered_map<QString, SeriesData>;
using ChartData = std::shared_ptr<const ChartDataMap>;

enum class ChartType
{
    singleAxis,
    multipleAxis,
    fft,
    histogram,
};

enum class SeriesType
{
    time,
    value,
};

enum class LineType
{
    solid,
    dashed,
    dotted,
};

enum class Axis
{
    horizontal,
    vertical,
};

// A vertical marker at an x position in data units. Only `value` is drawn; the other
// fields travel with the line for the owner's sake.
struct ChartLine
{
    double value = 0;
    QColor color = Qt::red;
    Axis axis = Axis::vertical;
    LineType type = LineType::dashed;
};

// The ends of an axis in data units; an absent end comes from the data.
struct AxisRange
{
    std::optional<double> min;
    std::optional<double> max;

    bool operator==(const AxisRange&) const = default;
};

// Font and colour of axis texts. `fontSize` is in logical pixels.
struct TextStyle
{
    std::optional<double> fontSize;
    QColor color = Qt::white;
    QString fontFamily;

    QFont font(double sizeOffset = 0) const;
    double sizeOr(double fallback) const { return fontSize.value_or(fallback); }
};

// Turns a tick value into its label, given the room in pixels the strip offers.
using LabelFormatter = std::function<QString(double value, double width)>;

using ScaleStartCallback = std::function<void(const ScaleStartDetails&)>;
using ScaleUpdateCallback = std::function<void(const ScaleUpdateDetails&)>;
using ScaleEndCallback = std::function<void(const ScaleEndDetails&)>;
using DoubleTapCallback = std::function<void()>;

// One axis: each vertical axis, the horizontal axis and the shared axis.
struct SeriesProperties
{
    QString name;
    bool showTitle = false;
    QString id;
    QPen tickPaint{QColor(Qt::white)};
    TextStyle labelStyle{10.0, Qt::white, QString()};
    QPen axisPaint{QColor(Qt::white)};
    LabelFormatter labelFormatter;
    std::optional<qint64> windowLength;
    int divisions = 0;
    std::optional<double> min;
    std::optional<double> max;
    QPen gridPaint{QColor(Qt::gray)};
    QPen linePaint{QColor(Qt::yellow)};
    DoubleTapCallback onDoubleTap;
    ScaleStartCallback onScaleStart;
    ScaleUpdateCallback onScaleUpdate;
    ScaleEndCallback onScaleEnd;
    QColor backgroundColor = Qt::transparent;
    std::vector<double> ticks;

    // The label text, falling back to the plain number when no formatter is set.
    QString label(double value, double width) const;
};

using SeriesPropertiesMap = tsl::ordered_map<QString, SeriesProperties>;

} // namespace chart
