#pragma once

#include <QPointF>
#include <QString>
#include <utility>
#include <vector>

namespace chart {

struct ScaleStartDetails
{
    QPointF focalPoint;
    QPointF localFocalPoint;
    int pointerCount = 1;
};

struct ScaleUpdateDetails
{
    QPointF focalPoint;
    QPointF localFocalPoint;
    QPointF focalPointDelta;
    double scale = 1;
    double horizontalScale = 1;
    double verticalScale = 1;
    double rotation = 0;
    int pointerCount = 1;
};

// A blank one (zero velocity) ends taps, cancels and wheel-free gestures.
struct ScaleEndDetails
{
    QPointF velocity;
    int pointerCount = 0;
};

struct LongPressStartDetails
{
    QPointF globalPosition;
    QPointF localPosition;
};

// A blank one has all positions and offsets zero.
struct LongPressMoveUpdateDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    QPointF offsetFromOrigin;
    QPointF localOffsetFromOrigin;
};

struct LongPressEndDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    QPointF velocity;
};

// Series id to (cursor x, y), in the order of the chart's series.
using CursorValues = std::vector<std::pair<QString, QPointF>>;

} // namespace chart
