#pragma once

#include "gesture_tracker.h"

#include <QWidget>

namespace chart::detail {

// A handler that calls `callback` (a member that outlives the handler) when it is set.
template <typename... Args>
auto forwardTo(const std::function<void(const Args&...)>& callback)
{
    return [&callback](const Args&... args) {
        if (callback)
            callback(args...);
    };
}

// Forwards the scale reports and turns a tap into a blank scale end.
template <typename Callbacks>
void forwardScale(GestureTracker::Handlers& handlers, const Callbacks& callbacks)
{
    handlers.scaleStart = forwardTo(callbacks.onScaleStart);
    handlers.scaleUpdate = forwardTo(callbacks.onScaleUpdate);
    handlers.scaleEnd = forwardTo(callbacks.onScaleEnd);
    handlers.tapUp = [end = handlers.scaleEnd] {
        end(ScaleEndDetails{});
    };
}

// A chart surface (plot or axis strip): feeds its mouse and touch input to a gesture
// tracker and turns Ctrl + wheel into scale updates when wheel zoom is on.
class GestureWidget : public QWidget
{
public:
    explicit GestureWidget(QWidget* parent = nullptr);

    GestureTracker& gestures() { return m_tracker; }
    void setWheelZoom(std::function<void(const ScaleUpdateDetails&)> onScaleUpdate)
    {
        m_wheelZoom = std::move(onScaleUpdate);
    }
    // The strips end any scale gesture when the pointer is cancelled.
    void setOnPointerCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool handleTouch(QEvent* event);

    GestureTracker m_tracker;
    std::function<void(const ScaleUpdateDetails&)> m_wheelZoom;
    std::function<void()> m_onCancel;
};

} // namespace chart::detail
