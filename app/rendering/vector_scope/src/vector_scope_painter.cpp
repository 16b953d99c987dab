#include "quorvane/gauges/vector_scope_painter.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

constexpr double toRadians = std::numbers::pi / 180;

const QColor gridColor(0x75, 0x75, 0x75);
const QColor spokeColor(0x61, 0x61, 0x61);
const QColor axisColor(0xBD, 0xBD, 0xBD);
const QColor scaleLabelColor(0xE0, 0xE0, 0xE0);
const QColor angleLabelColor(0xBD, 0xBD, 0xBD);

// A scale that is not positive leaves its arrows at zero length.
double scaledLength(double amount, double scale, double radius)
{
    if (!(scale > 0) || !std::isfinite(amount))
        return 0;
    return amount / scale * radius;
}

void drawText(QPainter& painter, const QString& text, QPointF topLeft, double size,
              const QColor& color, bool centred = false)
{
    const QFont font = monoFont(size);
    const QFontMetricsF metrics(font);
    const double x = centred ? topLeft.x() - metrics.horizontalAdvance(text) / 2 : topLeft.x();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, topLeft.y() + metrics.ascent()), text);
}

} // namespace

QColor phaseColor(const QList<QColor>& colors, int index)
{
    return index >= 0 && index < colors.size() ? colors[index] : QColor(Qt::white);
}

QPointF phasorPoint(QPointF centre, double angle, double distance)
{
    return {centre.x() + distance * std::sin(angle * toRadians),
            centre.y() - distance * std::cos(angle * toRadians)};
}

QString voltageScaleLabel(double voltageScale, int k, int divisions)
{
    return common::toFixed(std::round(voltageScale * k / divisions), 0);
}

QString currentScaleLabel(double currentScale, int k, int divisions)
{
    const double c = currentScale * k / divisions;
    return common::toFixed(c, c == std::floor(c) ? 0 : 1);
}

VectorScopePainter::VectorScopePainter(VectorScopeSnapshot data, double voltageScale,
                                       double currentScale, QList<QColor> phaseColors,
                                       int gridDivisions)
    : m_data(std::move(data)), m_voltageScale(voltageScale), m_currentScale(currentScale),
      m_phaseColors(std::move(phaseColors)), m_gridDivisions(gridDivisions)
{}

bool VectorScopePainter::shouldRepaint(const VectorScopePainter& old) const
{
    return m_data != old.m_data || m_voltageScale != old.m_voltageScale ||
           m_currentScale != old.m_currentScale;
}

void VectorScopePainter::paint(QPainter& painter, QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 * 0.85;
    const double g = std::max(size.width() / 60, 10.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawGrid(painter, c, r);
    drawAxes(painter, c, r);
    drawScaleLabels(painter, c, r, g);
    drawAngleLabels(painter, c, r, g);
    drawVectors(painter, c, r);
}

void VectorScopePainter::drawGrid(QPainter& painter, QPointF c, double r) const
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(gridColor, 0.5));
    for (int k = 1; k <= m_gridDivisions; ++k) {
        const double radius = k * r / m_gridDivisions;
        painter.drawEllipse(c, radius, radius);
    }
    painter.setPen(QPen(spokeColor, 0.5));
    for (int angle = 0; angle < 360; angle += 30)
        painter.drawLine(c, phasorPoint(c, angle, r));
}

void VectorScopePainter::drawAxes(QPainter& painter, QPointF c, double r) const
{
    painter.setPen(QPen(axisColor, 1.0));
    painter.drawLine(QPointF(c.x() - r - 10, c.y()), QPointF(c.x() + r + 10, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r - 10), QPointF(c.x(), c.y() + r + 10));
    drawArrowhead(painter, QPointF(c.x() + r + 10, c.y()), 90, 6, axisColor);
    drawArrowhead(painter, QPointF(c.x(), c.y() - r - 10), 0, 6, axisColor);
}

void VectorScopePainter::drawScaleLabels(QPainter& painter, QPointF c, double r, double g) const
{
    for (int k = 1; k <= m_gridDivisions; ++k)
        drawText(painter, voltageScaleLabel(m_voltageScale, k, m_gridDivisions),
                 QPointF(c.x() + k * r / m_gridDivisions, c.y() + 4), g, scaleLabelColor, true);
    drawText(painter, QStringLiteral("U [V]"), QPointF(c.x() + r + 15, c.y() + 4), g,
             scaleLabelColor);
    for (int k = 1; k <= m_gridDivisions; ++k)
        drawText(painter, currentScaleLabel(m_currentScale, k, m_gridDivisions),
                 QPointF(c.x() + 6, c.y() - k * r / m_gridDivisions - g / 2), g, scaleLabelColor);
    drawText(painter, QStringLiteral("I [A]"), QPointF(c.x() + 6, c.y() - r - 15), g,
             scaleLabelColor);
}

QPointF VectorScopePainter::zeroDegreeLabelPosition(QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 * 0.85;
    const QPointF above(c.x() + 6, c.y() - r - 30);
    if (above.y() >= m_titleBottom)
        return above;
    // Under the centred title, and left of the axis, where "I [A]" is not.
    const double g = std::max(size.width() / 60, 10.0);
    const double width = QFontMetricsF(monoFont(g)).horizontalAdvance(QStringLiteral("0°"));
    return {c.x() - 6 - width, m_titleBottom};
}

void VectorScopePainter::drawAngleLabels(QPainter& painter, QPointF c, double r, double g) const
{
    drawText(painter, QStringLiteral("0°"), zeroDegreeLabelPosition(QSizeF(2 * c.x(), 2 * c.y())),
             g, angleLabelColor);
    drawText(painter, QStringLiteral("90°"), QPointF(c.x() + r + 15, c.y() - g - 2), g,
             angleLabelColor);
    drawText(painter, QStringLiteral("-90°"), QPointF(c.x() - r - 35, c.y() - g - 2), g,
             angleLabelColor);
    drawText(painter, QStringLiteral("180°"), QPointF(c.x() + 6, c.y() + r + 15), g,
             angleLabelColor);
}

QPointF VectorScopePainter::voltageTip(int phase, QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 * 0.85;
    const PhaseData& p = m_data->phases[phase];
    return phasorPoint(c, p.voltageAngle, scaledLength(p.voltage, m_voltageScale, r));
}

QPointF VectorScopePainter::currentTip(int phase, QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 * 0.85;
    const PhaseData& p = m_data->phases[phase];
    return phasorPoint(c, p.voltageAngle + p.phi, scaledLength(p.current, m_currentScale, r));
}

void VectorScopePainter::drawVectors(QPainter& painter, QPointF c, double r) const
{
    if (!m_data)
        return;
    for (int i = 0; i < m_data->phases.size(); ++i) {
        const PhaseData& p = m_data->phases[i];
        const QColor color = phaseColor(m_phaseColors, i);
        const double currentAngle = p.voltageAngle + p.phi;
        const QPointF voltageEnd =
            phasorPoint(c, p.voltageAngle, scaledLength(p.voltage, m_voltageScale, r));
        const QPointF currentEnd =
            phasorPoint(c, currentAngle, scaledLength(p.current, m_currentScale, r));
        painter.setPen(QPen(color, 2.0));
        painter.drawLine(c, voltageEnd);
        drawArrowhead(painter, voltageEnd, p.voltageAngle, 10, color);
        painter.setPen(QPen(color, 2.0));
        drawDashedLine(painter, c, currentEnd);
        drawArrowhead(painter, currentEnd, currentAngle, 10, color);
    }
}

void drawArrowhead(QPainter& painter, QPointF tip, double angle, double size, const QColor& color)
{
    const double a = angle * toRadians;
    const QPointF direction(std::sin(a), -std::cos(a));
    const QPointF across(std::cos(a), std::sin(a));
    const QPointF base = tip - size * direction;
    QPolygonF triangle;
    triangle << tip << base - 0.4 * size * across << base + 0.4 * size * across;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
    painter.restore();
}

void drawDashedLine(QPainter& painter, QPointF from, QPointF to)
{
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    if (!(length > 0))
        return;
    const QPointF unit = delta / length;
    constexpr double dash = 8;
    constexpr double gap = 4;
    for (double start = 0; start < length; start += dash + gap)
        painter.drawLine(from + start * unit, from + std::min(start + dash, length) * unit);
}

} // namespace gauges
