#include "strip_views.h"

#include "chart_log.h"

#include <QPainter>

namespace chart::detail {

StripCallbacks StripCallbacks::of(const SeriesProperties& props)
{
    return {props.onDoubleTap, props.onScaleStart, props.onScaleUpdate, props.onScaleEnd};
}

StripView::StripView(Axis dragAxis, QWidget* parent) : GestureWidget(parent)
{
    setDragAxis(dragAxis);
    gestures().setDoubleTapEnabled(true);
    GestureTracker::Handlers handlers;
    forwardScale(handlers, m_callbacks);
    handlers.doubleTap = [this] {
        qCDebug(lcChart) << "onDoubleTap";
        if (m_callbacks.onDoubleTap)
            m_callbacks.onDoubleTap();
    };
    const auto endScale = handlers.tapUp;
    gestures().setHandlers(std::move(handlers));
    setWheelZoom(forwardTo(m_callbacks.onScaleUpdate));
    setOnPointerCancel(endScale);
}

void StripView::setCallbacks(StripCallbacks callbacks)
{
    m_callbacks = std::move(callbacks);
}

void StripView::setDragAxis(Axis axis)
{
    gestures().setDragAxis(axis == Axis::vertical ? GestureTracker::DragAxis::vertical
                                                  : GestureTracker::DragAxis::horizontal);
}

void SeriesView::setScene(SeriesScene scene)
{
    setDragAxis(scene.axis);
    m_scene = std::move(scene);
    update();
}

void SeriesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintSeries(painter, size(), m_scene);
}

void BarSeriesView::setScene(BarSeriesScene scene)
{
    m_scene = std::move(scene);
    update();
}

void BarSeriesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBarSeries(painter, size(), m_scene);
}

} // namespace chart::detail
