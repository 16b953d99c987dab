/*
 * Turns raw positions into chart values: a wheel step into a scale update, a cursor position into
 * the series values under it, and the platform's style hints into gesture settings.
 */
#include "quorvane/chart/gestures.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <cmath>

namespace chart {

ScaleUpdateDetails wheelZoomDetails(QPointF localPosition, double scrollDeltaY)
{
    // Only the sign picks the factor; the size of the step goes into the focal delta. A
    // scrollDeltaY of -120 gives 1.1 and a delta of +12.
    const double factor = scrollDeltaY > 0 ? 0.9 : 1.1;
    ScaleUpdateDetails details;
    details.scale = factor;
    details.horizontalScale = factor;
    details.verticalScale = factor;
    details.rotation = 0;
    details.localFocalPoint = localPosition;
    details.focalPoint = localPosition;
    details.focalPointDelta = QPointF(0, -0.1 * scrollDeltaY);
    return details;
}

CursorValues cursorValues(double localX, double plotWidth, const AxisRange& xRange,
                          const ChartDataMap& data, const std::vector<QString>& seriesIds)
{
    CursorValues values;
    if (!xRange.min || !xRange.max || !(plotWidth > 0))
        return values;
    const double span = std::abs(*xRange.max - *xRange.min);
    // With a range of 100 to 200 over 400 pixels, localX 50 maps to 112.5 and so to 112.
    const double t = std::floor(*xRange.min + span * localX / plotWidth);
    for (const auto& id : seriesIds) {
        const auto found = data.find(id);
        if (found == data.end() || !found->second)
            continue;
        const auto& list = *found->second;
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            const double x = list[i];
            // The first pair within the tolerance wins, and a series without one adds no entry.
            if (x - kCursorTolerance <= t && t <= x + kCursorTolerance) {
                values.emplace_back(id, QPointF(t, list[i + 1]));
                break;
            }
        }
    }
    return values;
}

GestureSettings GestureSettings::fromPlatform()
{
    const QStyleHints* hints = QGuiApplication::styleHints();
    return {static_cast<double>(hints->startDragDistance()), 500,
            hints->mouseDoubleClickInterval()};
}

} // namespace chart
