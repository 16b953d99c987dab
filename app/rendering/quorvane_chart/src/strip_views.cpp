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

bool SeriesView::setScene(SeriesScene scene)
{
    setDragAxis(scene.axis);
    const bool changed = scene.min != m_scene.min || scene.max != m_scene.max ||
                         scene.divisions != m_scene.divisions || scene.ticks != m_scene.ticks ||
                         scene.title != m_scene.title || scene.axis != m_scene.axis;
    m_scene = std::move(scene);
    return changed;
}

void SeriesView::paintAt(QPainter& painter) const
{
    painter.save();
    painter.translate(pos());
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintSeries(painter, size(), m_scene);
    painter.restore();
}

bool BarSeriesView::setScene(BarSeriesScene scene)
{
    const bool changed = scene.min != m_scene.min || scene.max != m_scene.max ||
                         scene.binCount != m_scene.binCount || scene.binWidth != m_scene.binWidth;
    m_scene = std::move(scene);
    return changed;
}

void BarSeriesView::paintAt(QPainter& painter) const
{
    painter.save();
    painter.translate(pos());
    paintBarSeries(painter, size(), m_scene);
    painter.restore();
}

} // namespace chart::detail
