/*
 * Arranges items from left to right, starts a new line when the next item no longer fits, and
 * centres the finished lines in the width. One routine, arrange, does the line breaking for
 * measuring as well as for placing, so the height promised for a width agrees with what
 * setGeometry later does at that width. Items that report themselves empty take neither room nor
 * spacing. The layout owns its items until takeAt hands them back to the caller.
 */
#include "quorvane_m/system_monitor/centered_flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace system_monitor {

CenteredFlowLayout::CenteredFlowLayout(QWidget* parent, int spacing)
    : QLayout(parent), m_spacing(spacing)
{}

// takeAt gives null once the list is empty, which ends the loop. This frees the layout items, not
// the widgets they wrap.
CenteredFlowLayout::~CenteredFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CenteredFlowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* CenteredFlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until null comes back, so an index past the end has
    // to give null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* CenteredFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int CenteredFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CenteredFlowLayout::minimumSize() const
{
    // The largest item sets the minimum, since arrange can put any item on a line of its own.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CenteredFlowLayout::sizeHint() const
{
    // One line when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // The gap is added once there is some width before it: items 40 and 60 wide with a spacing
        // of 8 give 108.
        width += (width ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void CenteredFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CenteredFlowLayout::lineCount(int width) const
{
    int lines = 0;
    arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int CenteredFlowLayout::arrange(const QRect& rect, bool apply, int* lines) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int available = std::max(1, area.width());
    int y = area.y();
    int lineTotal = 0;
    std::size_t first = 0;
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.push_back(item);
    }
    while (first < shown.size()) {
        // Fill one line: at least one item, then as many as fit.
        std::size_t last = first;
        int lineWidth = shown[first]->sizeHint().width();
        int lineHeight = shown[first]->sizeHint().height();
        while (last + 1 < shown.size()) {
            const QSize next = shown[last + 1]->sizeHint();
            // With 100 available, a spacing of 8 and three items 40 wide, the second fits (40 + 8
            // + 40 = 88) and the third does not (136). The line of 88 then starts 6 from the left
            // edge.
            if (lineWidth + m_spacing + next.width() > available)
                break;
            lineWidth += m_spacing + next.width();
            lineHeight = std::max(lineHeight, next.height());
            ++last;
        }
        if (apply) {
            int x = area.x() + std::max(0, (available - lineWidth) / 2);
            for (std::size_t i = first; i <= last; ++i) {
                const QSize size = shown[i]->sizeHint();
                // An item wider than the line stands alone on it and is cut to the available
                // width.
                const int width = std::min(size.width(), available);
                shown[i]->setGeometry(
                    QRect(x, y + (lineHeight - size.height()) / 2, width, size.height()));
                x += width + m_spacing;
            }
        }
        y += lineHeight + m_spacing;
        ++lineTotal;
        first = last + 1;
    }
    if (lines)
        *lines = lineTotal;
    const int used = lineTotal ? y - m_spacing - area.y() : 0;
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}

} // namespace system_monitor
