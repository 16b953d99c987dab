#include "quorvanem/ui_kit/glyph_icon.h"

#include "quorvanem/ui_kit/theme.h"

#include <QPainter>
#include <QPixmap>

namespace ui_kit {

QIcon glyphIcon(const QString& glyph, const QColor& color, int size)
{
    QPixmap picture(size * 2, size * 2);
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(iconFont(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(picture);
}

} // namespace ui_kit
