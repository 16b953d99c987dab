/*
 * Draws three quarters of a circle, turned by m_angle, which the animation from makeSpin() drives.
 */
#include "progress_mark.h"

#include "quorvanem/ui_kit/spin_animation.h"
#include "quorvanem/ui_kit/theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace live_views {

ProgressMark::ProgressMark(int size, QColor color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_spin(ui_kit::makeSpin(this, m_angle))
{
    setObjectName(QStringLiteral("LiveProgressMark"));
    setFixedSize(size, size);
    m_spin->start();
}

void ProgressMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, width() / 10.0);
    // The inset keeps the thick, round-ended stroke inside the widget.
    const QRectF mark = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, anticlockwise when positive, so the minus makes
    // a growing angle turn clockwise.
    painter.drawArc(mark, -m_angle * 16, 270 * 16);
}

QWidget* makeProgressMark(int size, QWidget* parent)
{
    return new ProgressMark(size, ui_kit::colors::primary, parent);
}

} // namespace live_views
