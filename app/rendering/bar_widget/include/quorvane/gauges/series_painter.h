#pragma once

#include "quorvane/gauges/bar_scale.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QSizeF>
#include <vector>

class QPainter;

namespace gauges {

// Draws one paint of the bar's scale strip: axis line, evenly spread ticks, labels
// and limit markers. Built anew for every paint.
class SeriesPainter
{
public:
    struct Limits
    {
        bool enableUpperLimit = false;
        bool enableLowerLimit = false;
        double upperLimit = 0;
        double lowerLimit = 0;
        QColor upperLimitColor;
        QColor lowerLimitColor;
    };

    SeriesPainter(Qt::Orientation axis, std::vector<double> ticks, double min, double max,
                  ScaleFormatter formatter, QFont textStyle, QColor textColor, Limits limits);

    void paint(QPainter& painter, QSizeF size) const;

    // Labels the strip shows, with the font size used, without painting them.
    struct Label
    {
        QString text;
        QPointF topLeft;
        // Smaller than the layout's size for a label shrunk to its room; 0: the layout's.
        double fontSize = 0;
    };
    struct Layout
    {
        double fontSize = 0;
        std::vector<double> tickPositions; // along the strip, in pixels from its top/left
        std::vector<Label> labels;
    };
    Layout layout(QSizeF size) const;

private:
    void drawLimitMarker(QPainter& painter, const QColor& color, QSizeF size, double limit,
                         double pixelsPerUnit) const;

    Qt::Orientation m_axis;
    std::vector<double> m_ticks;
    double m_min;
    double m_max;
    QPen m_tickPaint{Qt::white, 1};
    QPen m_axisPaint{Qt::white, 2};
    int m_tickCount;
    ScaleFormatter m_formatter;
    QFont m_textStyle;
    QColor m_textColor;
    Limits m_limits;
};

} // namespace gauges
