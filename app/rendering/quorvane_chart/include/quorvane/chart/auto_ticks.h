#pragma once

#include <optional>
#include <vector>

namespace chart {

// The most ticks a range may get; beyond it no list is returned.
inline constexpr int kMaxAutoTicks = 50;

// Tick values for the range `min`..`max` over `pixelLength` pixels, in increasing order:
// steps of 2, 5 or 10 times a power of ten, none within 15 pixels of either end, at most
// one per 50 pixels. No list when the range would need more than kMaxAutoTicks ticks.
std::optional<std::vector<double>> calculateAutoTicks(double max, double min, double pixelLength);

struct NiceEnds
{
    double min;
    double max;
};

// The ends of an automatic axis over data from `min` to `max`: widened out to the next
// multiples of the tick step that `calculateAutoTicks` would take, so that every value lies
// inside (a value on a multiple is an end itself). Equal ends are spread first as there.
NiceEnds niceEnds(double max, double min);

} // namespace chart
