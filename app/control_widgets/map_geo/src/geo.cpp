/*
 * Converts between latitude and longitude, world pixels and tile indices in the Web-Mercator
 * projection, and finds the camera that shows a box. Every forward conversion of a latitude goes
 * through mercatorY, which gives a fraction of the world's height; callers scale it by the pixel
 * size or by the number of tiles. The functions keep no state.
 */
#include "quorvane/map/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {
constexpr double kPi = std::numbers::pi;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Fraction of the world's height from the top, for a clamped latitude.
double mercatorY(double latitude)
{
    // Clamping comes first because at ±90° the tangent and 1 / cos below grow without bound.
    const double phi = radians(clampLatitude(latitude));
    // The equator gives log(1) = 0 and so 0.5; the northern limit gives about 0 and the southern
    // about 1.
    return (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi) / 2.0;
}
} // namespace

LatLngBounds LatLngBounds::fromCorners(LatLng a, LatLng b)
{
    return {std::max(a.latitude, b.latitude), std::min(a.latitude, b.latitude),
            std::max(a.longitude, b.longitude), std::min(a.longitude, b.longitude)};
}

bool LatLngBounds::contains(LatLng point) const
{
    return point.latitude <= north && point.latitude >= south && point.longitude <= east &&
           point.longitude >= west;
}

double clampLatitude(double latitude)
{
    return std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
}

double clampLongitude(double longitude)
{
    return std::clamp(longitude, -180.0, 180.0);
}

double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

QPointF project(LatLng point, double zoom)
{
    const double size = worldSize(zoom);
    return {(point.longitude + 180.0) / 360.0 * size, mercatorY(point.latitude) * size};
}

LatLng unproject(QPointF pixel, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = pixel.x() / size * 360.0 - 180.0;
    // Inverts mercatorY: y = 0 gives n = π, and atan(sinh(π)) is the northern limit of about
    // 85.05°.
    const double n = kPi * (1.0 - 2.0 * pixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / kPi;
    return {latitude, longitude};
}

std::optional<std::int64_t> tileColumn(double longitude, int z)
{
    // Refusing NaN and infinity here matters, since casting such a value to an integer is
    // undefined.
    if (z < 0 || z > 31 || !std::isfinite(longitude))
        return std::nullopt;
    const double n = std::exp2(z);
    // Unlike the row, the column is not held to n - 1: longitude 180 at z = 1 gives 360 / 360 × 2
    // = 2.
    return static_cast<std::int64_t>(std::floor((clampLongitude(longitude) + 180.0) / 360.0 * n));
}

std::optional<std::int64_t> tileRow(double latitude, int z)
{
    if (z < 0 || z > 31 || !std::isfinite(latitude))
        return std::nullopt;
    const double n = std::exp2(z);
    // The limit itself lands a hair outside [0, n) by rounding; keep it on the grid.
    const double row = std::floor(mercatorY(latitude) * n);
    return static_cast<std::int64_t>(std::clamp(row, 0.0, n - 1.0));
}

CameraFit fitBounds(const LatLngBounds& bounds, double width, double height, double padding,
                    double maxZoom)
{
    const QPointF nw = project(bounds.northWest(), 0.0);
    const QPointF se = project(bounds.southEast(), 0.0);
    // The tiny minimum keeps a box of one point from dividing by zero below; its zoom then
    // normally ends at maxZoom.
    const double spanX = std::max(se.x() - nw.x(), 1e-12);
    const double spanY = std::max(se.y() - nw.y(), 1e-12);
    // Padding wider than the view would make this negative, and the logarithm needs a positive
    // value.
    const double innerWidth = std::max(width - 2.0 * padding, 1.0);
    const double innerHeight = std::max(height - 2.0 * padding, 1.0);
    // Pixel spans double with each zoom step, so log2 of room over span at zoom 0 is the zoom that
    // just fits; the tighter axis decides.
    const double zoom =
        std::min({std::log2(innerWidth / spanX), std::log2(innerHeight / spanY), maxZoom});
    // The middle is taken in pixels, not degrees, because the projection stretches latitudes
    // unevenly.
    const QPointF middle((nw.x() + se.x()) / 2.0, (nw.y() + se.y()) / 2.0);
    return {unproject(middle, 0.0), zoom};
}

} // namespace map
