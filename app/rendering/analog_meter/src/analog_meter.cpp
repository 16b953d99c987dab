/*
 * Shows the newest number from a value stream on a round dial. An accepted event stores the number
 * and schedules a repaint, which draws the needles and value text, then the dial, then the hub
 * discs that cover the needle's base. The dial depends on the options and the size but not on the
 * value, so it is kept as a pixmap, dropped on resize and rebuilt by the next paint. All layers
 * share one square, and angles, tick texts and limit arcs come from the geometry functions.
 */
#include "quorvane/gauges/analog_meter.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace gauges {
namespace {

constexpr double degrees = std::numbers::pi / 180;

// Qt's arcs run counter-clockwise in sixteenths of a degree; the dial's clockwise.
void drawClockwiseArc(QPainter& painter, const QRectF& rect, double start, double sweep)
{
    // Both signs flip: the full dial, start 130 and sweep 280, becomes -2080 and -4480.
    painter.drawArc(rect, qRound(-start * 16), qRound(-sweep * 16));
}

QRectF centred(QPointF centre, double side)
{
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

} // namespace

RadialAxis defaultRadialAxis(const QString& unit)
{
    RadialAxis axis;
    axis.textStyle = monoFont(12);
    axis.unitText = QLatin1Char('(') + unit + QLatin1Char(')');
    return axis;
}

NeedleController defaultNeedle()
{
    NeedleController needle;
    needle.textStyle = monoFont(12, 700);
    return needle;
}

// The sample text must read m_options, since the parameter has been moved from by then; this
// relies on m_options being declared before m_sampleText.
AnalogMeter::AnalogMeter(GaugeValueStream* valueController, AnalogMeterOptions options,
                         QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_stream(valueController),
      m_sampleText(needleSampleText(m_options.min, m_options.max, m_options.decimals))
{
    // Without a stream the meter still paints, with its value staying at 0.
    if (m_stream)
        connect(m_stream, &GaugeValueStream::valueAdded, this, &AnalogMeter::onValue);
}

double AnalogMeter::side() const
{
    return std::min(width(), height());
}

double AnalogMeter::needleAngle() const
{
    return valueToAngle(m_value, m_options.min, m_options.max);
}

void AnalogMeter::onValue(const QVariant& event)
{
    std::optional<double> value;
    // The first entry counts and later ones are ignored. An empty map leaves value unset and ends
    // in the warning below, with the old reading kept.
    if (event.metaType() == QMetaType::fromType<ValueMap>()) {
        const auto map = event.value<ValueMap>();
        if (!map.isEmpty())
            value = variantDouble(map.first().second);
    }
    if (!value) {
        qWarning("analog meter: ignored an event that is not a map with a number first");
        return;
    }
    // An unchanged reading costs no repaint. NaN differs from itself, so a repeated NaN does
    // repaint.
    if (*value == m_value)
        return;
    m_value = *value;
    update();
}

void AnalogMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dial = QPixmap();
}

const QPixmap& AnalogMeter::dialPixmap()
{
    const double s = side();
    const qreal ratio = devicePixelRatioF();
    if (m_dial.isNull() && s > 0) {
        // Sized in device pixels, rounded up: side 201 at ratio 1.25 gives 252. Setting the ratio
        // before the painter opens lets paintDial work in widget units.
        m_dial = QPixmap(QSize(qCeil(s * ratio), qCeil(s * ratio)));
        m_dial.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the needles painted beneath must show through
        // the dial.
        m_dial.fill(Qt::transparent);
        QPainter painter(&m_dial);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintDial(painter, s, s);
    }
    return m_dial;
}

void AnalogMeter::paintEvent(QPaintEvent*)
{
    const double s = side();
    if (s <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.save();
    // The needle box is inset by a tenth on each side, which keeps its centre on the dial's: side
    // 200 gives a box from 20 to 180, centred at 100.
    painter.translate(0.1 * s, 0.1 * s);
    paintNeedles(painter, 0.8 * s);
    painter.restore();
    painter.drawPixmap(QPointF(0, 0), dialPixmap());
    paintCenterDecoration(painter, s, s);
}

void AnalogMeter::paintNeedles(QPainter& painter, double boxSide) const
{
    const double w = boxSide;
    const double h = boxSide;
    const double angle = needleAngle();
    for (const NeedleController& needle : m_options.needles) {
        painter.save();
        painter.translate(w / 2, h / 2);
        // The path's tip lies at 180 degrees, so half a turn is added. For mid-range, angle 270,
        // the total of 450 equals a quarter turn clockwise, and the tip points up. The
        // translations around it make the box centre the pivot.
        painter.rotate(angle + 180); // drawn pointing left
        painter.translate(-w / 2, -h / 2);
        QPainterPath path;
        path.moveTo(w / 2, h / 2);
        path.lineTo(w / 2, h / 2 - w * 5 / 200);
        path.lineTo(0, h / 2);
        path.lineTo(w / 2, h / 2 + w * 5 / 200);
        path.closeSubpath();
        painter.fillPath(path, needle.color);
        painter.restore();

        if (!needle.showValue)
            continue;
        const QFont font = withPixelSize(needle.textStyle, w * 15 / 150);
        const QFontMetricsF metrics(font);
        // The longer range end, not the current text, fixes the left edge, so the text does not
        // shift as the value changes. The cap keeps that edge inside the box.
        const double sampleWidth = std::min(metrics.horizontalAdvance(m_sampleText), w);
        const double sampleHeight = metrics.height();
        painter.setFont(font);
        painter.setPen(needleValueColor(m_value, m_options.limits));
        // drawText takes a baseline, so the ascent is added to place the line at the bottom of the
        // box.
        painter.drawText(QPointF((w - sampleWidth) / 2, h - sampleHeight + metrics.ascent()),
                         needleValueText(m_value, m_options.decimals));
    }
}

void AnalogMeter::paintDial(QPainter& painter, double w, double h) const
{
    const RadialAxis& axis = m_options.axis;
    const QPointF c(w / 2, h / 2);
    const double d = 0.95 * w;
    const double majorLength = d * axis.majorTickStyle.lengthFraction;
    const QRectF ring = centred(c, d);
    // Ticks are short arcs with very thick pens, and a stroke is centred on its path, so the path
    // is moved inwards by half the tick length. With w 200 and the default style, the path radius
    // is 87.4 and the pen 18.2, covering radii 78.3 to 96.5 around the ring's 95.
    const QRectF majorRect = centred(c, d * (1 - axis.majorTickStyle.lengthFraction));
    const QRectF minorRect = centred(c, d * (1 - axis.minorTickStyle.lengthFraction));
    const QPen majorPen(axis.color, majorLength + 3, Qt::SolidLine, Qt::FlatCap);
    const QPen minorPen(axis.color, d * axis.minorTickStyle.lengthFraction + 3, Qt::SolidLine,
                        Qt::FlatCap);

    const QFont labelFont = withPixelSize(axis.textStyle, w * 10 / 200);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (const DialTick& tick :
         dialTicks(m_options.min, m_options.max, m_options.decimals, axis.minorTicks)) {
        const TickStyle& style = tick.major ? axis.majorTickStyle : axis.minorTickStyle;
        painter.setPen(tick.major ? majorPen : minorPen);
        // Starting half a width early centres the tick on its angle.
        drawClockwiseArc(painter, tick.major ? majorRect : minorRect,
                         tick.angle - style.angularWidth / 2, style.angularWidth);
        if (!tick.major)
            continue;
        const double labelWidth = std::min(labelMetrics.horizontalAdvance(tick.label), d);
        const double labelHeight = labelMetrics.height();
        const double theta = tick.angle * degrees;
        // Half the label's own size is taken off the radius, so wide texts move further in and
        // stay clear of the ticks. Screen y grows downwards, so plain cos and sin already run
        // clockwise.
        const double x = (w - labelWidth) / 2 + std::cos(theta) *
                                                    (d / 2 - 3 - majorLength - labelWidth / 2) *
                                                    axis.labelRadiusFactor;
        const double y = (h - labelHeight) / 2 + std::sin(theta) *
                                                     (d / 2 - 3 - majorLength - labelHeight / 2) *
                                                     axis.labelRadiusFactor;
        painter.setPen(axis.color);
        painter.drawText(QPointF(x, y + labelMetrics.ascent()), tick.label);
    }

    const QFont unitFont = withPixelSize(QFont(), w * 10 / 200);
    const QFontMetricsF unitMetrics(unitFont);
    const double unitWidth = std::min(unitMetrics.horizontalAdvance(axis.unitText), d);
    painter.setFont(unitFont);
    painter.setPen(QColor(0x9E, 0x9E, 0x9E));
    painter.drawText(QPointF((w - unitWidth) / 2,
                             (h - unitMetrics.height()) / 2 + 0.15 * h + unitMetrics.ascent()),
                     axis.unitText);

    for (const DialArc& arc :
         dialRingArcs(m_options.min, m_options.max, m_options.limits,
                      axis.majorTickStyle.angularWidth, axis.color, axis.thickness)) {
        // Flat caps end each arc exactly at its angle; the default square caps would run into the
        // neighbouring arc.
        painter.setPen(QPen(arc.color, arc.width, Qt::SolidLine, Qt::FlatCap));
        drawClockwiseArc(painter, ring, arc.start, arc.sweep);
    }
}

void AnalogMeter::paintCenterDecoration(QPainter& painter, double w, double h)
{
    const QPointF c(w / 2, h / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF1, 0x5D, 0x2D));
    painter.drawEllipse(c, w / 15, w / 15);
    painter.setBrush(Qt::white);
    painter.drawEllipse(c, w / 30, w / 30);
}

} // namespace gauges
