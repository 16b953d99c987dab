#include "quorvane/chart/frame_layout.h"

#include "quorvane/chart/auto_ticks.h"
#include "quorvane/chart/paint_helpers.h"

#include <cmath>
#include <limits>

namespace chart {
namespace {

// A histogram's marker range when there is no data to take bins from.
constexpr double kEmptyHistogramXMax = 500;

struct Extremes
{
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    void add(const SeriesValues& values)
    {
        for (std::size_t i = 1; i < values.size(); i += 2) {
            if (!std::isfinite(values[i]))
                continue;
            if (values[i] < min)
                min = values[i];
            if (values[i] > max)
                max = values[i];
        }
    }
};

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

const SeriesValues* listOf(const ChartDataMap& data, const QString& id)
{
    const auto found = data.find(id);
    return found != data.end() && found->second ? found->second.get() : nullptr;
}

const SeriesValues* firstList(const ChartDataMap& data)
{
    return data.empty() || !data.begin()->second ? nullptr : data.begin()->second.get();
}

// The ticks and range of an axis: an end that the record fixes stays; an automatic end
// comes from the data, widened to the next tick step outside it so that no sample is cut.
struct AxisTicks
{
    std::vector<double> ticks;
    AxisRange range;
};

AxisTicks autoAxis(const SeriesProperties& props, const Extremes& data, double pixelLength)
{
    double top = props.max.value_or(data.max);
    double bottom = props.min.value_or(data.min);
    if (!std::isfinite(top) || !std::isfinite(bottom)) {
        // No data for an automatic end: the fixed ends, else a unit range.
        return {
            {},
            {props.min.value_or(finiteOr(data.min, 0)), props.max.value_or(finiteOr(data.max, 1))}};
    }
    if (!props.min || !props.max) {
        const NiceEnds wide = niceEnds(top, bottom);
        top = props.max.value_or(wide.max);
        bottom = props.min.value_or(wide.min);
    }
    auto ticks = calculateAutoTicks(top, bottom, pixelLength).value_or(std::vector<double>{});
    return {std::move(ticks), {bottom, top}};
}

// A record's own tick list: `min`/`max`, else the first and last tick.
AxisRange explicitTickRange(const SeriesProperties& props, const std::vector<double>& ticks)
{
    return {props.min ? props.min : std::optional<double>(ticks.front()),
            props.max ? props.max : std::optional<double>(ticks.back())};
}

SeriesScene valueStripScene(const SeriesProperties& props, std::vector<double> ticks,
                            const AxisRange& range)
{
    SeriesScene scene;
    scene.axis = Axis::vertical;
    scene.ticks = std::move(ticks);
    scene.min = range.min.value_or(0);
    scene.max = range.max.value_or(1);
    scene.tickPaint = props.tickPaint;
    scene.axisPaint = props.axisPaint;
    scene.divisions = 0;
    scene.labelFormatter = props.labelFormatter;
    scene.showTitle = props.showTitle;
    scene.labelStyle = props.labelStyle;
    scene.title = props.name;
    scene.backgroundColor = props.backgroundColor;
    return scene;
}

// Ends the plot can draw with: missing ones come from the first list's extremes.
std::pair<double, double> resolvedXRange(const AxisRange& range, const ChartDataMap& data)
{
    if (range.min && range.max)
        return {*range.min, *range.max};
    const auto* first = firstList(data);
    const auto b = first ? findDataBoundaries(*first) : findDataBoundaries({});
    return {range.min.value_or(finiteOr(b.minX, 0)), range.max.value_or(finiteOr(b.maxX, 1))};
}

SeriesScene timeStripScene(const SeriesProperties& xAxis, std::pair<double, double> range)
{
    SeriesScene scene;
    scene.axis = Axis::horizontal;
    scene.min = range.first;
    scene.max = range.second;
    scene.tickPaint = xAxis.tickPaint;
    scene.axisPaint = xAxis.axisPaint;
    scene.divisions = xAxis.divisions;
    scene.labelFormatter = xAxis.labelFormatter;
    scene.showTitle = xAxis.showTitle;
    scene.labelStyle = xAxis.labelStyle;
    scene.title = xAxis.name;
    scene.backgroundColor = Qt::transparent;
    return scene;
}

std::vector<PlotSeries> plotSeries(const ChartConfig& config, const ChartDataMap& data,
                                   const FrameLayout& layout)
{
    std::vector<PlotSeries> series;
    for (const auto& [id, range] : layout.yRanges) {
        const auto found = data.find(id);
        series.push_back({id, found->second, config.seriesProperties.at(id).linePaint, range});
    }
    return series;
}

void layoutSingleAxis(const ChartConfig& config, const ChartDataMap& data, QSizeF size,
                      FrameLayout& layout)
{
    const SeriesProperties& shared = *config.singleAxisProperties;
    // The lists are only read for an end the axis leaves open: a fixed axis costs no pass.
    Extremes extremes;
    for (const auto& [id, props] : config.seriesProperties) {
        if (const auto* list = listOf(data, id); list && !(shared.min && shared.max))
            extremes.add(*list);
    }
    AxisTicks axis = autoAxis(shared, extremes, size.height());
    const AxisRange range = axis.range;
    layout.valueStrips.push_back(
        {0, QString(), QRectF(0, 0, kVerticalStripWidth, size.height() - kHorizontalStripHeight),
         valueStripScene(shared, std::move(axis.ticks), range)});
    for (const auto& [id, props] : config.seriesProperties) {
        if (listOf(data, id))
            layout.yRanges.emplace_back(id, range);
    }
}

void layoutMultipleAxes(const ChartConfig& config, const ChartDataMap& data, QSizeF size,
                        FrameLayout& layout)
{
    const std::size_t count = config.seriesProperties.size();
    std::size_t place = 0;
    for (const auto& [id, props] : config.seriesProperties) {
        const std::size_t k = place++;
        const auto* list = listOf(data, id);
        if (!list)
            continue; // its place stays empty
        Extremes extremes;
        if (props.ticks.empty() && !(props.min && props.max))
            extremes.add(*list);
        AxisTicks axis = props.ticks.empty()
                             ? autoAxis(props, extremes, size.height())
                             : AxisTicks{props.ticks, explicitTickRange(props, props.ticks)};
        auto& ticks = axis.ticks;
        const AxisRange range = axis.range;
        const double left = static_cast<double>(count - 1 - k) * kVerticalStripWidth;
        layout.valueStrips.push_back(
            {k, id, QRectF(left, 0, kVerticalStripWidth, size.height() - kHorizontalStripHeight),
             valueStripScene(props, std::move(ticks), range)});
        layout.yRanges.emplace_back(id, range);
    }
}

AxisRange markerYRange(const ChartConfig& config, const FrameLayout& layout)
{
    if (config.chartType == ChartType::singleAxis)
        return {layout.valueStrips.front().scene.min, layout.valueStrips.front().scene.max};
    if (!config.seriesProperties.empty()) {
        const auto& first = config.seriesProperties.begin()->second;
        if (first.min && first.max)
            return {first.min, first.max};
    }
    for (const auto& strip : layout.valueStrips) {
        if (!strip.scene.ticks.empty())
            return {strip.scene.ticks.front(), strip.scene.ticks.back()};
    }
    return {0.0, 1.0};
}

} // namespace

AxisRange chartXRange(const SeriesProperties& xAxis, const ChartDataMap& data)
{
    std::optional<double> last;
    if (const auto* first = firstList(data); first && first->size() >= 2)
        last = (*first)[first->size() - 2];
    AxisRange range;
    range.min = xAxis.min;
    if (!range.min && last && xAxis.windowLength)
        range.min = *last - static_cast<double>(*xAxis.windowLength);
    range.max = xAxis.max ? xAxis.max : last;
    return range;
}

FrameLayout layoutFrame(const ChartConfig& config, const ChartDataMap& data, QSizeF size)
{
    FrameLayout layout;
    const bool single = config.chartType == ChartType::singleAxis;
    if (single && !config.singleAxisProperties) {
        layout.missingSingleAxis = true;
        return layout;
    }
    if (single)
        layoutSingleAxis(config, data, size, layout);
    else
        layoutMultipleAxes(config, data, size, layout);

    const double plotLeft =
        single ? kVerticalStripWidth
               : static_cast<double>(config.seriesProperties.size()) * kVerticalStripWidth;
    const double plotWidth = std::max(0.0, size.width() - plotLeft);
    const double plotHeight = std::max(0.0, size.height() - kHorizontalStripHeight);
    layout.plotRect = QRectF(plotLeft, 0, plotWidth, plotHeight);
    layout.bottomStripRect =
        QRectF(plotLeft, size.height() - kHorizontalStripHeight, plotWidth, kHorizontalStripHeight);
    layout.xRange = chartXRange(config.xAxisProperties, data);
    const auto xEnds = resolvedXRange(layout.xRange, data);
    const auto* first = firstList(data);
    const std::size_t binCount = first ? first->size() / 2 : 0;
    const double binWidth = first && first->size() >= 4 ? (*first)[2] - (*first)[0] : 0;
    const bool histogram = config.chartType == ChartType::histogram;

    if (!data.empty()) {
        if (histogram) {
            layout.plot = PlotKind::histogram;
            layout.histogram.series = plotSeries(config, data, layout);
            layout.histogram.binCount = binCount;
            layout.histogram.gridPaint = config.xAxisProperties.gridPaint;
            layout.histogram.cursorPaint = config.cursorPaint;
            layout.histogram.baseline = config.histogramBaseline;
            layout.histogram.highlightedX = config.highlightedX;
            const auto& xAxis = config.xAxisProperties;
            if (config.histogramPlacedByX) {
                layout.histogram.placedXRange = xEnds;
                layout.histogram.gridLines = 2 * xAxis.divisions - 3;
                layout.timeStrip = timeStripScene(xAxis, xEnds);
            } else {
                layout.binAxis = BarSeriesScene{xEnds.first,
                                                xEnds.second,
                                                xAxis.tickPaint,
                                                xAxis.axisPaint,
                                                static_cast<int>(binCount),
                                                xAxis.labelFormatter,
                                                xAxis.labelStyle,
                                                binWidth};
            }
        } else {
            layout.plot = PlotKind::line;
            layout.linePlot.series = plotSeries(config, data, layout);
            layout.linePlot.xRange = layout.xRange;
            layout.linePlot.gridLines = 2 * config.xAxisProperties.divisions - 3;
            layout.linePlot.gridPaint = config.xAxisProperties.gridPaint;
            layout.linePlot.cursorPaint = config.cursorPaint;
            layout.timeStrip = timeStripScene(config.xAxisProperties, xEnds);
        }
    }

    if (!config.extraLines.empty()) {
        MarkerScene markers;
        markers.lines = config.extraLines;
        markers.xMin = xEnds.first;
        markers.xMax = xEnds.second;
        if (histogram && !config.histogramPlacedByX) {
            const bool bins = binCount > 0 && binWidth != 0 && std::isfinite(binWidth);
            if (data.empty()) {
                markers.xMin = 0;
                markers.xMax = kEmptyHistogramXMax;
            } else if (bins) {
                // Bar k covers the k-th binCount-th of the plot whatever the x range says:
                // the markers map x the same way, from the first bin's x over all bins.
                markers.xMin = (*first)[0];
                markers.xMax = (*first)[0] + static_cast<double>(binCount) * binWidth;
            }
        }
        const AxisRange yRange = markerYRange(config, layout);
        markers.yMin = yRange.min.value_or(0);
        markers.yMax = yRange.max.value_or(1);
        layout.markers = std::move(markers);
    }
    return layout;
}

} // namespace chart
