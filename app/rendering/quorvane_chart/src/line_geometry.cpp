#include "quorvane/chart/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace chart {
namespace {

// Pair index helpers over the interleaved list.
struct Pairs
{
    std::span<const double> values;

    std::size_t size() const { return values.size() / 2; }
    double x(std::size_t i) const { return values[2 * i]; }
    double y(std::size_t i) const { return values[2 * i + 1]; }
};

// First pair in [from, to) whose x does not satisfy `before` (x grows along the list).
template <typename Before>
std::size_t partitionPoint(const Pairs& pairs, std::size_t from, std::size_t to, Before before)
{
    while (from < to) {
        const std::size_t mid = from + (to - from) / 2;
        if (before(pairs.x(mid)))
            from = mid + 1;
        else
            to = mid;
    }
    return from;
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The pixels one plot column covers: from its lowest to its highest y.
using Column = detail::ColumnExtent;

void include(Column& column, double y)
{
    column.top = std::min(column.top, y);
    column.bottom = std::max(column.bottom, y);
}

// Widens [low, high] by the y of pairs [from, to). The hot loop of dense series: plain
// selects, which skip NaN, in four independent chains so that each select need not wait
// for the one before.
void widen(const double* y, std::size_t from, std::size_t to, double& low, double& high)
{
    double lows[4] = {low, low, low, low};
    double highs[4] = {high, high, high, high};
    std::size_t i = from;
    for (; i + 4 <= to; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double v = y[2 * (i + k)];
            lows[k] = v < lows[k] ? v : lows[k];
            highs[k] = v > highs[k] ? v : highs[k];
        }
    }
    for (; i < to; ++i) {
        const double v = y[2 * i];
        lows[0] = v < lows[0] ? v : lows[0];
        highs[0] = v > highs[0] ? v : highs[0];
    }
    for (std::size_t k = 1; k < 4; ++k) {
        lows[0] = lows[k] < lows[0] ? lows[k] : lows[0];
        highs[0] = highs[k] > highs[0] ? highs[k] : highs[0];
    }
    low = lows[0];
    high = highs[0];
}

// A plan's kept blocks: `shift` is the grid index of the list's first pair, `count` the
// blocks kept, [own, ownEnd) the pairs of the piece measuring.
struct BlockGrid
{
    PairBlocks::Extent* extents = nullptr;
    std::size_t shift = 0;
    std::size_t count = 0;
    std::size_t own = 0;
    std::size_t ownEnd = 0;
};

bool known(const PairBlocks::Extent& e)
{
    return !std::isnan(e.low);
}

void measureBlock(const double* y, const BlockGrid& grid, std::size_t block)
{
    constexpr std::size_t k = PairBlocks::kPairs;
    PairBlocks::Extent& e = grid.extents[block];
    e = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    widen(y, block * k - grid.shift, (block + 1) * k - grid.shift, e.low, e.high);
}

// Whether the pairs of a kept block, and so any of them, lie inside [low, high]: then the
// column's part of a block across its edge need not be read.
bool within(const BlockGrid& grid, std::size_t block, double low, double high)
{
    const PairBlocks::Extent& e = grid.extents[block];
    return known(e) && e.low >= low && e.high <= high;
}

// Widens [low, high] by the y of pairs [from, to): the whole blocks inside by their kept
// extents (measuring those still unknown), the pairs of the blocks across the column's edges
// only where those blocks reach beyond what the rest covers.
void widenByBlocks(const double* y, const BlockGrid& grid, std::size_t from, std::size_t to,
                   double& low, double& high)
{
    constexpr std::size_t k = PairBlocks::kPairs;
    const std::size_t firstBlock = (grid.shift + from + k - 1) / k;
    const std::size_t endBlock = (grid.shift + to) / k;
    if (!grid.extents || firstBlock >= endBlock) {
        widen(y, from, to, low, high);
        return;
    }
    std::size_t block = firstBlock;
    const std::size_t wholeFrom = block * k - grid.shift;
    const std::size_t wholeTo = endBlock * k - grid.shift;
    for (; block < endBlock; ++block) {
        if (!known(grid.extents[block]))
            measureBlock(y, grid, block);
        const PairBlocks::Extent& e = grid.extents[block];
        low = e.low < low ? e.low : low;
        high = e.high > high ? e.high : high;
    }
    // The block before the first whole one was measured, if at all, in an earlier frame or
    // by the column before in this piece: nobody writes it now.
    if (from < wholeFrom && !within(grid, firstBlock - 1, low, high))
        widen(y, from, wholeFrom, low, high);
    if (to > wholeTo) {
        // The block after the last whole one: this piece alone reads it when all its pairs
        // are the piece's, so it is measured here for the next column.
        const bool inside =
            endBlock < grid.count && wholeTo >= grid.own && wholeTo + k <= grid.ownEnd;
        if (inside && !known(grid.extents[endBlock]))
            measureBlock(y, grid, endBlock);
        if (!(endBlock < grid.count && within(grid, endBlock, low, high)))
            widen(y, wholeTo, to, low, high);
    }
}

// How many columns ahead a column's edge is asked for from memory.
constexpr std::size_t kEdgesAhead = 2;

// Asks for the pairs around the edge near pair `at` (those of its block), which a column
// reads one by one: columns far apart in memory leave the hardware nothing to foresee.
void prefetchEdge(const Pairs& pairs, const BlockGrid& grid, std::size_t at, std::size_t to)
{
    constexpr std::size_t k = PairBlocks::kPairs;
    if (at >= to)
        return;
    const std::size_t start = std::max((grid.shift + at) / k * k, grid.shift) - grid.shift;
    const auto* from = reinterpret_cast<const char*>(pairs.values.data() + 2 * start);
    const auto* end =
        reinterpret_cast<const char*>(pairs.values.data() + 2 * std::min(start + k, to));
    for (const char* line = from; line < end; line += 64)
        __builtin_prefetch(line);
}

// First, last and vertical extent of the finite pairs [from, to) of one column.
std::optional<Column> columnOf(const Pairs& pairs, std::size_t from, std::size_t to, long index,
                               const PlotMapping& m, const BlockGrid& grid)
{
    std::size_t first = from;
    while (first < to && !std::isfinite(pairs.y(first)))
        ++first;
    if (first == to)
        return std::nullopt;
    std::size_t last = to - 1;
    while (!std::isfinite(pairs.y(last)))
        --last;
    const double* y = pairs.values.data() + 1;
    double low = y[2 * first];
    double high = low;
    widenByBlocks(y, grid, first + 1, last + 1, low, high);
    const QPointF a(m.px(pairs.x(first)), m.py(pairs.y(first)));
    const QPointF b(m.px(pairs.x(last)), m.py(pairs.y(last)));
    const double top = m.py(high);
    const double bottom = m.py(low);
    return Column{index, std::min(top, bottom), std::max(top, bottom), a, b, true};
}

// The column of pixel x, kept within [low, high]; x that is not a number goes to low.
long columnAt(double x, long low, long high)
{
    if (!(x >= static_cast<double>(low)))
        return low;
    if (x >= static_cast<double>(high))
        return high;
    return static_cast<long>(x); // x >= low >= 0: truncation is the floor
}

// floor and ceil of values well inside the int range, without a library call each (once
// per column of every series).
int floorInt(double v)
{
    const int t = static_cast<int>(v);
    return t - (static_cast<double>(t) > v ? 1 : 0);
}

int ceilInt(double v)
{
    const int t = static_cast<int>(v);
    return t + (static_cast<double>(t) < v ? 1 : 0);
}

class StrokeBuilder
{
public:
    StrokeBuilder(double penWidth, SeriesStrokes& out) : m_penWidth(penWidth), m_out(out) {}

    // A point outside the columns (the neighbours beyond the x range).
    void point(QPointF p)
    {
        if (m_column) {
            line(m_column->last, p);
            flush();
        } else if (m_loose) {
            line(*m_loose, p);
        }
        m_loose = p;
    }

    void column(Column next)
    {
        if (m_column && next.index == m_column->index + 1) {
            // The line crosses the shared edge inside both columns.
            const QPointF a = m_column->last;
            const QPointF b = next.first;
            const double edge = static_cast<double>(next.index);
            const double t = b.x() > a.x() ? (edge - a.x()) / (b.x() - a.x()) : 1;
            const double y = a.y() + std::clamp(t, 0.0, 1.0) * (b.y() - a.y());
            include(*m_column, y);
            include(next, y);
            flush();
        } else if (m_column) {
            line(m_column->last, next.first);
            flush();
        } else if (m_loose) {
            line(*m_loose, next.first);
        }
        m_loose.reset();
        m_column = next;
    }

    void finish() { flush(); }

private:
    void line(QPointF a, QPointF b)
    {
        if (finite(a) && finite(b)) {
            m_out.segments.push_back(a);
            m_out.segments.push_back(b);
        }
    }

    void flush()
    {
        if (!m_column)
            return;
        const double half = std::min(std::max(1.0, m_penWidth), 1e5) / 2;
        const double centre = static_cast<double>(m_column->index) + 0.5;
        const int left = floorInt(centre - half);
        const int right = ceilInt(centre + half);
        const int top = floorInt(std::clamp(m_column->top, -1e6, 1e6) - half + 0.5);
        const int bottom = ceilInt(std::clamp(m_column->bottom, -1e6, 1e6) + half - 0.5);
        m_out.columns.emplace_back(QPoint(left, top), QPoint(right - 1, std::max(top, bottom - 1)));
        m_column.reset();
    }

    double m_penWidth;
    SeriesStrokes& m_out;
    std::optional<Column> m_column;
    std::optional<QPointF> m_loose;
};

} // namespace

std::vector<QPointF> seriesVertices(std::span<const double> values, const PlotMapping& m)
{
    const Pairs pairs{values};
    std::vector<QPointF> out;
    out.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out.emplace_back(m.px(pairs.x(i)), m.py(pairs.y(i)));
    return out;
}

namespace {

void appendSegmentPairs(std::span<const QPointF> vertices, std::vector<QPointF>& out)
{
    if (vertices.size() < 2)
        return;
    out.reserve(out.size() + 2 * (vertices.size() - 1));
    bool previousFinite = finite(vertices[0]);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const bool currentFinite = finite(vertices[i]);
        if (previousFinite && currentFinite) {
            out.push_back(vertices[i - 1]);
            out.push_back(vertices[i]);
        }
        previousFinite = currentFinite;
    }
}

} // namespace

std::vector<QPointF> segmentPairs(std::span<const QPointF> vertices)
{
    std::vector<QPointF> out;
    appendSegmentPairs(vertices, out);
    return out;
}

SeriesStrokes seriesStrokes(std::span<const double> values, const PlotMapping& mapping,
                            double penWidth)
{
    SeriesStrokes out;
    seriesStrokes(values, mapping, penWidth, out);
    return out;
}

void seriesStrokes(std::span<const double> values, const PlotMapping& mapping, double penWidth,
                   SeriesStrokes& out)
{
    StrokePlan plan;
    plan.reset(values, mapping, penWidth, values.size(), 1);
    for (std::size_t piece = 0; piece < plan.pieces(); ++piece)
        plan.measure(piece);
    plan.join(out);
}

std::size_t PairBlocks::prepare(std::span<const double> values)
{
    const std::size_t pairs = values.size() / 2;
    const auto at = reinterpret_cast<std::uintptr_t>(values.data());
    const auto base = reinterpret_cast<std::uintptr_t>(m_base);
    constexpr std::size_t pairBytes = 2 * sizeof(double);
    std::size_t shift = (at - base) / pairBytes;
    // A list before the grid's start or between its pairs starts it afresh, and so does one
    // far beyond the blocks it would keep.
    if (!m_base || at < base || (at - base) % pairBytes != 0 || shift > 3 * pairs + kPairs) {
        m_base = values.data();
        m_extents.clear();
        shift = 0;
    }
    const std::size_t blocks = (shift + pairs) / kPairs;
    if (m_extents.size() < blocks)
        m_extents.resize(blocks, Extent{std::numeric_limits<double>::quiet_NaN(), 0});
    return shift;
}

void StrokePlan::reset(std::span<const double> values, const PlotMapping& mapping, double penWidth,
                       std::size_t pairsPerPiece, std::size_t maxPieces, PairBlocks* blocks)
{
    const PlotMapping& m = mapping;
    const Pairs pairs{values};
    const std::size_t count = pairs.size();
    m_values = values;
    m_mapping = mapping;
    m_penWidth = penWidth;
    m_pieces = 0;
    const double columns = std::ceil(m.width);
    const bool mappable = std::isfinite(m.px(0)) && std::isfinite(m.py(0)) && columns >= 1 &&
                          columns < 1e6 && m.xMax > m.xMin;
    const double limit = kPairsPerColumnBeforeReduction * columns;
    m_from = 0;
    m_to = count;
    if (mappable && static_cast<double>(count) > limit) {
        m_from = partitionPoint(pairs, 0, count, [&](double x) { return x < m.xMin; });
        m_to = partitionPoint(pairs, m_from, count, [&](double x) { return x <= m.xMax; });
    }
    m_dense = mappable && static_cast<double>(m_to - m_from) > limit;
    m_blocks = nullptr;
    if (!m_dense)
        return;
    if (blocks && static_cast<double>(m_to - m_from) >= PairBlocks::kPairsPerColumn * columns) {
        m_gridShift = blocks->prepare(values);
        m_blocks = blocks->extents();
        m_blockCount = blocks->count();
    }
    m_columns = static_cast<long>(columns);
    // Each piece clears its own columns.
    m_extents.resize(static_cast<std::size_t>(m_columns));
    const std::size_t wanted = (m_to - m_from) / std::max<std::size_t>(pairsPerPiece, 1);
    m_pieces = std::clamp<std::size_t>(wanted, 1,
                                       std::min<std::size_t>(std::max<std::size_t>(maxPieces, 1),
                                                             static_cast<std::size_t>(m_columns)));
}

void StrokePlan::measure(std::size_t piece)
{
    // A copy of its own, which no write through the output can touch: the compiler keeps
    // the mapping's factors in registers instead of dividing again for every pair.
    const PlotMapping m = m_mapping;
    const Pairs pairs{m_values};
    const auto lastColumn = m_columns - 1;
    // The piece's columns [first, end) and so its pairs: those whose x falls in them.
    const auto columnEdge = [&](std::size_t k) {
        return static_cast<long>(k * static_cast<std::size_t>(m_columns) / m_pieces);
    };
    const long firstColumn = columnEdge(piece);
    const long endColumn = columnEdge(piece + 1);
    const auto firstPairAt = [&](long column, std::size_t from) {
        const double edge = static_cast<double>(column);
        return partitionPoint(pairs, from, m_to, [&](double x) { return m.px(x) < edge; });
    };
    std::fill(m_extents.begin() + firstColumn, m_extents.begin() + endColumn, Column{});
    std::size_t i = piece == 0 ? m_from : firstPairAt(firstColumn, m_from);
    const std::size_t to = piece + 1 == m_pieces ? m_to : firstPairAt(endColumn, i);
    if (i >= to)
        return;
    // A block is measured only by the piece all of whose pairs it holds.
    const BlockGrid grid{m_blocks, m_gridShift, m_blockCount, i, to};
    // Each pair belongs to the column its x falls in; the last column also takes x = xMax.
    long column = columnAt(m.px(pairs.x(i)), firstColumn, lastColumn);
    // Evenly spaced samples fill each column with as many pairs as the one before: the
    // column's end is tried there first, without a search through memory not yet read.
    std::size_t previousLength = 0;
    while (i < to) {
        const double edge = static_cast<double>(column + 1);
        const auto before = [&](double x) {
            return m.px(x) < edge;
        };
        const std::size_t guess = i + previousLength;
        if (grid.extents)
            prefetchEdge(pairs, grid, guess + kEdgesAhead * previousLength, to);
        std::size_t j = to;
        if (column != lastColumn) {
            bool found = false;
            if (previousLength > 0 && guess <= to) {
                // A few steps from the guess, then the search.
                j = guess;
                for (int step = 0; step < 4 && j < to && before(pairs.x(j)); ++step)
                    ++j;
                for (int step = 0; step < 4 && j > i + 1 && !before(pairs.x(j - 1)); ++step)
                    --j;
                found = before(pairs.x(j - 1)) && (j == to || !before(pairs.x(j)));
            }
            if (!found)
                j = partitionPoint(pairs, i, to, before);
        }
        previousLength = j - i;
        if (j > i) {
            if (auto c = columnOf(pairs, i, j, column, m, grid))
                m_extents[static_cast<std::size_t>(column)] = *c;
            i = j;
        }
        if (i < to)
            column = columnAt(m.px(pairs.x(i)), column + 1, lastColumn);
    }
}

void StrokePlan::join(SeriesStrokes& out) const
{
    const PlotMapping& m = m_mapping;
    const Pairs pairs{m_values};
    out.segments.clear();
    out.columns.clear();
    if (!m_dense) {
        appendSegmentPairs(seriesVertices(m_values, m), out.segments);
        return;
    }
    out.columns.reserve(m_extents.size());
    StrokeBuilder builder(m_penWidth, out);
    if (m_from > 0)
        builder.point(QPointF(m.px(pairs.x(m_from - 1)), m.py(pairs.y(m_from - 1))));
    for (const Column& c : m_extents)
        if (c.present)
            builder.column(c);
    if (m_to < pairs.size())
        builder.point(QPointF(m.px(pairs.x(m_to)), m.py(pairs.y(m_to))));
    builder.finish();
}

} // namespace chart
