#pragma once

// The scale bar's arithmetic: a rounded distance for the zoom, its screen
// length at the camera's centre, and its label.

#include "quorvane/map/geo.h"

#include <QString>
#include <array>
#include <optional>

namespace map {

inline constexpr std::array<double, 24> kScaleDistances{
    25000000, 15000000, 8000000, 4000000, 2000000, 1000000, 500000, 250000,
    100000,   50000,    25000,   15000,   8000,    4000,    2000,   1000,
    500,      250,      100,     50,      25,      10,      5,      1};

// round(zoom) + 2 (halves away from zero), limited to 0..23.
int scaleIndex(double zoom);
// "1 km" above 999 m, else "500 m".
QString scaleLabel(double metres);
// Vincenty's direct solution on WGS-84 due east, clamped to the map's range.
// The iteration is capped, so a point that is not finite ends too.
LatLng calculateEndingGlobalCoordinates(LatLng start, double metres);

struct ScaleBar
{
    double width = 0.0;
    QString label;
};
// Nothing for a centre that is not finite.
std::optional<ScaleBar> scaleBarFor(LatLng center, double zoom);

} // namespace map
