/*
 * Draws a scale bar over a map: a label above a line with a tick at each end and a shorter one in
 * the middle. On each paint the widget asks its camera source for centre and zoom, has scaleBarFor
 * turn them into a width and a label, and hands these with the options to a short-lived
 * ScalePainter. The static geometry() holds the layout arithmetic apart from fonts and drawing, so
 * it can be checked with plain numbers.
 */
#include "quorvane/map/scale_layer.h"

#include "quorvane/map/scale_bar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <utility>

namespace map {

QFont ScaleLayerPluginOption::font() const
{
    QFont font;
    font.setPixelSize(qRound(textPixelSize));
    return font;
}

ScalePainter::ScalePainter(double width, QString label, QMarginsF inset, QFont font,
                           QColor textColor, double lineWidth, QColor lineColor)
    : m_width(width), m_label(std::move(label)), m_inset(inset), m_font(std::move(font)),
      m_textColor(textColor), m_lineWidth(lineWidth), m_lineColor(lineColor)
{}

QSizeF ScalePainter::labelSize() const
{
    const QFontMetricsF metrics(m_font);
    return {metrics.horizontalAdvance(m_label), metrics.height()};
}

ScaleGeometry ScalePainter::geometry() const
{
    return geometry(m_width, m_inset, labelSize());
}

ScaleGeometry ScalePainter::geometry(double width, QMarginsF inset, QSizeF labelSize)
{
    const double left = inset.left() + 2.0;
    const double top = inset.top();
    const double y0 = top + labelSize.height();
    const double y1 = y0 + 4.0;
    const double middle = left + width / 2.0 - 1.0;
    // Centred on a bar narrower than itself, the label would start left of the
    // map and lose its first digits ("25000 km" read "5000 km").
    const double labelLeft = std::max(left + width / 2.0 - labelSize.width() / 2.0, inset.left());
    // A bar 4 wide at inset 10 with a label 60 wide gives 12 + 2 - 30 = -16, so the label starts
    // at 10 instead. The middle tick begins 2 below the others and ends on the bar like them, half
    // as tall.
    return ScaleGeometry{
        {labelLeft, top},
        {left, y0, left, y1},
        {middle, y0 + 2.0, middle, y1},
        {left + width, y0, left + width, y1},
        {left, y1, left + width, y1},
    };
}

void ScalePainter::paint(QPainter& painter) const
{
    const ScaleGeometry shape = geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    const QFontMetricsF metrics(m_font);
    // drawText takes the baseline, so the ascent is added to the label's top.
    painter.drawText(QPointF(shape.labelTopLeft.x(), shape.labelTopLeft.y() + metrics.ascent()),
                     m_label);
    // Square caps carry each line half its width past its ends, which fills the corners where the
    // end ticks meet the bar. At width 2 the bar gains 1 px on either side.
    QPen pen(m_lineColor, m_lineWidth, Qt::SolidLine, Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(shape.leftTick);
    painter.drawLine(shape.middleTick);
    painter.drawLine(shape.rightTick);
    painter.drawLine(shape.bar);
    painter.restore();
}

ScaleLayerWidget::ScaleLayerWidget(ScaleLayerPluginOption options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScaleLayerWidget::setCameraSource(CameraSource source)
{
    // Whatever the source captures must live as long as the layer keeps it, since a paint may call
    // it at any time. A later camera move shows at the next paint, which this class does not
    // request itself.
    m_camera = std::move(source);
    update();
}

void ScaleLayerWidget::paintEvent(QPaintEvent*)
{
    if (!m_camera)
        return;
    const MapCamera camera = m_camera();
    const auto bar = scaleBarFor(camera.center, camera.zoom);
    if (!bar)
        return;
    QPainter painter(this);
    ScalePainter(bar->width, bar->label, m_options.inset, m_options.font(), m_options.textColor,
                 m_options.lineWidth, m_options.lineColor)
        .paint(painter);
}

} // namespace map
