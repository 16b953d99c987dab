#include "property_rows.h"

#include <QPainter>

namespace property_editing::detail {

ColorDot::ColorDot(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName("propertyColorDot");
    setFixedSize(sizeHint());
}

void ColorDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = m_color;
    border.setAlpha(150);
    painter.setPen(QPen(border, 1));
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace property_editing::detail
