#pragma once

#include <QPointF>
#include <QRect>
#include <span>
#include <vector>

namespace chart {

// How data units map to the plot's pixels: x from xMin at the left edge to xMax at the
// right, y from yMin at the bottom to yMax at the top.
struct PlotMapping
{
    double xMin;
    double xMax;
    double yMin;
    double yMax;
    double width;
    double height;

    double px(double x) const { return width / (xMax - xMin) * (x - xMin); }
    double py(double y) const { return height - height / (yMax - yMin) * (y - yMin); }
};

// Above this many visible pairs per pixel column a series is drawn column by column.
inline constexpr double kPairsPerColumnBeforeReduction = 4;

// The polyline of one series in pixels (y down): every pair, in data order.
std::vector<QPointF> seriesVertices(std::span<const double> values, const PlotMapping& mapping);

// Consecutive segments p0-p1, p1-p2, ... as point pairs for one drawLines call. A segment
// with a non-finite end is left out, so a gap in the data breaks the line there.
std::vector<QPointF> segmentPairs(std::span<const QPointF> vertices);

// What a series puts on the canvas: line segments (point pairs) and, for dense series,
// one filled pixel column per plot column.
struct SeriesStrokes
{
    std::vector<QPointF> segments;
    std::vector<QRect> columns;
};

// Every pair as segments while the visible pairs are few. When they far outnumber the
// pixel columns, each column becomes the vertical run of pixels the polyline covers in it
// (its lowest and highest pair and where the line crosses the column's edges), which is
// the same picture for a fraction of the work; lines that jump over empty columns and
// those to the pairs just outside the x range stay segments. Non-finite samples in a
// dense series are skipped.
SeriesStrokes seriesStrokes(std::span<const double> values, const PlotMapping& mapping,
                            double penWidth);
// The same into `out`, whose buffers are reused: a painter that keeps one per series
// allocates nothing from frame to frame.
void seriesStrokes(std::span<const double> values, const PlotMapping& mapping, double penWidth,
                   SeriesStrokes& out);

namespace detail {
// What the pairs of one pixel column of a dense series come to.
struct ColumnExtent
{
    long index = 0;
    double top = 0;
    double bottom = 0;
    QPointF first;
    QPointF last;
    bool present = false;
};
} // namespace detail

// The lowest and highest y of fixed blocks of one buffer's pairs, kept from frame to frame.
// Published values never change, so a block measured once serves every later frame and
// every list over the same buffer: a dense column reads the extents of its whole blocks
// instead of their pairs, and a list that grew has only its new blocks measured.
class PairBlocks
{
public:
    static constexpr std::size_t kPairs = 32;
    // Below this many visible pairs per pixel column, a column holds too few whole blocks.
    static constexpr double kPairsPerColumn = 2.0 * kPairs;

    // A block's extent; `low` is NaN until the block is measured.
    struct Extent
    {
        double low;
        double high;
    };

    // Ready for `values`: the blocks measured stay when the list's pairs lie on their grid,
    // else the grid starts afresh at the list. The index of the list's first pair on the
    // grid.
    std::size_t prepare(std::span<const double> values);
    Extent* extents() { return m_extents.data(); }
    // The blocks kept, measured or not.
    std::size_t count() const { return m_extents.size(); }
    // For another buffer: the next list starts the grid afresh.
    void forget() { m_base = nullptr; }

private:
    const double* m_base = nullptr;
    std::vector<Extent> m_extents;
};

// seriesStrokes in pieces that may run on different threads at once. The pass over the
// values, the slow part of a dense series, is split by pixel columns: each piece finds the
// extent of its own columns; `join` then makes the strokes from them in order, the same
// strokes as seriesStrokes. A plan kept from frame to frame reuses its buffers.
class StrokePlan
{
public:
    // Dense pairs are split into pieces of about `pairsPerPiece`, at most `maxPieces`; a
    // series drawn as segments has no pieces. The values must outlive the plan's use.
    // `blocks`, kept for the values' buffer and used by no other plan at the same time,
    // serve columns of many pairs; the plan measures those of its blocks still unknown.
    void reset(std::span<const double> values, const PlotMapping& mapping, double penWidth,
               std::size_t pairsPerPiece, std::size_t maxPieces, PairBlocks* blocks = nullptr);
    std::size_t pieces() const { return m_pieces; }
    // Each piece once, in any order, on any thread.
    void measure(std::size_t piece);
    // After every piece has been measured.
    void join(SeriesStrokes& out) const;

private:
    std::span<const double> m_values;
    PlotMapping m_mapping{};
    double m_penWidth = 1;
    bool m_dense = false;
    std::size_t m_from = 0;
    std::size_t m_to = 0;
    long m_columns = 0;
    std::size_t m_pieces = 0;
    std::vector<detail::ColumnExtent> m_extents;
    PairBlocks::Extent* m_blocks = nullptr;
    std::size_t m_gridShift = 0;
    std::size_t m_blockCount = 0;
};

} // namespace chart
