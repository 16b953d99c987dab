/*
 * Works out ranges, extents and tick texts from plain numbers, leaving the view to decide when to
 * apply them. A block passes acceptsBlock, is measured by extentsOf, and its extents feed
 * autoscale, the horizontal limits and the double-tap reset. Only autoscale writes to the
 * repository; the other functions just return a result.
 */
#include "quorvane/recorder_2d/recorder_2d_axes.h"

#include "quorvane/recorder_2d/recorder_2d.h"

#include <algorithm>
#include <cmath>

namespace instruments::recorder2d {

bool acceptsBlock(std::span<const double> list)
{
    // The size test comes first so that list[2] exists. Only the first two x values are compared,
    // and a NaN in either refuses the block.
    return list.size() >= 4 && list.size() % 2 == 0 && list[2] > list[0];
}

Extents extentsOf(std::span<const double> pairs)
{
    Extents extents;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const double x = pairs[i];
        const double y = pairs[i + 1];
        // A pair counts whole or not at all: {0, NaN, 1, 2} gives x from 1 to 1.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        if (x < extents.minX)
            extents.minX = x;
        if (x >= extents.maxX)
            extents.maxX = x;
        if (y < extents.minY)
            extents.minY = y;
        if (y > extents.maxY)
            extents.maxY = y;
    }
    return extents;
}

void autoscale(Recorder2DRepository& repository, const Extents& extents)
{
    if (repository.xAutoscale)
        repository.xRange = {extents.minX, extents.maxX};
    // Tested with autoscale on or off, since extents of no width or without any finite pair also
    // count as unset.
    if (spectrum::isUnset(repository.xRange))
        repository.xRange = kFallbackX;
    if (repository.yAutoscale)
        repository.yRange = {extents.minY, extents.maxY};
    if (spectrum::isUnset(repository.yRange))
        repository.yRange = kFallbackY;
}

QString tickLabel(double value, spectrum::Range range)
{
    const double span = range.second - range.first;
    std::string text;
    if (span < 0.001)
        text = spectrum::exponential(value, 2);
    else if (span < 0.1)
        text = spectrum::exponential(value, 1);
    else if (span < 10)
        text = spectrum::fixed(value, 2);
    else
        text = spectrum::fixed(value, 1);
    return QString::fromStdString(text);
}

std::optional<spectrum::Range> horizontalScaleUpdate(spectrum::Range built, const Extents& extents,
                                                     double s, double dx)
{
    const auto [a, b] = built;
    const double d = b - a;
    if (s != 1) {
        // The floor of 1 makes narrow ranges zoom faster: {0, 1} at 1.5 has both ends meet at 0.5,
        // so nothing is returned.
        const double k = std::max(0.5 * d, 1.0);
        const double lower = a + k * (s - 1);
        const double upper = b - k * (s - 1);
        if (s >= 1)
            return lower < upper ? std::optional(spectrum::Range{lower, upper}) : std::nullopt;
        return spectrum::Range{std::max(lower, extents.minX), std::min(upper, extents.maxX)};
    }
    const double step = 0.005 * d;
    if (dx >= 0) {
        if (a > extents.minX)
            return spectrum::Range{std::max(a - step, extents.minX), b - step};
        return std::nullopt;
    }
    if (b < extents.maxX)
        return spectrum::Range{a + step, b + step};
    return std::nullopt;
}

std::optional<spectrum::Range> verticalScaleUpdate(spectrum::Range built, double s, double dy)
{
    const auto [c, e] = built;
    const double d = e - c;
    if (s != 1) {
        // {0, 10} at 1.5 gives t = 2.5 and so {2.5, 7.5}; at 3, t = 10 would cross the ends.
        const double t = 0.5 * d * (s - 1);
        if (e - t > c + t)
            return spectrum::Range{c + t, e - t};
        return std::nullopt;
    }
    const double u = 0.005 * d * dy;
    return spectrum::Range{c + u, e + u};
}

spectrum::Range resetRange(double min, double max, spectrum::Range fallback)
{
    const spectrum::Range range{min, max};
    // Before any block the extents are infinite; the chart gets finite ends.
    return spectrum::isUnset(range) || !std::isfinite(min) || !std::isfinite(max) ? fallback
                                                                                  : range;
}

} // namespace instruments::recorder2d
