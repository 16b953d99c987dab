#pragma once

// The 2-D recorder's rules apart from any widget: which blocks it takes, the
// extents and autoscale of the last one, the visible part, the tick texts
// and the steps of the axis gestures.

#include "quorvane/fft/spectrum_axes.h"

#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace instruments {
class Recorder2DRepository;
}

namespace instruments::recorder2d {

// At least two pairs, whole pairs, and the second x above the first.
bool acceptsBlock(std::span<const double> list);

struct Extents
{
    double minX = spectrum::kInfinity;
    double maxX = -spectrum::kInfinity;
    double minY = spectrum::kInfinity;
    double maxY = -spectrum::kInfinity;
};

// Over the pairs whose x and y are both finite.
Extents extentsOf(std::span<const double> pairs);

inline constexpr spectrum::Range kFallbackX{0.0, 100.0};
inline constexpr spectrum::Range kFallbackY{0.0, 10.0};

// Autoscaled ranges follow the extents; unset ranges take the fallbacks.
void autoscale(Recorder2DRepository& repository, const Extents& extents);

// A slice of this many values or fewer is not drawn.
inline constexpr std::size_t kLeastDrawn = 3;

// A tick value's text for an axis spanning `range`.
QString tickLabel(double value, spectrum::Range range);

// Horizontal strip: a zoom by `s` (zooming out stops at the extents) or a
// one-step pan against `dx`. Nothing when the range stays.
std::optional<spectrum::Range> horizontalScaleUpdate(spectrum::Range built, const Extents& extents,
                                                     double s, double dx);
// Vertical strip: a zoom by `s` without clamping, or a pan in proportion to `dy`.
std::optional<spectrum::Range> verticalScaleUpdate(spectrum::Range built, double s, double dy);

// The range a double tap resets to: the extents, or the fallback before any block.
spectrum::Range resetRange(double min, double max, spectrum::Range fallback);

} // namespace instruments::recorder2d
