#pragma once

// Points, boxes and the Web-Mercator projection of the map views, at any
// (also fractional) zoom. Pixel coordinates are world pixels: 256 × 2^zoom
// across, (0, 0) at the north-west corner.

#include <QPointF>
#include <cstdint>
#include <optional>

namespace map {

inline constexpr double kTileSize = 256.0;
// The projection's latitude limit: the square world's top and bottom edges.
inline constexpr double kMaxMercatorLatitude = 85.0511287798;

struct LatLng
{
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const LatLng&, const LatLng&) = default;
};

struct LatLngBounds
{
    double north = 0.0;
    double south = 0.0;
    double east = 0.0;
    double west = 0.0;

    // The box spanned by two corners in any order.
    static LatLngBounds fromCorners(LatLng a, LatLng b);

    LatLng northWest() const { return {north, west}; }
    LatLng southEast() const { return {south, east}; }
    LatLng center() const { return {(north + south) / 2.0, (east + west) / 2.0}; }
    bool contains(LatLng point) const;

    friend bool operator==(const LatLngBounds&, const LatLngBounds&) = default;
};

double clampLatitude(double latitude);
double clampLongitude(double longitude);

// World size in pixels at `zoom`.
double worldSize(double zoom);
// Latitudes beyond the projection's limit are clamped to it.
QPointF project(LatLng point, double zoom);
LatLng unproject(QPointF pixel, double zoom);

// The tile column and row holding a point at integer zoom `z`, after clamping
// the point to the projection (longitude ±180, latitude ±kMaxMercatorLatitude).
// Longitude 180 gives column 2^z, one past the grid, as the download ranges
// expect; nothing when `z` is outside 0..31 or the point is not finite.
std::optional<std::int64_t> tileColumn(double longitude, int z);
std::optional<std::int64_t> tileRow(double latitude, int z);

// The centre and zoom that show `bounds` inside a view of `width` × `height`
// pixels with `padding` on every side, at most `maxZoom` (fractional).
struct CameraFit
{
    LatLng center;
    double zoom = 0.0;
};
CameraFit fitBounds(const LatLngBounds& bounds, double width, double height, double padding,
                    double maxZoom);

} // namespace map
