#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace gauges {

// The dial runs clockwise from the lower left to the lower right; degrees grow
// clockwise from the positive x axis on screen.
inline constexpr double dialStartAngle = 130;
inline constexpr double dialEndAngle = 410;
inline constexpr double dialSweep = dialEndAngle - dialStartAngle;

// The angle that points at v, pinned to the ends outside the range.
double valueToAngle(double v, double min, double max);

struct DialTick
{
    double angle = 0;
    bool major = false;
    QString label; // major ticks only
};

// Six major intervals with `minorTicks` minor ticks in each, labelled with the
// value at each major tick.
std::vector<DialTick> dialTicks(double min, double max, int decimals, int minorTicks);

struct DialLimits
{
    bool enableUpperLimit = false;
    double upperLimit = 0;
    QColor upperLimitColor;
    bool enableLowerLimit = false;
    double lowerLimit = 0;
    QColor lowerLimitColor;
};

// One arc of the ring: start angle, sweep (degrees), colour and stroke width.
struct DialArc
{
    double start = 0;
    double sweep = 0;
    QColor color;
    double width = 0;
};

// The limit arcs followed by the plain ring over what they leave;
// `majorAngularWidth` lets each arc reach half a major tick past the ring's end.
std::vector<DialArc> dialRingArcs(double min, double max, const DialLimits& limits,
                                  double majorAngularWidth, const QColor& ringColor,
                                  double thickness);

// The value text under the pivot: a blank before values >= 0 so digits line up.
QString needleValueText(double value, int decimals);

// The wider of the range ends as text: fixes where the value text sits.
QString needleSampleText(double min, double max, int decimals);

QColor needleValueColor(double value, const DialLimits& limits);

} // namespace gauges
