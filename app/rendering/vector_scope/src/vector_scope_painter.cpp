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

// The box of `text` with its top left corner at `topLeft` (centred on x with `centred`).
QRectF textBox(const QFontMetricsF& metrics, const QString& text, QPointF topLeft,
               bool centred = false)
{
    const double width = metrics.horizontalAdvance(text);
    const double x = centred ? topLeft.x() - width / 2 : topLeft.x();
    return {x, topLeft.y(), width, metrics.height()};
}

// `box` moved the least that puts it inside `bounds` (its top left corner when it is
// larger).
QRectF keptInside(QRectF box, const QRectF& bounds)
{
    box.moveLeft(std::max(bounds.left(), std::min(box.left(), bounds.right() - box.width())));
    box.moveTop(std::max(bounds.top(), std::min(box.top(), bounds.bottom() - box.height())));
    return box;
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

int stepDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    // Two digits past the step's first say enough where no fraction writes it exactly.
    const int most = std::clamp(2 - static_cast<int>(std::floor(std::log10(step))), 0, 6);
    for (int d = 0; d < most; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled)
            return d;
    }
    return most;
}

QString voltageScaleLabel(double voltageScale, int k, int divisions)
{
    const double step = voltageScale / divisions;
    const double v = step * k;
    // Rings 10 V or more apart read as whole volts (230 V over 4 rings: 58, 115, 173, 230).
    if (step >= 10)
        return common::toFixed(std::round(v), 0);
    return common::toFixed(v, stepDecimals(step));
}

QString currentScaleLabel(double currentScale, int k, int divisions)
{
    const double c = currentScale * k / divisions;
    if (c == std::floor(c))
        return common::toFixed(c, 0);
    return common::toFixed(c, std::max(1, stepDecimals(currentScale / divisions)));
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
    const QFont font = monoFont(g);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const auto& label : labels(size)) {
        painter.setPen(label.color);
        painter.drawText(QPointF(label.box.left(), label.box.top() + metrics.ascent()), label.text);
    }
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

std::vector<VectorScopePainter::Label> VectorScopePainter::labels(QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 * 0.85;
    const double g = std::max(size.width() / 60, 10.0);
    const QFontMetricsF metrics(monoFont(g));
    const double line = metrics.height();
    const QRectF bounds = m_bounds.value_or(QRectF(QPointF(0, 0), size));
    // Below the title, or the top of the bounds without one.
    const double top = std::max(bounds.top(), m_titleBottom);
    std::vector<Label> placed;
    const auto add = [&](const QString& text, QRectF box, const QColor& color) {
        placed.push_back({text, box, color});
        return box;
    };

    QRectF lastVoltage;
    for (int k = 1; k <= m_gridDivisions; ++k) {
        const QString text = voltageScaleLabel(m_voltageScale, k, m_gridDivisions);
        lastVoltage = add(
            text, textBox(metrics, text, QPointF(c.x() + k * r / m_gridDivisions, c.y() + 4), true),
            scaleLabelColor);
    }
    const QString voltageUnit = QStringLiteral("U [V]");
    QRectF unit =
        keptInside(textBox(metrics, voltageUnit, QPointF(c.x() + r + 15, c.y() + 4)), bounds);
    // Pushed in by the edge onto the outer ring's label: a line lower.
    if (m_gridDivisions > 0 && unit.intersects(lastVoltage))
        unit.moveTop(lastVoltage.bottom());
    add(voltageUnit, unit, scaleLabelColor);

    QRectF topCurrent;
    for (int k = 1; k <= m_gridDivisions; ++k) {
        const QString text = currentScaleLabel(m_currentScale, k, m_gridDivisions);
        // The outer ring's label may reach up to the title: it stays under it.
        const double y = std::max(c.y() - k * r / m_gridDivisions - g / 2, top);
        topCurrent = add(text, textBox(metrics, text, QPointF(c.x() + 6, y)), scaleLabelColor);
    }
    // The current's unit stands above the top ring's label, or beside it where the title
    // or the edge leaves no room above.
    const QString currentUnit = QStringLiteral("I [A]");
    const double labelTop = m_gridDivisions > 0 ? topCurrent.top() : c.y() - r - 15 + line;
    QRectF currentBox = textBox(metrics, currentUnit, QPointF(c.x() + 6, labelTop - line));
    const bool above = currentBox.top() >= top;
    if (!above && m_gridDivisions > 0)
        currentBox.moveTopLeft(QPointF(topCurrent.right() + g / 2, topCurrent.top()));
    else if (!above)
        currentBox.moveTop(top);
    add(currentUnit, currentBox, scaleLabelColor);

    // "0°" above the axis' tip, else under the title left of the axis, where no unit is.
    const QString zero = QStringLiteral("0°");
    QRectF zeroBox =
        textBox(metrics, zero, QPointF(c.x() + 6, (above ? currentBox.top() : labelTop) - line));
    if (zeroBox.top() < top)
        zeroBox.moveTopLeft(QPointF(c.x() - 6 - zeroBox.width(), top));
    add(zero, zeroBox, angleLabelColor);
    const QString right = QStringLiteral("90°");
    add(right, keptInside(textBox(metrics, right, QPointF(c.x() + r + 15, c.y() - g - 2)), bounds),
        angleLabelColor);
    const QString left = QStringLiteral("-90°");
    add(left, keptInside(textBox(metrics, left, QPointF(c.x() - r - 35, c.y() - g - 2)), bounds),
        angleLabelColor);
    const QString bottom = QStringLiteral("180°");
    add(bottom, keptInside(textBox(metrics, bottom, QPointF(c.x() + 6, c.y() + r + 15)), bounds),
        angleLabelColor);
    return placed;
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
