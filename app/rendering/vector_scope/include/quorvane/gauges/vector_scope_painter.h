#pragma once

#include "quorvane/gauges/vector_scope_data.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace gauges {

// Colour of phase index i (from 0), white when the list has none.
QColor phaseColor(const QList<QColor>& colors, int index);

// The point at `angle` degrees clockwise from straight up, `distance` from `centre`.
QPointF phasorPoint(QPointF centre, double angle, double distance);

// Voltage tick labels (whole numbers) and current tick labels (one decimal unless whole).
QString voltageScaleLabel(double voltageScale, int k, int divisions);
QString currentScaleLabel(double currentScale, int k, int divisions);

// The phasor diagram: polar grid, axes, scale and angle labels, and per phase a
// solid voltage arrow and a dashed current arrow.
class VectorScopePainter
{
public:
    VectorScopePainter(VectorScopeSnapshot data, double voltageScale, double currentScale,
                       QList<QColor> phaseColors, int gridDivisions);

    void paint(QPainter& painter, QSizeF size) const;
    // Canvas rows above this belong to the gauge's title: a label that would reach into
    // them moves clear of it.
    void setTitleBottom(double y) { m_titleBottom = y; }
    // Top-left corner of the "0°" label on a canvas of `size`.
    QPointF zeroDegreeLabelPosition(QSizeF size) const;
    bool shouldRepaint(const VectorScopePainter& old) const;

    // Where a phasor's tip lands on a canvas of `size`.
    QPointF voltageTip(int phase, QSizeF size) const;
    QPointF currentTip(int phase, QSizeF size) const;

private:
    void drawGrid(QPainter& painter, QPointF c, double r) const;
    void drawAxes(QPainter& painter, QPointF c, double r) const;
    void drawScaleLabels(QPainter& painter, QPointF c, double r, double g) const;
    void drawAngleLabels(QPainter& painter, QPointF c, double r, double g) const;
    void drawVectors(QPainter& painter, QPointF c, double r) const;

    VectorScopeSnapshot m_data;
    double m_voltageScale;
    double m_currentScale;
    QList<QColor> m_phaseColors;
    int m_gridDivisions;
    double m_titleBottom = -1e9;
};

void drawArrowhead(QPainter& painter, QPointF tip, double angle, double size, const QColor& color);
void drawDashedLine(QPainter& painter, QPointF from, QPointF to);

} // namespace gauges
