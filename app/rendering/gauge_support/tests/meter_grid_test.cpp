#include "quorvane/gauges/meter_grid.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using gauges::calculateMeterGrid;

namespace {

// Cells per row, top to bottom.
std::vector<int> rowShape(const gauges::MeterGrid& grid)
{
    std::vector<int> shape(static_cast<size_t>(grid.rows), grid.columns);
    if (grid.rest > 0)
        shape.push_back(grid.rest);
    return shape;
}

} // namespace

TEST(MeterGrid, ShapesFollowTheWidth)
{
    struct Case
    {
        int cells;
        double width;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {1, 150, {1}},         {2, 150, {1, 1}},      {3, 1000, {3}},
        {5, 1000, {5}},        {6, 1000, {3, 3}},     {7, 1000, {4, 3}},
        {10, 1000, {4, 4, 2}}, {11, 1000, {4, 4, 3}}, {12, 1000, {3, 3, 3, 3}},
        {13, 1000, {5, 5, 3}}, {5, 350, {2, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowShape(calculateMeterGrid(c.cells, c.width, 400)), c.rows)
            << c.cells << " cells in " << c.width;
}

TEST(MeterGrid, CellsAreThreePixelsNarrowerThanTheirShare)
{
    const auto single = calculateMeterGrid(1, 150, 100);
    EXPECT_EQ(single.cellRect(0), QRectF(0, 0, 147, 100));

    const auto grid = calculateMeterGrid(7, 1000, 200); // rows of 4 and 3
    EXPECT_EQ(grid.cellRect(1), QRectF(247, 0, 247, 100));
    EXPECT_EQ(grid.cellRect(5).topLeft(), QPointF(1000.0 / 3 - 3, 100));
    EXPECT_DOUBLE_EQ(grid.cellRect(5).width(), 1000.0 / 3 - 3);
}

TEST(MeterGrid, DividersSeparateRowsAndCells)
{
    const auto grid = calculateMeterGrid(7, 1000, 200);
    const auto lines = grid.dividers();
    // one row boundary, three column lines in the full row, two in the last row
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], QLineF(0, 100, 1000, 100));
    EXPECT_EQ(lines[1], QLineF(247, 0, 247, 100));
    EXPECT_DOUBLE_EQ(lines[4].x1(), 1000.0 / 3 - 3);
    EXPECT_EQ(lines[4].y1(), 100);
    EXPECT_EQ(lines[4].y2(), 200);
}

TEST(MeterGrid, ZeroOrEndlessWidthGivesOneColumn)
{
    EXPECT_EQ(calculateMeterGrid(3, 0, 300).columns, 1);
    EXPECT_EQ(calculateMeterGrid(3, std::numeric_limits<double>::infinity(), 300).columns, 1);
    EXPECT_EQ(calculateMeterGrid(0, 500, 300).rowCount(), 0);
}
