#include "quorvane/chart/plot_painters.h"

#include "quorvane/chart/paint_helpers.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <future>

namespace chart {
namespace {

constexpr double kMarkerDash = 20;
constexpr double kMarkerOverhang = 30;
// Lists longer than this get their own thread while the strokes are worked out.
constexpr std::size_t kParallelValues = 100'000;

void drawCursor(QPainter& painter, QSizeF size, const std::optional<double>& cursorX,
                const QPen& pen)
{
    if (!cursorX)
        return;
    painter.setPen(pen);
    painter.drawLine(QPointF(*cursorX, 0), QPointF(*cursorX, size.height()));
}

QPen seriesPen(QPen pen)
{
    // Cosmetic: the stroke keeps its width whatever the transform, and the raster engine
    // takes its fast path for thin lines.
    pen.setCosmetic(true);
    return pen;
}

void drawSegments(QPainter& painter, const QPen& pen, const std::vector<QPointF>& segments)
{
    if (segments.empty())
        return;
    painter.setPen(pen);
    painter.drawLines(segments.data(), static_cast<int>(segments.size() / 2));
}

// Source over destination, both premultiplied.
QRgb over(QRgb source, QRgb destination)
{
    const uint keep = 255 - qAlpha(source);
    const auto channel = [&](int shift) {
        return ((source >> shift) & 0xffu) + (((destination >> shift) & 0xffu) * keep + 127) / 255;
    };
    return (channel(24) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

void fillColumns(uchar* bits, qsizetype bytesPerLine, QSize pixels, qreal ratio,
                 const std::vector<QRect>& columns, const QColor& colour)
{
    const QRgb source = qPremultiply(colour.rgba());
    const bool opaque = qAlpha(source) == 255;
    for (const QRect& c : columns) {
        const int x0 = std::max(0, static_cast<int>(std::floor(c.left() * ratio)));
        const int x1 =
            std::min(pixels.width(), static_cast<int>(std::ceil((c.right() + 1) * ratio)));
        const int y0 = std::max(0, static_cast<int>(std::floor(c.top() * ratio)));
        const int y1 =
            std::min(pixels.height(), static_cast<int>(std::ceil((c.bottom() + 1) * ratio)));
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            for (int x = x0; x < x1; ++x)
                line[x] = opaque ? source : over(source, line[x]);
        }
    }
}

// The strokes of every series. Big series are worked out side by side: the work is one
// pass over each list, and the canvas only needs the results in order.
std::vector<SeriesStrokes> lineStrokes(const LinePlotScene& scene, QSizeF size)
{
    const auto strokesOf = [&](const PlotSeries& series) {
        if (!series.data || series.data->size() < 4)
            return SeriesStrokes{};
        return seriesStrokes(*series.data, linePlotMapping(series, scene.xRange, size),
                             seriesPen(series.pen).widthF());
    };
    std::vector<SeriesStrokes> strokes(scene.series.size());
    std::vector<std::future<SeriesStrokes>> pending(scene.series.size());
    for (std::size_t k = 0; k < scene.series.size(); ++k) {
        const auto& data = scene.series[k].data;
        if (k > 0 && data && data->size() > kParallelValues)
            pending[k] = std::async(std::launch::async, strokesOf, std::cref(scene.series[k]));
    }
    for (std::size_t k = 0; k < scene.series.size(); ++k)
        strokes[k] = pending[k].valid() ? pending[k].get() : strokesOf(scene.series[k]);
    return strokes;
}

} // namespace

std::vector<double> lineGridPositions(double width, int gridLines)
{
    std::vector<double> xs;
    if (gridLines < 0)
        return xs;
    for (int k = 1; k <= gridLines + 1; ++k)
        xs.push_back(k * width / (gridLines + 1));
    return xs;
}

PlotMapping linePlotMapping(const PlotSeries& series, const AxisRange& xRange, QSizeF size)
{
    PlotMapping m{
        xRange.min.value_or(0),        xRange.max.value_or(0), series.yRange.min.value_or(0),
        series.yRange.max.value_or(0), size.width(),           size.height()};
    if (!xRange.min || !xRange.max || !series.yRange.min || !series.yRange.max) {
        const auto b = findDataBoundaries(*series.data);
        m.xMin = xRange.min.value_or(b.minX);
        m.xMax = xRange.max.value_or(b.maxX);
        m.yMin = series.yRange.min.value_or(b.minY);
        m.yMax = series.yRange.max.value_or(b.maxY);
    }
    return m;
}

void paintLinePlot(QPainter& painter, QSizeF size, const LinePlotScene& scene)
{
    for (double x : lineGridPositions(size.width(), scene.gridLines))
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height()), scene.gridPaint);

    const auto strokes = lineStrokes(scene, size);
    const bool dense = std::any_of(strokes.begin(), strokes.end(),
                                   [](const SeriesStrokes& s) { return !s.columns.empty(); });
    if (!dense) {
        for (std::size_t k = 0; k < scene.series.size(); ++k)
            drawSegments(painter, seriesPen(scene.series[k].pen), strokes[k].segments);
    } else {
        // Dense columns are written straight into a layer of the plot's pixels: the raster
        // engine would fill them row by row, one call per pixel.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        QImage layer((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        uchar* const bits = layer.bits();
        layer.setDevicePixelRatio(ratio);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        for (std::size_t k = 0; k < scene.series.size(); ++k) {
            const QPen pen = seriesPen(scene.series[k].pen);
            fillColumns(bits, layer.bytesPerLine(), layer.size(), ratio, strokes[k].columns,
                        pen.color());
            drawSegments(layerPainter, pen, strokes[k].segments);
        }
        layerPainter.end();
        painter.drawImage(QPointF(0, 0), layer);
    }
    drawCursor(painter, size, scene.cursorX, scene.cursorPaint);
}

std::vector<double> histogramGridPositions(double width, std::size_t binCount)
{
    std::vector<double> xs;
    if (!(width > 0) || binCount == 0)
        return xs;
    const double binPixels = width / static_cast<double>(binCount);
    const double binsPerLine = std::ceil(kPixelsPerBinLabel / binPixels);
    const double lines = std::ceil(static_cast<double>(binCount) / binsPerLine);
    for (double i = 0; i < lines; ++i)
        xs.push_back(std::min(binsPerLine * binPixels * i + binPixels / 2, width));
    return xs;
}

std::vector<HistogramBar> histogramBars(const PlotSeries& series, QSizeF size, double baseline,
                                        std::optional<double> highlightedX)
{
    std::vector<HistogramBar> bars;
    const double w = size.width();
    const double h = size.height();
    if (!series.data || series.data->size() < 2 || !series.yRange.min || !series.yRange.max ||
        !(w > 0) || !(h > 0))
        return bars;
    const double yMin = *series.yRange.min;
    const double yMax = *series.yRange.max;
    const double span = yMax - yMin;
    if (!(span > 0) || !std::isfinite(span))
        return bars;

    const auto& values = *series.data;
    const std::size_t pairs = values.size() / 2;
    const double barWidth = w / static_cast<double>(pairs);
    const double gap = std::min(0.05 * barWidth, 0.5);
    const bool fromBaseline = yMin < baseline;
    const double reference = fromBaseline ? baseline : yMin;
    const double ground = fromBaseline ? h / span * (baseline - yMin) : 0;

    bars.reserve(pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        const double x = values[2 * k];
        double y = values[2 * k + 1];
        if (!std::isfinite(y))
            continue;
        y = std::clamp(y, yMin, yMax);
        const double m = h / span * (y - reference);
        const double low = m >= 0 ? ground : ground + m;
        const double high = m >= 0 ? ground + m : ground;
        const double left = static_cast<double>(k) * barWidth;
        // Bars grow upwards from the bottom edge: flip into the widget's y-down pixels.
        bars.push_back({QRectF(QPointF(left, h - high), QPointF(left + barWidth - gap, h - low)),
                        highlightedX && *highlightedX == x});
    }
    return bars;
}

void paintHistogram(QPainter& painter, QSizeF size, const HistogramScene& scene)
{
    for (double x : histogramGridPositions(size.width(), scene.binCount))
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height()), scene.gridPaint);

    painter.setPen(Qt::NoPen);
    for (const auto& series : scene.series) {
        const QBrush normal(series.pen.color());
        const QBrush highlight(getInverseColor(series.pen.color()));
        for (const auto& bar : histogramBars(series, size, scene.baseline, scene.highlightedX))
            painter.fillRect(bar.rect, bar.highlighted ? highlight : normal);
    }
    drawCursor(painter, size, scene.cursorX, scene.cursorPaint);
}

double markerPosition(const ChartLine& line, const MarkerScene& scene, double width)
{
    return (line.value - scene.xMin) / (scene.xMax - scene.xMin) * width;
}

void paintMarkerLines(QPainter& painter, QSizeF size, const MarkerScene& scene)
{
    const QPen red(Qt::red);
    for (const auto& line : scene.lines) {
        const double x = markerPosition(line, scene, size.width());
        if (!std::isfinite(x))
            continue;
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height() + kMarkerOverhang), red,
                       kMarkerDash);
    }
}

} // namespace chart
