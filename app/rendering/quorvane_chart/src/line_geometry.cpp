#include "quorvane/chart/line_geometry.h"

#include <algorithm>
#include <cmath>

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

void appendAll(const Pairs& pairs, std::size_t from, std::size_t to, const PlotMapping& m,
               std::vector<QPointF>& out)
{
    for (std::size_t i = from; i < to; ++i)
        out.emplace_back(m.px(pairs.x(i)), m.py(pairs.y(i)));
}

// One pixel column [from, to): first, lowest, highest (in data order) and last pair.
void appendColumn(const Pairs& pairs, std::size_t from, std::size_t to, const PlotMapping& m,
                  std::vector<QPointF>& out)
{
    if (to - from <= 4) {
        appendAll(pairs, from, to, m, out);
        return;
    }
    std::size_t low = from;
    std::size_t high = from;
    double lowY = pairs.y(from);
    double highY = lowY;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double y = pairs.y(i);
        if (y < lowY || std::isnan(lowY)) {
            lowY = y;
            low = i;
        }
        if (y > highY || std::isnan(highY)) {
            highY = y;
            high = i;
        }
    }
    const std::size_t last = to - 1;
    std::size_t picks[4] = {from, std::min(low, high), std::max(low, high), last};
    const auto end = std::unique(std::begin(picks), std::end(picks));
    for (auto it = std::begin(picks); it != end; ++it)
        out.emplace_back(m.px(pairs.x(*it)), m.py(pairs.y(*it)));
}

} // namespace

std::vector<QPointF> seriesVertices(std::span<const double> values, const PlotMapping& m)
{
    const Pairs pairs{values};
    const std::size_t count = pairs.size();
    std::vector<QPointF> out;
    const double columns = std::ceil(m.width);
    const bool mappable = std::isfinite(m.px(0)) && columns >= 1 && m.xMax > m.xMin;
    if (!mappable || static_cast<double>(count) <= kPairsPerColumnBeforeReduction * columns) {
        out.reserve(count);
        appendAll(pairs, 0, count, m, out);
        return out;
    }

    // Only the visible pairs and one neighbour on each side reach the canvas.
    std::size_t from = partitionPoint(pairs, 0, count, [&](double x) { return x < m.xMin; });
    std::size_t to = partitionPoint(pairs, from, count, [&](double x) { return x <= m.xMax; });
    const std::size_t visible = to - from;
    if (from > 0)
        --from;
    if (to < count)
        ++to;
    if (static_cast<double>(visible) <= kPairsPerColumnBeforeReduction * columns) {
        out.reserve(to - from);
        appendAll(pairs, from, to, m, out);
        return out;
    }

    out.reserve(static_cast<std::size_t>(columns) * 4 + 2);
    std::size_t i = from;
    // The neighbour left of the plot sits in a column of its own.
    if (i < to && m.px(pairs.x(i)) < 0)
        appendAll(pairs, i, i + 1, m, out), ++i;
    const auto lastColumn = static_cast<long>(columns) - 1;
    for (long column = 0; column <= lastColumn && i < to; ++column) {
        const double edge = static_cast<double>(column + 1);
        const std::size_t j =
            column == lastColumn
                ? partitionPoint(pairs, i, to, [&](double x) { return x <= m.xMax; })
                : partitionPoint(pairs, i, to, [&](double x) { return m.px(x) < edge; });
        if (j > i)
            appendColumn(pairs, i, j, m, out);
        i = j;
    }
    appendAll(pairs, i, to, m, out);
    return out;
}

std::vector<QPointF> segmentPairs(std::span<const QPointF> vertices)
{
    std::vector<QPointF> out;
    if (vertices.size() < 2)
        return out;
    out.reserve(2 * (vertices.size() - 1));
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    bool previousFinite = finite(vertices[0]);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const bool currentFinite = finite(vertices[i]);
        if (previousFinite && currentFinite) {
            out.push_back(vertices[i - 1]);
            out.push_back(vertices[i]);
        }
        previousFinite = currentFinite;
    }
    return out;
}

} // namespace chart
