#include "quorvanem/ui_kit/busy_overlay.h"

#include "quorvanem/ui_kit/spin_animation.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <utility>

namespace ui_kit {

BusyOverlay::BusyOverlay(QWidget* target)
    : QWidget(target), m_target(target), m_spin(makeSpin(this, m_angle))
{
    setObjectName("BusyOverlay");
    setFocusPolicy(Qt::StrongFocus);
    target->installEventFilter(this);
    hide();
}

void BusyOverlay::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        setGeometry(m_target->rect());
        show();
        raise();
        // Keys go to the covered widgets' focus; take it while busy.
        if (QWidget* focus = QApplication::focusWidget(); focus && isCovered(focus)) {
            m_focusBefore = focus;
            setFocus(Qt::OtherFocusReason);
        }
        qApp->installEventFilter(this);
        m_spin->start();
    } else {
        qApp->removeEventFilter(this);
        m_spin->stop();
        giveFocusBack();
        hide();
    }
}

void BusyOverlay::giveFocusBack()
{
    const QPointer<QWidget> before = std::exchange(m_focusBefore, nullptr);
    // The window's focus widget too: the window need not be the active one.
    if (!hasFocus() && window()->focusWidget() != this)
        return;
    if (before && before->isVisible() && before->isEnabled() &&
        before->focusPolicy() != Qt::NoFocus)
        before->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

bool BusyOverlay::isCovered(QObject* object) const
{
    if (!object->isWidgetType())
        return false;
    for (auto* w = static_cast<QWidget*>(object); w; w = w->parentWidget()) {
        if (w == this)
            return false;
        if (w == m_target)
            return true;
    }
    return false;
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    if (m_busy && isCovered(watched)) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool BusyOverlay::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void BusyOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const int side = std::min({kMarkSize, width() - 4, height() - 4});
    if (side <= 4)
        return;
    const QRectF mark((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(colors::primary, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(mark, -m_angle * 16, 270 * 16);
}

} // namespace ui_kit
