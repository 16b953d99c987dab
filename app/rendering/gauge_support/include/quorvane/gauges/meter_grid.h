#pragma once

#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace gauges {

// Cells of a digital meter or LED gauge: `rows` full rows of `columns` cells, then
// one last row of `rest` cells when rest > 0.
struct MeterGrid
{
    int columns = 0;
    int rows = 0;
    int rest = 0;
    double width = 0;
    double height = 0;

    int rowCount() const { return rows + (rest > 0 ? 1 : 0); }
    double rowHeight() const { return rowCount() > 0 ? height / rowCount() : 0; }
    // The share of the width per cell before the 3-pixel trim, as the sizes use it.
    double cellWidth() const { return columns > 0 ? width / columns : width; }
    double cellHeight() const { return rowHeight(); }

    // Cell i's box: 3 pixels narrower than its share of its row.
    QRectF cellRect(int index) const;
    std::vector<QLineF> dividers() const;
};

// Target column width of the grid.
inline constexpr double meterColumnWidth = 200.0;

// A width of zero or one that is not finite gives one column.
MeterGrid calculateMeterGrid(int cellCount, double width, double height);

} // namespace gauges
