#include "gesture_tracker.h"

#include <cmath>

namespace chart::detail {
namespace {

template <typename F, typename... Args>
void call(const F& handler, const Args&... args)
{
    if (handler)
        handler(args...);
}

} // namespace

GestureTracker::GestureTracker(QObject* parent)
    : QObject(parent), m_settings(GestureSettings::fromPlatform())
{
    m_longPressTimer.setSingleShot(true);
    m_doubleTapTimer.setSingleShot(true);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] { onLongPressTimeout(); });
    connect(&m_doubleTapTimer, &QTimer::timeout, this, [this] { onDoubleTapTimeout(); });
}

void GestureTracker::pointerDown(int id, QPointF local, QPointF global, quint64 timeMs)
{
    m_pointers[id] = {local, global};
    switch (m_phase) {
    case Phase::idle:
        m_phase = Phase::possible;
        m_downLocal = local;
        m_downGlobal = global;
        m_lastTimeMs = timeMs;
        if (m_longPressEnabled)
            m_longPressTimer.start(m_settings.longPressTimeoutMs);
        break;
    case Phase::possible:
        // A second finger makes it a pinch.
        startScale(timeMs);
        break;
    case Phase::scaling:
        rebaseScale();
        break;
    case Phase::longPress:
        break;
    }
}

void GestureTracker::pointerMove(int id, QPointF local, QPointF global, quint64 timeMs)
{
    const auto found = m_pointers.find(id);
    if (found == m_pointers.end())
        return;
    found->second = {local, global};
    switch (m_phase) {
    case Phase::possible:
        if (beyondSlop(local)) {
            startScale(timeMs);
            // The travel that won the slop is the first update, so a pan loses nothing.
            m_lastFocal = m_downLocal;
            updateScale(timeMs);
        }
        break;
    case Phase::scaling:
        updateScale(timeMs);
        break;
    case Phase::longPress:
        call(m_handlers.longPressMove,
             LongPressMoveUpdateDetails{global, local, global - m_downGlobal, local - m_downLocal});
        break;
    case Phase::idle:
        break;
    }
}

void GestureTracker::pointerUp(int id, QPointF local, QPointF global, quint64 timeMs)
{
    if (m_pointers.erase(id) == 0)
        return;
    switch (m_phase) {
    case Phase::possible:
        m_longPressTimer.stop();
        m_phase = Phase::idle;
        m_pointers.clear();
        tap();
        break;
    case Phase::longPress:
        m_phase = Phase::idle;
        m_pointers.clear();
        call(m_handlers.longPressEnd, LongPressEndDetails{global, local, {}});
        break;
    case Phase::scaling:
        if (m_pointers.empty()) {
            // A pointer that rested before lifting has no fling left.
            const bool resting = timeMs > m_lastTimeMs + 100;
            endScale(resting ? QPointF() : m_velocity);
        } else {
            rebaseScale();
        }
        break;
    case Phase::idle:
        break;
    }
}

void GestureTracker::pointerCancel(bool reportScaleEnd)
{
    m_longPressTimer.stop();
    const Phase phase = m_phase;
    m_phase = Phase::idle;
    m_pointers.clear();
    if (phase == Phase::scaling && reportScaleEnd)
        call(m_handlers.scaleEnd, ScaleEndDetails{});
    else if (phase == Phase::longPress)
        call(m_handlers.longPressEnd, LongPressEndDetails{m_downGlobal, m_downLocal, {}});
}

GestureTracker::Spread GestureTracker::spread() const
{
    Spread s;
    if (m_pointers.empty())
        return s;
    const double count = static_cast<double>(m_pointers.size());
    for (const auto& [id, p] : m_pointers) {
        s.focal += p.local / count;
        s.focalGlobal += p.global / count;
    }
    for (const auto& [id, p] : m_pointers) {
        const QPointF d = p.local - s.focal;
        s.span += std::hypot(d.x(), d.y()) / count;
        s.horizontalSpan += std::abs(d.x()) / count;
        s.verticalSpan += std::abs(d.y()) / count;
    }
    if (m_pointers.size() >= 2) {
        const QPointF a = m_pointers.begin()->second.local;
        const QPointF b = std::next(m_pointers.begin())->second.local;
        s.angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    }
    return s;
}

void GestureTracker::startScale(quint64 timeMs)
{
    m_longPressTimer.stop();
    m_phase = Phase::scaling;
    m_velocity = {};
    m_lastTimeMs = timeMs;
    rebaseScale();
    call(m_handlers.scaleStart,
         ScaleStartDetails{m_base.focalGlobal, m_base.focal, static_cast<int>(m_pointers.size())});
}

void GestureTracker::rebaseScale()
{
    m_base = spread();
    m_lastFocal = m_base.focal;
}

void GestureTracker::updateScale(quint64 timeMs)
{
    const Spread now = spread();
    const auto ratio = [](double current, double base) {
        return base > 0 ? current / base : 1.0;
    };
    ScaleUpdateDetails details;
    details.focalPoint = now.focalGlobal;
    details.localFocalPoint = now.focal;
    details.focalPointDelta = now.focal - m_lastFocal;
    details.scale = ratio(now.span, m_base.span);
    details.horizontalScale = ratio(now.horizontalSpan, m_base.horizontalSpan);
    details.verticalScale = ratio(now.verticalSpan, m_base.verticalSpan);
    details.rotation = m_pointers.size() >= 2 ? now.angle - m_base.angle : 0;
    details.pointerCount = static_cast<int>(m_pointers.size());
    if (timeMs > m_lastTimeMs)
        m_velocity =
            details.focalPointDelta * (1000.0 / static_cast<double>(timeMs - m_lastTimeMs));
    m_lastTimeMs = timeMs;
    m_lastFocal = now.focal;
    call(m_handlers.scaleUpdate, details);
}

void GestureTracker::endScale(QPointF velocity)
{
    m_phase = Phase::idle;
    call(m_handlers.scaleEnd, ScaleEndDetails{velocity, 0});
}

void GestureTracker::onLongPressTimeout()
{
    if (m_phase != Phase::possible || !m_longPressEnabled)
        return;
    m_phase = Phase::longPress;
    call(m_handlers.longPressStart, LongPressStartDetails{m_downGlobal, m_downLocal});
}

void GestureTracker::tap()
{
    if (!m_doubleTapEnabled) {
        call(m_handlers.tapUp);
        return;
    }
    if (m_tapPending) {
        m_doubleTapTimer.stop();
        m_tapPending = false;
        call(m_handlers.doubleTap);
        return;
    }
    m_tapPending = true;
    m_doubleTapTimer.start(m_settings.doubleTapTimeoutMs);
}

void GestureTracker::onDoubleTapTimeout()
{
    if (!m_tapPending)
        return;
    m_tapPending = false;
    call(m_handlers.tapUp);
}

bool GestureTracker::beyondSlop(QPointF local) const
{
    const QPointF d = local - m_downLocal;
    const double along = m_dragAxis == DragAxis::horizontal ? std::abs(d.x()) : std::abs(d.y());
    return along > m_settings.touchSlop || std::hypot(d.x(), d.y()) > 2 * m_settings.touchSlop;
}

} // namespace chart::detail
