#pragma once

#include "gesture_widget.h"
#include "quorvane/chart/strip_painters.h"

namespace chart::detail {

// What a strip reports to its axis' owner.
struct StripCallbacks
{
    DoubleTapCallback onDoubleTap;
    ScaleStartCallback onScaleStart;
    ScaleUpdateCallback onScaleUpdate;
    ScaleEndCallback onScaleEnd;

    static StripCallbacks of(const SeriesProperties& props);
};

// A strip surface: double tap, tap (ending any scale), a drag along `dragAxis` or any
// scale gesture, Ctrl + wheel, and a cancelled pointer ending the scale.
class StripView : public GestureWidget
{
public:
    StripView(Axis dragAxis, QWidget* parent);
    void setCallbacks(StripCallbacks callbacks);
    void setDragAxis(Axis axis);

private:
    StripCallbacks m_callbacks;
};

// An axis strip (`Series`). Its labels and ticks reach past its own rectangle (the
// bottom label hangs into the band below, ticks cross the axis line), so the widget is
// only the input surface: the chart paints the strip with `paintAt`.
class SeriesView : public StripView
{
public:
    explicit SeriesView(QWidget* parent) : StripView(Axis::vertical, parent) {}
    // Whether the picture changed: the ends, divisions, ticks, title or axis differ.
    bool setScene(SeriesScene scene);
    const SeriesScene& scene() const { return m_scene; }
    void paintAt(QPainter& painter) const;

private:
    SeriesScene m_scene;
};

// The bin axis under a histogram (`BarSeries`), painted by the chart like `SeriesView`.
class BarSeriesView : public StripView
{
public:
    explicit BarSeriesView(QWidget* parent) : StripView(Axis::horizontal, parent) {}
    bool setScene(BarSeriesScene scene);
    void paintAt(QPainter& painter) const;

private:
    BarSeriesScene m_scene;
};

// How far a strip's painting may reach beyond its rectangle.
inline constexpr int kStripPaintMargin = 24;

} // namespace chart::detail
