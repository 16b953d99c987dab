#pragma once

#include <QColor>

namespace gauges {

// Red, green and blue replaced by 255 minus them, alpha kept: stays visible on top
// of a surface painted in `color`.
inline QColor invertedColor(const QColor& color)
{
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue(), color.alpha());
}

} // namespace gauges
