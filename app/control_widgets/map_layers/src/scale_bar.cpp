/*
 * Works out what the scale bar shows for a camera: a rounded ground distance chosen by zoom, its
 * label and its width on screen. scaleBarFor ties the steps together: scaleIndex picks the
 * distance, calculateEndingGlobalCoordinates walks it due east over an ellipsoid, and the
 * projected x of both ends gives the width. The functions here keep no state between calls.
 */
#include "quorvane/map/scale_bar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {
// Equatorial radius in metres, flattening, and the polar radius that follows from the two.
constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257223563;
constexpr double kB = kA * (1.0 - kF);
constexpr int kMaxIterations = 200;
constexpr double kDegrees = 180.0 / std::numbers::pi;
} // namespace

int scaleIndex(double zoom)
{
    if (!std::isfinite(zoom))
        return 0;
    // Clamped while still a double, so that a huge zoom cannot overflow the int. Zoom 13.4 gives
    // 13 + 2 = 15, 2.5 rounds away from zero to 3 and gives 5, and 40 ends at 23.
    return static_cast<int>(std::clamp(std::round(zoom) + 2.0, 0.0, 23.0));
}

QString scaleLabel(double metres)
{
    if (metres > 999.0)
        return QStringLiteral("%1 km").arg(QString::number(metres / 1000.0, 'f', 0));
    return QStringLiteral("%1 m").arg(QString::number(metres, 'f', 0));
}

// Vincenty's direct formula, reduced to a start due east. On the equator the result is metres / kA
// in radians: 1000 / 6378137 comes to 0.008983 degrees.
LatLng calculateEndingGlobalCoordinates(LatLng start, double metres)
{
    // Bearing 90°: sin α1 = 1, cos α1 = 0.
    const double tanU1 = (1.0 - kF) * std::tan(start.latitude / kDegrees);
    const double sigma1 = std::atan2(tanU1, 0.0);
    const double cosU1 = 1.0 / std::sqrt(1.0 + tanU1 * tanU1);
    const double sinU1 = tanU1 * cosU1;
    const double sinAlpha = cosU1;
    const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
    const double u2 = cos2Alpha * (kA * kA - kB * kB) / (kB * kB);
    const double a = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
    const double b = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
    double sigma = metres / (kB * a);
    double cos2SigmaM = 0.0;
    // Refines sigma, the angle travelled on the auxiliary sphere, until a step moves it by less
    // than 1e-13 radians. A NaN never meets that test, so for it the iteration limit ends the
    // loop.
    for (int i = 0; i < kMaxIterations; ++i) {
        const double twoSigmaM = 2.0 * sigma1 + sigma;
        cos2SigmaM = std::cos(twoSigmaM);
        const double sinSigma = std::sin(sigma);
        const double cosSigma = std::cos(sigma);
        const double deltaSigma =
            b * sinSigma *
            (cos2SigmaM + b / 4.0 *
                              (cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0) -
                               b / 6.0 * cos2SigmaM * (4.0 * sinSigma * sinSigma - 3.0) *
                                   (4.0 * cos2SigmaM * cos2SigmaM - 3.0)));
        const double next = metres / (kB * a) + deltaSigma;
        const bool settled = std::abs(next - sigma) < 1e-13;
        sigma = next;
        if (settled)
            break;
    }
    // The loop's last value was taken from the sigma before the final step; the terms below need
    // the settled one.
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    const double sinSigma = std::sin(sigma);
    const double cosSigma = std::cos(sigma);
    const double latitude2 =
        std::atan2(sinU1 * cosSigma,
                   (1.0 - kF) * std::sqrt(sinAlpha * sinAlpha + std::pow(sinU1 * sinSigma, 2.0)));
    // Travelling east, λ only grows: past half the world atan2 would wrap it
    // to the west, and the clamp below would never see the antimeridian.
    double lambda = std::atan2(sinSigma, cosU1 * cosSigma);
    if (lambda < 0.0)
        lambda += 2.0 * std::numbers::pi;
    const double c = kF / 16.0 * cos2Alpha * (4.0 + kF * (4.0 - 3.0 * cos2Alpha));
    const double l =
        lambda -
        (1.0 - c) * kF * sinAlpha *
            (sigma +
             c * sinSigma * (cos2SigmaM + c * cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0)));
    return {std::clamp(latitude2 * kDegrees, -90.0, 90.0),
            std::clamp(start.longitude + l * kDegrees, -180.0, 180.0)};
}

std::optional<ScaleBar> scaleBarFor(LatLng center, double zoom)
{
    // scaleIndex would turn a NaN zoom into index 0 and a real distance, so non-finite input has
    // to stop here.
    if (!std::isfinite(center.latitude) || !std::isfinite(center.longitude) || !std::isfinite(zoom))
        return std::nullopt;
    const double distance = kScaleDistances[std::size_t(scaleIndex(zoom))];
    const LatLng end = calculateEndingGlobalCoordinates(center, distance);
    // On the equator at zoom 13.4, 1 km comes to about 69 px. Near the antimeridian the clamped
    // end makes the bar shorter.
    return ScaleBar{project(end, zoom).x() - project(center, zoom).x(), scaleLabel(distance)};
}

} // namespace map
