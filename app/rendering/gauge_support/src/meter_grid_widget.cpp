/*
 * Lays out meter cells, hosts the substitute widgets of missing signals and paints the rest. New
 * cells or a new size go through relayout, which recomputes the grid, moves the substitutes and
 * asks for a full repaint. Painting then reads the stored grid, calling the subclass for each
 * value before drawing the name over it. m_missingWidgets must keep one entry per cell, null where
 * there is no substitute, because both layout and painting index it by cell.
 */
#include "quorvane/gauges/meter_grid_widget.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace gauges {

QString elideWithDots(const QFontMetricsF& metrics, const QString& text, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const double room = width - metrics.horizontalAdvance(dots);
    // Without room for more than the dots, the result is empty.
    if (room <= 0)
        return {};
    // Binary search on the prefix length: advances only grow with more characters.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounding up makes low = mid advance: with low 3 and high 4, rounding down would give 3
        // again and never end.
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return text.left(low) + dots;
}

MeterGridWidget::MeterGridWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

MeterGridWidget::~MeterGridWidget() = default;

void MeterGridWidget::setCells(std::vector<Cell> cells, const MissingSignalBuilder& builder)
{
    for (QWidget* widget : m_missingWidgets) {
        if (widget) {
            widget->hide();
            widget->deleteLater(); // a child of this widget; it may be handling an event
        }
    }
    m_missingWidgets.clear();
    m_cells = std::move(cells);
    for (const Cell& c : m_cells) {
        QWidget* widget = nullptr;
        if (c.missing && builder) {
            widget = builder(c.id, this);
            if (widget) {
                // The builder may have used another parent. Qt hides a widget that changes parent,
                // so show() has to follow.
                widget->setParent(this);
                widget->show();
            }
        }
        m_missingWidgets.push_back(widget);
    }
    // Needs both lists complete, as it looks up a substitute for each cell.
    relayout();
}

void MeterGridWidget::setNameStyle(const QFont& font, const QColor& color)
{
    if (font == m_nameFont && color == m_nameColor)
        return;
    m_nameFont = font;
    m_nameColor = color;
    update();
}

void MeterGridWidget::setNameShare(double share)
{
    if (share == m_nameShare)
        return;
    m_nameShare = share;
    update();
}

QRectF MeterGridWidget::valueBox(int index) const
{
    const QRectF cellBox = m_grid.cellRect(index);
    // A share of 1 means the name lies over the value, which then gets the whole cell. With 0.25,
    // a cell 200 wide gives its value the right 150 pixels.
    const double s = m_nameShare == 1 ? 0 : m_nameShare;
    return {cellBox.x() + cellBox.width() * s, cellBox.y(), cellBox.width() * (1 - s),
            cellBox.height()};
}

QWidget* MeterGridWidget::missingCellWidget(int index) const
{
    return m_missingWidgets[static_cast<size_t>(index)];
}

void MeterGridWidget::updateCell(int index)
{
    // The box is rounded outward and widened by a pixel, so antialiased edges are repainted too.
    update(m_grid.cellRect(index).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void MeterGridWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MeterGridWidget::relayout()
{
    m_grid = calculateMeterGrid(cellCount(), width(), height());
    for (int i = 0; i < cellCount(); ++i) {
        if (QWidget* widget = m_missingWidgets[static_cast<size_t>(i)])
            widget->setGeometry(m_grid.cellRect(i).toRect());
    }
    update();
}

void MeterGridWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF dirty = event->rect();
    const QFontMetricsF nameMetrics(m_nameFont);
    for (int i = 0; i < cellCount(); ++i) {
        if (m_missingWidgets[static_cast<size_t>(i)])
            continue;
        const QRectF box = m_grid.cellRect(i);
        // Keeps an update from updateCell from repainting cells away from the changed one.
        if (!box.intersects(dirty))
            continue;
        // Whatever pen, font or transform the subclass sets is undone before the name is drawn.
        painter.save();
        paintCellValue(painter, i, valueBox(i));
        painter.restore();
        const QString& name = m_cells[static_cast<size_t>(i)].name;
        if (name.isEmpty() || m_nameShare <= 0)
            continue;
        const double room = box.width() * (m_nameShare == 1 ? 0.9 : m_nameShare);
        const QString shown = elideWithDots(nameMetrics, name, room);
        painter.setFont(m_nameFont);
        painter.setPen(m_nameColor);
        // drawText takes the baseline, so the ascent is added to put the top of the text 3 pixels
        // below the cell's edge.
        painter.drawText(QPointF(box.x() + 3, box.y() + 3 + nameMetrics.ascent()), shown);
    }
    painter.setPen(m_dividerPen);
    // Without antialiasing the one-pixel dividers stay sharp instead of spreading over two pixel
    // rows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QLineF& line : m_grid.dividers())
        painter.drawLine(line);
}

} // namespace gauges
