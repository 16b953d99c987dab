#pragma once

#include "quorvane/chart/gesture_details.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tsl/ordered_map.h>
#include <vector>

namespace chart {

// One series' samples as interleaved pairs x0, y0, x1, y1, ... with x growing, the
// newest pair last: a run of values inside a buffer the list keeps alive. The owner never
// changes the values of a list once published; it may write after the run's end and
// publish a longer list over the same buffer, so that adding points copies none.
class SeriesValues
{
public:
    SeriesValues() = default;
    explicit SeriesValues(std::vector<double> values)
    {
        auto owned = std::make_shared<const std::vector<double>>(std::move(values));
        m_data = owned->data();
        m_size = owned->size();
        m_keep = std::move(owned);
    }
    // `size` values from `data`, which `keep` holds.
    SeriesValues(std::shared_ptr<const void> keep, const double* data, std::size_t size)
        : m_keep(std::move(keep)), m_data(data), m_size(size)
    {}

    const double* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const double* begin() const noexcept { return m_data; }
    const double* end() const noexcept { return m_data + m_size; }
    double operator[](std::size_t i) const noexcept { return m_data[i]; }
    double front() const noexcept { return m_data[0]; }
    double back() const noexcept { return m_data[m_size - 1]; }
    std::vector<double> toVector() const { return {begin(), end()}; }
    // What keeps the values alive: the lists over one buffer share it.
    const std::shared_ptr<const void>& buffer() const noexcept { return m_keep; }

    friend bool operator==(const SeriesValues& a, const SeriesValues& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SeriesValues& a, const std::vector<double>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const void> m_keep;
    const double* m_data = nullptr;
    std::size_t m_size = 0;
};

using SeriesData = std::shared_ptr<const SeriesValues>;

inline SeriesData makeSeriesData(std::vector<double> values)
{
    return std::make_shared<const SeriesValues>(std::move(values));
}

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
