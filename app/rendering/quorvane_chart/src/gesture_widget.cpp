/*
 * Routes a widget's input to its gesture tracker. Touch events are taken out in event() before
 * QWidget dispatches them, left-button mouse events arrive through the usual handlers, and both
 * end in the same pointerDown, pointerMove and pointerUp calls. Ctrl + wheel bypasses the tracker
 * and goes straight to the wheel-zoom callback.
 */
#include "gesture_widget.h"

#include "chart_log.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

namespace chart::detail {
namespace {

// Touch points get their own ids; the mouse is pointer -1.
constexpr int kMousePointer = -1;

// True for every synthesized mouse event. A finger already arrives through handleTouch, so its
// mouse copy would reach the tracker as a second pointer, which starts a scale gesture.
bool fromTouch(const QMouseEvent* event)
{
    return event->source() != Qt::MouseEventNotSynthesized;
}

} // namespace

GestureWidget::GestureWidget(QWidget* parent) : QWidget(parent), m_tracker(this)
{
    // Without this attribute Qt offers touches only as synthesized mouse events, which the mouse
    // handlers drop.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setProperty("chartSurface", true);
    qCDebug(lcChart) << "Waiting for component mount";
}

bool GestureWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handleTouch(event);
    default:
        return QWidget::event(event);
    }
}

bool GestureWidget::handleTouch(QEvent* event)
{
    auto* touch = static_cast<QTouchEvent*>(event);
    if (event->type() == QEvent::TouchCancel) {
        // The strips report the end themselves, once, with blank details.
        m_tracker.pointerCancel(!m_onCancel);
        if (m_onCancel)
            m_onCancel();
        event->accept();
        return true;
    }
    const quint64 time = touch->timestamp();
    for (const auto& point : touch->points()) {
        const int id = point.id();
        switch (point.state()) {
        case QEventPoint::Pressed:
            m_tracker.pointerDown(id, point.position(), point.globalPosition(), time);
            break;
        case QEventPoint::Updated:
            m_tracker.pointerMove(id, point.position(), point.globalPosition(), time);
            break;
        case QEventPoint::Released:
            m_tracker.pointerUp(id, point.position(), point.globalPosition(), time);
            break;
        // Stationary points end here: an event also lists fingers that have not changed.
        default:
            break;
        }
    }
    // Accepting TouchBegin is what makes Qt deliver the updates and the end that follow it.
    event->accept();
    return true;
}

void GestureWidget::mousePressEvent(QMouseEvent* event)
{
    if (fromTouch(event) || event->button() != Qt::LeftButton)
        return;
    m_tracker.pointerDown(kMousePointer, event->position(), event->globalPosition(),
                          event->timestamp());
}

void GestureWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move has no button() of its own, so the held buttons are tested instead.
    if (fromTouch(event) || !(event->buttons() & Qt::LeftButton))
        return;
    m_tracker.pointerMove(kMousePointer, event->position(), event->globalPosition(),
                          event->timestamp());
}

void GestureWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (fromTouch(event) || event->button() != Qt::LeftButton)
        return;
    m_tracker.pointerUp(kMousePointer, event->position(), event->globalPosition(),
                        event->timestamp());
}

void GestureWidget::wheelEvent(QWheelEvent* event)
{
    // A plain wheel scrolls the page around the chart: it passes on to the parents.
    if (!m_wheelZoom || !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    event->accept();
    // The toolkit's scroll delta grows towards the user; Qt's angle delta the other way.
    const double scrollDeltaY = -static_cast<double>(event->angleDelta().y());
    // A purely sideways step is consumed without zooming; wheelZoomDetails would turn a 0 into a
    // factor of 1.1.
    if (scrollDeltaY == 0)
        return;
    m_wheelZoom(wheelZoomDetails(event->position(), scrollDeltaY));
}

} // namespace chart::detail
