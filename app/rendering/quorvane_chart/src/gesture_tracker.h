#pragma once

#include "quorvane/chart/gestures.h"

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <map>

namespace chart::detail {

// Turns raw pointers (mouse or touch points) of one surface into the chart's gestures.
// A press that stays within the slop is a tap (or, with a double tap wanted, waits for a
// second one), one held past the long-press time is a long press when wanted, and one
// that travels further, or a second finger, starts a scale gesture that takes the
// pointer from then on.
class GestureTracker : public QObject
{
public:
    struct Handlers
    {
        std::function<void()> tapUp;
        std::function<void()> doubleTap;
        std::function<void(const ScaleStartDetails&)> scaleStart;
        std::function<void(const ScaleUpdateDetails&)> scaleUpdate;
        std::function<void(const ScaleEndDetails&)> scaleEnd;
        std::function<void(const LongPressStartDetails&)> longPressStart;
        std::function<void(const LongPressMoveUpdateDetails&)> longPressMove;
        std::function<void(const LongPressEndDetails&)> longPressEnd;
    };

    // The drag axis decides which movement wins the slop early (the scale slop is twice
    // the touch slop in every direction).
    enum class DragAxis
    {
        horizontal,
        vertical,
    };

    explicit GestureTracker(QObject* parent = nullptr);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    void setSettings(const GestureSettings& settings) { m_settings = settings; }
    void setDragAxis(DragAxis axis) { m_dragAxis = axis; }
    void setLongPressEnabled(bool enabled) { m_longPressEnabled = enabled; }
    void setDoubleTapEnabled(bool enabled) { m_doubleTapEnabled = enabled; }

    void pointerDown(int id, QPointF local, QPointF global, quint64 timeMs);
    void pointerMove(int id, QPointF local, QPointF global, quint64 timeMs);
    void pointerUp(int id, QPointF local, QPointF global, quint64 timeMs);
    // Ends whatever gesture is under way; a scale reports its end unless told not to.
    void pointerCancel(bool reportScaleEnd = true);

private:
    enum class Phase
    {
        idle,
        possible,
        longPress,
        scaling,
    };

    struct Pointer
    {
        QPointF local;
        QPointF global;
    };

    struct Spread
    {
        QPointF focal;
        QPointF focalGlobal;
        double span = 0;
        double horizontalSpan = 0;
        double verticalSpan = 0;
        double angle = 0;
    };

    Spread spread() const;
    void startScale(quint64 timeMs);
    void updateScale(quint64 timeMs);
    void rebaseScale();
    void endScale(QPointF velocity);
    void onLongPressTimeout();
    void onDoubleTapTimeout();
    void tap();
    bool beyondSlop(QPointF local) const;

    Handlers m_handlers;
    GestureSettings m_settings;
    DragAxis m_dragAxis = DragAxis::horizontal;
    bool m_longPressEnabled = false;
    bool m_doubleTapEnabled = false;

    Phase m_phase = Phase::idle;
    std::map<int, Pointer> m_pointers;
    QPointF m_downLocal;
    QPointF m_downGlobal;
    Spread m_base;
    QPointF m_lastFocal;
    QPointF m_velocity;
    quint64 m_lastTimeMs = 0;
    QTimer m_longPressTimer;
    QTimer m_doubleTapTimer;
    bool m_tapPending = false;
};

} // namespace chart::detail
