#pragma once

#include "quorvane/gauges/vector_scope_data.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace gauges {

// Colour of phase index i (from 0), white when the list has none.
QColor phaseColor(const QList<QColor>& colors, int index);

// The point at `angle` degrees clockwise from straight up, `distance` from `centre`.
QPointF phasorPoint(QPointF centre, double angle, double distance);

// The fewest decimals that write multiples of `step` exactly (0 for a whole step), at most
// two digits past the step's first.
int stepDecimals(double step);
// Voltage ring labels: whole volts for whole steps or rings at least 10 V apart, else the
// decimals the step needs. Current labels: whole numbers as such, others with one decimal,
// or more where the step needs them.
QString voltageScaleLabel(double voltageScale, int k, int divisions);
QString currentScaleLabel(double currentScale, int k, int divisions);

// The phasor diagram: polar grid, axes, scale and angle labels, and per phase a
// solid voltage arrow and a dashed current arrow.
class VectorScopePainter
{
public:
    VectorScopePainter(VectorScopeSnapshot data, double voltageScale, double currentScale,
                       QList<QColor> phaseColors, int gridDivisions);

    // A text of the diagram and the box it is drawn in.
    struct Label
    {
        QString text;
        QRectF box;
        QColor color;
    };

    void paint(QPainter& painter, QSizeF size) const;
    // Canvas rows above this belong to the gauge's title: a label that would reach into
    // them moves clear of it.
    void setTitleBottom(double y) { m_titleBottom = y; }
    // Where labels may be drawn, in canvas coordinates (the canvas itself by default):
    // the axis labels move inside it rather than be cut.
    void setBounds(QRectF bounds) { m_bounds = bounds; }
    // The scale, axis and angle labels on a canvas of `size`.
    std::vector<Label> labels(QSizeF size) const;
    bool shouldRepaint(const VectorScopePainter& old) const;

    // Where a phasor's tip lands on a canvas of `size`.
    QPointF voltageTip(int phase, QSizeF size) const;
    QPointF currentTip(int phase, QSizeF size) const;

private:
    void drawGrid(QPainter& painter, QPointF c, double r) const;
    void drawAxes(QPainter& painter, QPointF c, double r) const;
    void drawVectors(QPainter& painter, QPointF c, double r) const;

    VectorScopeSnapshot m_data;
    double m_voltageScale;
    double m_currentScale;
    QList<QColor> m_phaseColors;
    int m_gridDivisions;
    double m_titleBottom = -1e9;
    std::optional<QRectF> m_bounds;
};

void drawArrowhead(QPainter& painter, QPointF tip, double angle, double size, const QColor& color);
void drawDashedLine(QPainter& painter, QPointF from, QPointF to);

} // namespace gauges
