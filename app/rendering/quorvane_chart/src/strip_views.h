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

// An axis strip (`Series`).
class SeriesView : public StripView
{
public:
    explicit SeriesView(QWidget* parent) : StripView(Axis::vertical, parent) {}
    void setScene(SeriesScene scene);
    const SeriesScene& scene() const { return m_scene; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SeriesScene m_scene;
};

// The bin axis under a histogram (`BarSeries`).
class BarSeriesView : public StripView
{
public:
    explicit BarSeriesView(QWidget* parent) : StripView(Axis::horizontal, parent) {}
    void setScene(BarSeriesScene scene);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BarSeriesScene m_scene;
};

} // namespace chart::detail
