#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"

#include <QWidget>

namespace tooltip_overlay {

OverlayTooltipItem::OverlayTooltipItem(QWidget* element, int displayIndex, BubbleBuilder bubble,
                                       TooltipVerticalPosition vertical,
                                       TooltipHorizontalPosition horizontal, QColor highlight)
    : QObject(element), m_element(element), m_displayIndex(displayIndex),
      m_bubble(std::move(bubble)), m_vertical(vertical), m_horizontal(horizontal),
      m_highlight(std::move(highlight))
{
    setObjectName("OverlayTooltipItem");
}

} // namespace tooltip_overlay
