#include "quorvane/chart/strip_painters.h"

#include "quorvane/chart/paint_helpers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace chart {
namespace {

constexpr double kTickHalfLength = 5;
constexpr double kLabelGap = 6;
constexpr double kLabelRaise = 5;
constexpr double kDefaultFontSize = 10;
constexpr double kSingleTickMinWidth = 30;
constexpr double kAllTicksMinWidth = 80;

QString labelOf(const LabelFormatter& formatter, double value, double width)
{
    return formatter ? formatter(value, width) : QString::number(value);
}

// The size the label takes when laid out at most `maxWidth` wide (wrapping beyond it).
QSizeF labelSize(const QFontMetricsF& metrics, const QString& text, double maxWidth)
{
    const double width = std::max(0.0, maxWidth);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).size();
}

// `box` moved along x so that the text's ink, laid out left-aligned from the box's left
// edge, stays inside [0, width): a label at the strip's end is whole, not cut at the edge.
PlacedLabel keptInside(const QFontMetricsF& metrics, const QString& text, QRectF box, double width)
{
    const QRectF tight = metrics.tightBoundingRect(text);
    const auto inkOf = [&](const QRectF& b) {
        const double left = b.left() + std::min(0.0, tight.left());
        const double right = b.left() + std::max(b.width(), tight.right());
        // The outer pixels of the ink may be antialiased into the next column.
        return QRectF(QPointF(std::floor(left) - 1, b.top()),
                      QPointF(std::ceil(right) + 1, b.bottom()));
    };
    QRectF ink = inkOf(box);
    double dx = 0;
    if (ink.right() > width)
        dx = width - ink.right();
    if (ink.left() + dx < 0)
        dx = -ink.left();
    box.translate(dx, 0);
    return {text, box, inkOf(box)};
}

void drawText(QPainter& painter, const TextStyle& style, QRectF box, const QString& text,
              Qt::Alignment alignment)
{
    painter.setPen(style.color);
    painter.drawText(box, static_cast<int>(alignment) | Qt::TextWordWrap, text);
}

QFont titleFont(const SeriesScene& scene)
{
    TextStyle titleStyle = scene.labelStyle;
    titleStyle.fontSize =
        scene.labelStyle.fontSize ? *scene.labelStyle.fontSize + 1 : kDefaultFontSize;
    return titleStyle.font();
}

void drawTitle(QPainter& painter, QSizeF size, const SeriesScene& scene)
{
    if (!scene.showTitle || scene.title.isEmpty())
        return;
    const QFont font = titleFont(scene);
    const QFontMetricsF metrics(font);
    const QSizeF text = labelSize(metrics, scene.title, 1e6);
    painter.setFont(font);
    painter.save();
    if (scene.axis == Axis::vertical) {
        // Reads upwards along the left edge, centred vertically.
        painter.translate(0, size.height() / 2 + text.width() / 2);
        painter.rotate(-90);
        drawText(painter, scene.labelStyle, QRectF(QPointF(0, 0), text), scene.title,
                 Qt::AlignLeft | Qt::AlignTop);
    } else {
        const PlacedLabel title = horizontalTitle(scene, size);
        drawText(painter, scene.labelStyle, title.box, title.text, Qt::AlignLeft | Qt::AlignTop);
    }
    painter.restore();
}

// Label right-aligned in a box exactly `width` wide, so it ends (font size - 3) pixels
// left of the axis line.
void drawEndAlignedLabel(QPainter& painter, const SeriesScene& scene, double value, double y,
                         double width)
{
    const double fontSize = scene.labelStyle.sizeOr(kDefaultFontSize);
    drawText(painter, scene.labelStyle, QRectF(3 - fontSize, y - kLabelRaise, width, 1e4),
             labelOf(scene.labelFormatter, value, width), Qt::AlignRight | Qt::AlignTop);
}

void drawMarks(QPainter& painter, const std::vector<AxisMark>& marks, const QPen& tickPaint,
               const LabelFormatter& formatter, const TextStyle& style, double width)
{
    painter.setPen(tickPaint);
    for (const auto& mark : marks)
        painter.drawLine(QPointF(mark.position, -kTickHalfLength),
                         QPointF(mark.position, kTickHalfLength));
    for (const auto& label : placeMarkLabels(marks, formatter, painter.font(), width))
        drawText(painter, style, label.box, label.text, Qt::AlignLeft | Qt::AlignTop);
}

LabelAnchor anchorOf(std::size_t index, std::size_t count)
{
    if (index == 0)
        return LabelAnchor::start;
    return index + 1 == count ? LabelAnchor::end : LabelAnchor::centre;
}

void paintVertical(QPainter& painter, QSizeF size, const SeriesScene& scene)
{
    const double w = size.width();
    const double h = size.height();
    painter.setPen(scene.axisPaint);
    painter.drawLine(QPointF(w, 0), QPointF(w, h));
    drawTitle(painter, size, scene);
    if (scene.divisions != 0)
        return;
    painter.setFont(scene.labelStyle.font());
    painter.setPen(scene.tickPaint);
    for (const auto& mark : verticalStripMarks(scene, size))
        painter.drawLine(QPointF(w - kTickHalfLength, mark.position),
                         QPointF(w + kTickHalfLength, mark.position));
    const double lineHeight = QFontMetricsF(painter.font()).height();
    for (const auto& label : verticalStripLabels(scene, size, lineHeight))
        drawEndAlignedLabel(painter, scene, label.value, label.y, w);
}

void paintHorizontal(QPainter& painter, QSizeF size, const SeriesScene& scene)
{
    const double w = size.width();
    painter.setPen(scene.axisPaint);
    painter.drawLine(QPointF(0, 0), QPointF(w, 0));
    drawTitle(painter, size, scene);
    painter.setFont(scene.labelStyle.font());
    if (scene.divisions > 0) {
        drawMarks(painter, horizontalStripMarks(scene, size), scene.tickPaint, scene.labelFormatter,
                  scene.labelStyle, w);
        return;
    }
    const double pixelsPerUnit = w / (scene.max - scene.min);
    painter.setPen(scene.tickPaint);
    for (double t : scene.ticks) {
        const double x = (t - scene.min) * pixelsPerUnit;
        if (x >= 0 && x <= w)
            painter.drawLine(QPointF(x, -kTickHalfLength), QPointF(x, kTickHalfLength));
    }
    drawEndAlignedLabel(painter, scene, scene.min, size.height(), w);
    drawEndAlignedLabel(painter, scene, scene.max, kLabelRaise, w);
}

} // namespace

QFont TextStyle::font(double sizeOffset) const
{
    QFont font;
    if (!fontFamily.isEmpty())
        font.setFamily(fontFamily);
    const double size = sizeOr(kDefaultFontSize) + sizeOffset;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

QString SeriesProperties::label(double value, double width) const
{
    return labelOf(labelFormatter, value, width);
}

std::vector<VerticalLabel> verticalStripLabels(const SeriesScene& scene, QSizeF size,
                                               double lineHeight)
{
    const double h = size.height();
    // Lowered by the raise so that the top label lies whole inside the chart.
    std::vector<VerticalLabel> placed{{kLabelRaise, scene.max}};
    const auto fits = [&](double y) {
        return std::none_of(placed.begin(), placed.end(), [&](const VerticalLabel& other) {
            return std::abs(other.y - y) < lineHeight;
        });
    };
    if (fits(h))
        placed.push_back({h, scene.min});
    for (const auto& mark : verticalStripMarks(scene, size)) {
        if (fits(mark.position))
            placed.push_back({mark.position, mark.value});
    }
    std::sort(placed.begin(), placed.end(),
              [](const VerticalLabel& a, const VerticalLabel& b) { return a.y < b.y; });
    return placed;
}

std::vector<AxisMark> verticalStripMarks(const SeriesScene& scene, QSizeF size)
{
    std::vector<AxisMark> marks;
    const double h = size.height();
    const double pixelsPerUnit = h / (scene.max - scene.min);
    for (double t : scene.ticks) {
        const double y = h - (t - scene.min) * pixelsPerUnit;
        if (y >= 0 && y <= h)
            marks.push_back({y, t, size.width(), size.width(), LabelAnchor::end});
    }
    return marks;
}

std::vector<AxisMark> horizontalStripMarks(const SeriesScene& scene, QSizeF size)
{
    std::vector<AxisMark> marks;
    const double w = size.width();
    const int n = scene.divisions;
    if (n <= 0 || w < kSingleTickMinWidth)
        return marks;
    if (w < kAllTicksMinWidth) {
        marks.push_back({w, scene.max, w, w, LabelAnchor::end});
        return marks;
    }
    if (n == 1) {
        // One division has no spacing: the start of the range alone.
        marks.push_back({0, scene.min, w, w, LabelAnchor::start});
        return marks;
    }
    const double spacing = (scene.max - scene.min) / (n - 1);
    for (int i = 0; i < n; ++i) {
        const double x = i * w / (n - 1);
        if (x < 0 || x > w)
            continue;
        marks.push_back({x, scene.min + i * spacing, w / n, w / n,
                         anchorOf(static_cast<std::size_t>(i), static_cast<std::size_t>(n))});
    }
    return marks;
}

std::vector<AxisMark> binAxisMarks(const BarSeriesScene& scene, double width)
{
    std::vector<AxisMark> marks;
    if (!(width > 0) || scene.binCount <= 0 || scene.binWidth == 0 ||
        !std::isfinite(scene.binWidth))
        return marks;
    const double binPixels = width / scene.binCount;
    const double binsPerLabel = std::ceil(kPixelsPerBinLabel / binPixels);
    const auto count = static_cast<std::size_t>(std::ceil(scene.binCount / binsPerLabel));
    for (std::size_t i = 0; i < count; ++i) {
        const double index = static_cast<double>(i);
        const double x = std::min(binsPerLabel * binPixels * index + binPixels / 2, width);
        marks.push_back({x, scene.min + index * binsPerLabel * scene.binWidth,
                         binsPerLabel * binPixels, width / static_cast<double>(count),
                         anchorOf(i, count)});
    }
    return marks;
}

std::vector<PlacedLabel> placeMarkLabels(const std::vector<AxisMark>& marks,
                                         const LabelFormatter& formatter, const QFont& font,
                                         double width)
{
    const QFontMetricsF metrics(font);
    std::vector<PlacedLabel> labels;
    labels.reserve(marks.size());
    for (const auto& mark : marks) {
        const QString text = labelOf(formatter, mark.value, mark.room);
        const QSizeF size = labelSize(metrics, text, mark.maxLabelWidth);
        const double shift = mark.anchor == LabelAnchor::start ? 0
                             : mark.anchor == LabelAnchor::end ? -size.width()
                                                               : -size.width() / 2;
        labels.push_back(keptInside(
            metrics, text, QRectF(QPointF(mark.position + shift, kLabelGap), size), width));
    }
    return labels;
}

std::vector<PlacedLabel> horizontalStripLabels(const SeriesScene& scene, QSizeF size)
{
    if (scene.axis != Axis::horizontal || scene.divisions <= 0)
        return {};
    return placeMarkLabels(horizontalStripMarks(scene, size), scene.labelFormatter,
                           scene.labelStyle.font(), size.width());
}

std::vector<PlacedLabel> binAxisLabels(const BarSeriesScene& scene, double width)
{
    return placeMarkLabels(binAxisMarks(scene, width), scene.labelFormatter,
                           scene.labelStyle.font(), width);
}

PlacedLabel horizontalTitle(const SeriesScene& scene, QSizeF size)
{
    const QFontMetricsF metrics(titleFont(scene));
    const QSizeF text = labelSize(metrics, scene.title, 1e6);
    return keptInside(
        metrics, scene.title,
        QRectF(QPointF(size.width() - text.width(), size.height() - text.height()), text),
        size.width());
}

void paintSeries(QPainter& painter, QSizeF size, const SeriesScene& scene)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), scene.backgroundColor);
    if (scene.axis == Axis::vertical)
        paintVertical(painter, size, scene);
    else
        paintHorizontal(painter, size, scene);
}

void paintBarSeries(QPainter& painter, QSizeF size, const BarSeriesScene& scene)
{
    painter.setPen(scene.axisPaint);
    painter.drawLine(QPointF(0, 0), QPointF(size.width(), 0));
    painter.setFont(scene.labelStyle.font());
    drawMarks(painter, binAxisMarks(scene, size.width()), scene.tickPaint, scene.labelFormatter,
              scene.labelStyle, size.width());
}

} // namespace chart
