#pragma once

#include "quorvane/chart/chart_types.h"

#include <QString>
#include <vector>

namespace chart {

// The wheel zoom step: scrolling towards the user (positive delta) zooms out by 0.9,
// the other way in by 1.1, and the focal point drifts by a tenth of the delta.
ScaleUpdateDetails wheelZoomDetails(QPointF localPosition, double scrollDeltaY);

// The dynamic property a plot sets to true while its long press shows the
// cursor; a container that starts a gesture of its own on a hold checks it on
// the widgets under the press and stands back.
inline constexpr char kClaimsLongPressProperty[] = "claimsLongPress";

// Within this many x units of the cursor a sample counts as under it (one millisecond
// for the recorder's microsecond times).
inline constexpr double kCursorTolerance = 1000;

// The values under a cursor at `localX` on a plot `plotWidth` wide showing `xRange`:
// per series (in `seriesIds` order) the first pair within kCursorTolerance of the cursor
// time; series without one are left out.
CursorValues cursorValues(double localX, double plotWidth, const AxisRange& xRange,
                          const ChartDataMap& data, const std::vector<QString>& seriesIds);

// Touch slop, long-press and double-tap times; the defaults follow the platform's hints.
struct GestureSettings
{
    double touchSlop;
    int longPressTimeoutMs;
    int doubleTapTimeoutMs;

    static GestureSettings fromPlatform();
};

} // namespace chart
