/*
 * Splits an area into rows of cells and gives the cell boxes and the lines between them.
 * calculateMeterGrid settles the counts once, and cellRect and dividers derive their geometry from
 * them with the same steps, so a change to one must be made in the other.
 */
#include "quorvane/gauges/meter_grid.h"

#include <cmath>

namespace gauges {

MeterGrid calculateMeterGrid(int cellCount, double width, double height)
{
    MeterGrid grid;
    grid.width = width;
    grid.height = height;
    const int n = cellCount > 0 ? cellCount : 0;
    int columns = 1;
    if (std::isfinite(width) && width > 0)
        columns = static_cast<int>(std::min(std::ceil(width / meterColumnWidth), 1e6));
    int rows = n / columns;
    int rest = 0;
    // When all cells fit in one row they are held as the rest, with no full rows.
    if (columns >= n) {
        columns = n;
        rows = 0;
    }
    // Two uneven rows are balanced: 5 cells in 4 columns become 3 and 2.
    if (rows == 1) {
        columns = (n + 1) / 2;
        rest = n - columns;
    } else {
        rest = n - columns * rows;
        // Fewer, fuller columns when the rows and the rest leave columns unused.
        if (rows > 1) {
            // 9 cells in 4 columns give 2 rows and a rest of 1; since 3 < 4, this moves on to 3 by
            // 3. One column always ends the loop.
            while (rows + rest < columns) {
                --columns;
                rows = n / columns;
                rest = n - columns * rows;
            }
        }
    }
    grid.columns = columns;
    grid.rows = rows;
    grid.rest = rest;
    return grid;
}

QRectF MeterGrid::cellRect(int index) const
{
    const double rowH = rowHeight();
    if (index < columns * rows) {
        const double w = width / columns - 3;
        return {(index % columns) * w, (index / columns) * rowH, w, rowH};
    }
    if (rest <= 0)
        return {};
    const double w = width / rest - 3;
    const int inRow = columns > 0 ? index % columns : 0;
    return {inRow * w, rows * rowH, w, rowH};
}

std::vector<QLineF> MeterGrid::dividers() const
{
    std::vector<QLineF> lines;
    const double rowH = rowHeight();
    for (int k = 1; k < rowCount(); ++k)
        lines.emplace_back(0, k * rowH, width, k * rowH);
    // Column lines stop above the last partial row, whose cells have their own width.
    const double columnBottom = rest > 0 ? height - rowH : height;
    for (int k = 1; k < columns; ++k) {
        const double x = k * (width / columns - 3);
        lines.emplace_back(x, 0, x, columnBottom);
    }
    for (int k = 1; k < rest; ++k) {
        const double x = k * (width / rest - 3);
        lines.emplace_back(x, rows * rowH, x, (rows + 1) * rowH);
    }
    return lines;
}

} // namespace gauges
