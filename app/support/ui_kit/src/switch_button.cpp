#include "quorvanem/ui_kit/switch_button.h"

#include "quorvanem/ui_kit/theme.h"

#include <QPainter>

namespace ui_kit {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName("propertySwitch");
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(4, 8, width() - 8, height() - 16);
    QColor fill = isChecked() ? colors::primary : colors::grey;
    if (!isEnabled())
        fill = colors::disabledFill;
    fill.setAlpha(isChecked() ? 140 : 110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal radius = 10;
    const qreal x = isChecked() ? width() - 4 - radius : 4 + radius;
    QColor thumb = isChecked() ? colors::primary : colors::white;
    if (!isEnabled())
        thumb = colors::disabledText;
    painter.setBrush(thumb);
    painter.drawEllipse(QPointF(x, height() / 2.0), radius, radius);
}

} // namespace ui_kit
