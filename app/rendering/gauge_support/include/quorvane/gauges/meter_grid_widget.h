#pragma once

#include "quorvane/gauges/meter_grid.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QFontMetricsF;

namespace gauges {

// Builds the cell of a signal that is missing from the device.
using MissingSignalBuilder = std::function<QWidget*(const QString& signalId, QWidget* parent)>;

// Shortens `text` so that it fits `width`, ending it in "..." when cut.
QString elideWithDots(const QFontMetricsF& metrics, const QString& text, double width);

// The cell grid shared by the digital meter and the LED gauge: lays the cells out
// over its own size, draws each cell's name in its top left corner over the value
// that a subclass paints, and white dividers on top. A cell repaints alone.
class MeterGridWidget : public QWidget
{
    Q_OBJECT
public:
    struct Cell
    {
        QString id;
        QString name; // empty when no name is shown
        bool missing = false;
    };

    explicit MeterGridWidget(QWidget* parent = nullptr);
    ~MeterGridWidget() override;

    const MeterGrid& layoutGrid() const { return m_grid; }
    int cellCount() const { return static_cast<int>(m_cells.size()); }
    const Cell& cell(int index) const { return m_cells[static_cast<size_t>(index)]; }
    double nameShare() const { return m_nameShare; }
    const QFont& nameFont() const { return m_nameFont; }
    QColor nameColor() const { return m_nameColor; }
    QRectF valueBox(int index) const;
    QWidget* missingCellWidget(int index) const;

protected:
    void setCells(std::vector<Cell> cells, const MissingSignalBuilder& builder);
    void setNameStyle(const QFont& font, const QColor& color);
    void setNameShare(double share);
    void updateCell(int index);

    virtual void paintCellValue(QPainter& painter, int index, const QRectF& box) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::vector<Cell> m_cells;
    std::vector<QWidget*> m_missingWidgets; // children, parallel to m_cells
    MeterGrid m_grid;
    QFont m_nameFont;
    QColor m_nameColor = Qt::white;
    double m_nameShare = 1;
    QPen m_dividerPen{Qt::white, 1.0};
};

} // namespace gauges
