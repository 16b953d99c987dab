#pragma once

#include "gesture_widget.h"
#include "quorvane/chart/chart_config.h"
#include "quorvane/chart/plot_painters.h"

#include <QPointer>

namespace chart::detail {

// What a plot reports to the chart's owner.
struct PlotCallbacks
{
    ScaleStartCallback onScaleStart;
    ScaleUpdateCallback onScaleUpdate;
    ScaleEndCallback onScaleEnd;
    LongPressStartCallback onLongPressStart;
    CursorValuesCallback onCursorValues;
    LongPressEndCallback onLongPressEnd;
};

// A plot surface with the gestures of the plot and the long-press cursor; the line plot
// and the histogram differ only in what they paint and in the wheel zoom.
class PlotView : public GestureWidget
{
public:
    PlotView(bool wheelZoom, QWidget* parent);

    void setCallbacks(PlotCallbacks callbacks);
    void setCursorEnabled(bool enabled);
    // The data the cursor reads values from.
    void setCursorSource(ChartData data, AxisRange xRange, std::vector<QString> seriesIds);
    // Shown at the top-right corner while the cursor is shown; the plot does not own it.
    void setCursorOverlay(QWidget* overlay);
    std::optional<double> cursorX() const { return m_cursorX; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCursorLine(std::optional<double> x);
    void placeOverlay();
    void onLongPressStart(const LongPressStartDetails& details);
    void onLongPressMove(const LongPressMoveUpdateDetails& details);
    void onLongPressEnd(const LongPressEndDetails& details);
    CursorValues valuesAt(double localX) const;
    void installHandlers();

    bool m_wheelZoom;
    PlotCallbacks m_callbacks;
    bool m_cursorEnabled = false;
    std::optional<double> m_cursorX;
    bool m_showOverlay = false;
    QPointer<QWidget> m_overlay;
    ChartData m_data;
    AxisRange m_xRange;
    std::vector<QString> m_seriesIds;
};

class LinePlotView : public PlotView
{
public:
    explicit LinePlotView(QWidget* parent) : PlotView(true, parent) {}
    void setScene(LinePlotScene scene);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinePlotScene m_scene;
};

class HistogramView : public PlotView
{
public:
    explicit HistogramView(QWidget* parent) : PlotView(false, parent) {}
    void setScene(HistogramScene scene);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistogramScene m_scene;
};

// The marker lines over the plot; input passes through to the plot below.
class MarkerOverlay : public QWidget
{
public:
    explicit MarkerOverlay(QWidget* parent);
    void setScene(MarkerScene scene);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MarkerScene m_scene;
};

} // namespace chart::detail
