/*
 * Computes the dial's angles, texts and colours without painting anything. Tick positions and
 * limit arcs use the same linear mapping from range to sweep as the needle, so a value, its tick
 * and its limit line up. Nothing is stored between calls.
 */
#include "quorvane/gauges/analog_meter_geometry.h"

#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {

// In 0 to 100, the value 25 gives 130 + 25 * 280 / 100 = 200. The division is reached only when
// min < v < max, so an empty range cannot divide by zero. NaN fails both tests and lands on the
// start angle.
double valueToAngle(double v, double min, double max)
{
    if (v >= max)
        return dialEndAngle;
    if (v > min)
        return dialStartAngle + (v - min) * dialSweep / (max - min);
    return dialStartAngle;
}

std::vector<DialTick> dialTicks(double min, double max, int decimals, int minorTicks)
{
    // 280 / 45 rounds down to 6. An even count puts a major tick at the middle of the range,
    // straight up at 270.
    int majors = static_cast<int>(std::floor(dialSweep / 45));
    if (majors % 2 != 0)
        ++majors;
    const int perMajor = std::max(minorTicks, 0) + 1;
    const int n = majors * perMajor;
    std::vector<DialTick> ticks;
    for (int i = 0; i <= n; ++i) {
        DialTick tick;
        tick.angle = dialStartAngle + i * dialSweep / n;
        tick.major = i % perMajor == 0;
        if (tick.major)
            tick.label = common::toFixed(min + i * (max - min) / n, decimals);
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<DialArc> dialRingArcs(double min, double max, const DialLimits& limits,
                                  double majorAngularWidth, const QColor& ringColor,
                                  double thickness)
{
    std::vector<DialArc> arcs;
    const double h = majorAngularWidth / 2;
    double start = dialStartAngle;
    double sweep = dialSweep;
    if (limits.enableLowerLimit) {
        const double a = valueToAngle(limits.lowerLimit, min, max);
        if (a - dialStartAngle > 0) {
            // With range 0 to 100, limits 20 and 80 and major width 1, the lower arc runs from
            // 129.5 to 186, the upper from 354 to 410.5, and the ring fills 186 to 354.
            arcs.push_back({dialStartAngle - h, a - (dialStartAngle - h), limits.lowerLimitColor,
                            thickness * 1.25});
            start = a;
            sweep = dialSweep - (a - dialStartAngle + h);
        }
    }
    if (limits.enableUpperLimit) {
        const double u = valueToAngle(limits.upperLimit, min, max);
        if (dialEndAngle - u > 0) {
            arcs.push_back({u, dialEndAngle - u + h, limits.upperLimitColor, thickness * 1.25});
            sweep = u - start;
        }
    }
    arcs.push_back({start, sweep, ringColor, thickness});
    return arcs;
}

QString needleValueText(double value, int decimals)
{
    const QString text = common::toFixed(value, decimals);
    return value >= 0 ? QLatin1Char(' ') + text : text;
}

QString needleSampleText(double min, double max, int decimals)
{
    const QString low = common::toFixed(min, decimals);
    const QString high = common::toFixed(max, decimals);
    // Length is counted in characters and a tie keeps the low end: -50 wins over 100.
    return high.size() > low.size() ? high : low;
}

QColor needleValueColor(double value, const DialLimits& limits)
{
    // Both bounds are inclusive, and the upper limit wins if both apply.
    if (limits.enableUpperLimit && value >= limits.upperLimit)
        return limits.upperLimitColor;
    if (limits.enableLowerLimit && value <= limits.lowerLimit)
        return limits.lowerLimitColor;
    return Qt::white;
}

} // namespace gauges
