#include "quorvane/chart/plot_painters.h"

#include "quorvane/chart/paint_helpers.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace chart {
namespace {

constexpr double kMarkerDash = 20;
constexpr double kMarkerOverhang = 30;
// Lists longer than this are worked out on the stroke threads while the painting thread
// does the first series.
constexpr std::size_t kParallelValues = 10'000;

void drawCursor(QPainter& painter, QSizeF size, const std::optional<double>& cursorX,
                const QPen& pen)
{
    if (!cursorX)
        return;
    painter.setPen(pen);
    painter.drawLine(QPointF(*cursorX, 0), QPointF(*cursorX, size.height()));
}

QPen seriesPen(QPen pen)
{
    // Cosmetic: the stroke keeps its width whatever the transform, and the raster engine
    // takes its fast path for thin lines.
    pen.setCosmetic(true);
    return pen;
}

void drawSegments(QPainter& painter, const QPen& pen, const std::vector<QPointF>& segments)
{
    if (segments.empty())
        return;
    painter.setPen(pen);
    painter.drawLines(segments.data(), static_cast<int>(segments.size() / 2));
}

// Source over destination, both premultiplied.
QRgb over(QRgb source, QRgb destination)
{
    const uint keep = 255 - qAlpha(source);
    const auto channel = [&](int shift) {
        return ((source >> shift) & 0xffu) + (((destination >> shift) & 0xffu) * keep + 127) / 255;
    };
    return (channel(24) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// A series' dense columns in device pixels: per pixel column x the rows [top, top + len).
// Rectangles that would leave a gap in a column's run keep their own fill.
struct ColumnSpans
{
    std::vector<int> top;
    std::vector<int> len;
    std::vector<QRect> apart;
    QRect bounds; // device pixels touched by the runs
    qint64 area = 0;
};

// Where dense columns land: device pixels `device`, with the plot's pixels moved by `offset`
// and then scaled by `ratio`.
struct SpanTarget
{
    QRect device;
    QPoint offset;
    qreal ratio = 1.0;
};

void collectSpans(const std::vector<QRect>& columns, const SpanTarget& target, ColumnSpans& out)
{
    const QRect device = target.device;
    const qreal ratio = target.ratio;
    const int dx = target.offset.x();
    const int dy = target.offset.y();
    const auto width = static_cast<std::size_t>(device.width());
    out.top.assign(width, 0);
    out.len.assign(width, 0);
    out.apart.clear();
    out.area = 0;
    int left = device.right() + 1;
    int right = device.left();
    int top = device.bottom() + 1;
    int bottom = device.top();
    // At one device pixel per pixel the edges stay whole numbers: no rounding per column.
    const bool whole = ratio == 1.0;
    const auto down = [&](int v) {
        return whole ? v : static_cast<int>(std::floor(v * ratio));
    };
    const auto up = [&](int v) {
        return whole ? v : static_cast<int>(std::ceil(v * ratio));
    };
    for (const QRect& c : columns) {
        const int x0 = std::max(device.left(), down(c.left() + dx));
        const int x1 = std::min(device.right() + 1, up(c.right() + 1 + dx));
        const int y0 = std::max(device.top(), down(c.top() + dy));
        const int y1 = std::min(device.bottom() + 1, up(c.bottom() + 1 + dy));
        if (x0 >= x1 || y0 >= y1)
            continue;
        for (int x = x0; x < x1; ++x) {
            const auto i = static_cast<std::size_t>(x - device.left());
            const int t = out.top[i];
            const int l = out.len[i];
            if (l == 0) {
                out.top[i] = y0;
                out.len[i] = y1 - y0;
            } else if (y0 <= t + l && y1 >= t) {
                out.top[i] = std::min(t, y0);
                out.len[i] = std::max(t + l, y1) - out.top[i];
            } else {
                out.apart.emplace_back(QPoint(x, y0), QPoint(x, y1 - 1));
            }
        }
        out.area += qint64(x1 - x0) * (y1 - y0);
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    }
    out.bounds = left < right ? QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) : QRect();
}

// One series' runs and colour, written in its turn.
struct SpanFill
{
    const ColumnSpans* spans = nullptr;
    QRgb source = 0;
};

// Pixel columns per strip: one cache line of 32-bit pixels.
constexpr int kStripWidth = 16;
// Runs of this many pixels are written in bands side by side, at most kMostBands.
constexpr qint64 kPixelsPerBand = 20'000;
constexpr int kMostBands = 8;

// Writes each fill's colour over its runs inside `clip` (device pixels), in order, strip by
// strip: inside a strip a row is one cache line that stays warm for every series, and only
// the pixels of the runs are visited, not the series' whole bounding box.
[[gnu::always_inline]] inline void fillSpansWith(uchar* bits, qsizetype bytesPerLine,
                                                 std::span<const SpanFill> fills, QRect device,
                                                 QRect clip)
{
    QRect area;
    for (const auto& fill : fills)
        area |= fill.spans->bounds & clip;
    if (area.isEmpty())
        return;
    const int firstStrip = area.left() - ((area.left() % kStripWidth) + kStripWidth) % kStripWidth;
    for (int x0 = firstStrip; x0 <= area.right(); x0 += kStripWidth) {
        for (const auto& fill : fills) {
            const QRect own = fill.spans->bounds & clip;
            const int left = std::max(x0, own.left());
            const int right = std::min(x0 + kStripWidth, own.right() + 1);
            if (own.isEmpty() || left >= right)
                continue;
            const auto first = static_cast<std::size_t>(left - device.left());
            const int n = right - left;
            const int* top = fill.spans->top.data() + first;
            const int* len = fill.spans->len.data() + first;
            const QRgb source = fill.source;
            const bool opaque = qAlpha(source) == 255;
            int rowsFrom = own.bottom() + 1;
            int rowsTo = own.top();
            qint64 drawn = 0;
            for (int i = 0; i < n; ++i) {
                if (len[i] > 0) {
                    rowsFrom = std::min(rowsFrom, top[i]);
                    rowsTo = std::max(rowsTo, top[i] + len[i]);
                    drawn += len[i];
                }
            }
            rowsFrom = std::max(rowsFrom, own.top());
            rowsTo = std::min(rowsTo, own.bottom() + 1);
            if (opaque && qint64(rowsTo - rowsFrom) * n <= 2 * drawn) {
                // Runs that fill most of the strip's rows: row by row, branch-free, so
                // that it vectorises.
                for (int y = rowsFrom; y < rowsTo; ++y) {
                    QRgb* pixel = reinterpret_cast<QRgb*>(bits + y * bytesPerLine) + left;
                    for (int i = 0; i < n; ++i) {
                        const QRgb old = pixel[i];
                        const bool inside =
                            static_cast<unsigned>(y - top[i]) < static_cast<unsigned>(len[i]);
                        pixel[i] = inside ? source : old;
                    }
                }
                continue;
            }
            // Down each column's run: only the pixels drawn are touched, and the strip's
            // rows stay in the cache from one column to the next.
            for (int i = 0; i < n; ++i) {
                const int y0 = std::max(top[i], own.top());
                const int y1 = std::min(top[i] + len[i], own.bottom() + 1);
                uchar* at = bits + static_cast<qsizetype>(y0) * bytesPerLine +
                            static_cast<qsizetype>(left + i) * 4;
                for (int y = y0; y < y1; ++y, at += bytesPerLine) {
                    auto* pixel = reinterpret_cast<QRgb*>(at);
                    *pixel = opaque ? source : over(source, *pixel);
                }
            }
        }
    }
    for (const auto& fill : fills) {
        for (const QRect& r : fill.spans->apart) {
            const QRect inside = r & clip;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                auto* const line = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
                for (int x = inside.left(); x <= inside.right(); ++x)
                    line[x] = qAlpha(fill.source) == 255 ? fill.source : over(fill.source, line[x]);
            }
        }
    }
}

// The same, compiled twice: with the wider vectors of AVX2, eight pixels a step instead of
// four, where the processor has them.
[[gnu::target("avx2")]] void fillSpansWide(uchar* bits, qsizetype bytesPerLine,
                                           std::span<const SpanFill> fills, QRect device,
                                           QRect clip)
{
    fillSpansWith(bits, bytesPerLine, fills, device, clip);
}

void fillSpansNarrow(uchar* bits, qsizetype bytesPerLine, std::span<const SpanFill> fills,
                     QRect device, QRect clip)
{
    fillSpansWith(bits, bytesPerLine, fills, device, clip);
}

void fillSpans(uchar* bits, qsizetype bytesPerLine, std::span<const SpanFill> fills, QRect device,
               QRect clip)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    (wide ? fillSpansWide : fillSpansNarrow)(bits, bytesPerLine, fills, device, clip);
}

// Threads kept for the strokes, so that a frame hands them work without starting any.
QThreadPool& strokeThreads()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

// Units of work done side by side by the painting thread and the stroke threads: each takes
// the next unit nobody has taken, so a busy machine that is slow to start a helper costs
// the frame nothing, the painting thread does the unit itself. Helpers start one another,
// which keeps the painting thread's own thread wake-ups to one.
class SideBySide : public std::enable_shared_from_this<SideBySide>
{
public:
    SideBySide(std::size_t units, int helpers, std::function<void(std::size_t)> work)
        : m_units(units), m_helpers(helpers), m_work(std::move(work))
    {}

    // Returns once every unit is done; the first failure of a unit is thrown again.
    void run()
    {
        startHelper();
        help();
        // The units still in other hands.
        for (std::size_t done = m_done.load(); done != m_units; done = m_done.load())
            m_done.wait(done);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void startHelper()
    {
        if (m_helpers.fetch_sub(1) <= 0 || m_next.load() >= m_units)
            return;
        // The task keeps the job: it may start after the frame has ended, when it finds
        // nothing left to take and touches nothing else.
        strokeThreads().start([job = shared_from_this()] {
            job->startHelper();
            job->startHelper();
            job->help();
        });
    }

    void help()
    {
        for (std::size_t unit = m_next.fetch_add(1); unit < m_units; unit = m_next.fetch_add(1)) {
            try {
                m_work(unit);
            } catch (...) {
                const std::lock_guard lock(m_errorMutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            if (m_done.fetch_add(1) + 1 == m_units)
                m_done.notify_all();
        }
    }

    const std::size_t m_units;
    std::atomic<int> m_helpers;
    const std::function<void(std::size_t)> m_work;
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_done{0};
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

void sideBySide(std::size_t units, int helpers, std::function<void(std::size_t)> work)
{
    helpers = std::min({helpers, strokeThreads().maxThreadCount(), static_cast<int>(units) - 1});
    std::make_shared<SideBySide>(units, helpers, std::move(work))->run();
}

// What one series puts on the canvas in a frame: its strokes and its dense columns as runs
// of device pixels. Kept for its list from frame to frame: a list painted again as before
// keeps them, and otherwise their buffers are reused.
struct SeriesWork
{
    StrokePlan plan;
    SeriesStrokes strokes;
    ColumnSpans spans;
    // What they were made for: the list is the one the work is kept for.
    struct Made
    {
        AxisRange xRange;
        AxisRange yRange;
        QSizeF size;
        PlotMapping mapping{};
        double penWidth = 0;
        QRect device;
        QPoint offset;
        qreal ratio = 0;
    };
    std::optional<Made> made;

    void forget() { made.reset(); }
};

// Paints the dense series into `bits` (device pixels `target.device`), each series' columns
// and then its segments. Series whose columns follow one another with nothing drawn between
// them share one pass over the rows.
template <typename DrawSegments>
void paintDense(uchar* bits, qsizetype bytesPerLine, const SpanTarget& target,
                const std::vector<QRect>& clips, const LinePlotScene& scene,
                std::span<SeriesWork* const> work, DrawSegments drawSegmentsOf)
{
    std::vector<SpanFill> batch;
    batch.reserve(scene.series.size());
    const auto flush = [&] {
        if (batch.empty())
            return;
        // Bands of whole strips touch pixels of their own: side by side when the runs
        // are many.
        qint64 area = 0;
        for (const SpanFill& fill : batch)
            area += fill.spans->area;
        const int width = target.device.width();
        const int bands =
            area < kPixelsPerBand ? 1 : std::clamp(width / (4 * kStripWidth), 1, kMostBands);
        const int bandWidth = (width + bands - 1) / bands + kStripWidth - 1;
        const int step = bandWidth - bandWidth % kStripWidth;
        sideBySide(static_cast<std::size_t>(bands), bands, [&](std::size_t band) {
            const QRect own(target.device.left() + static_cast<int>(band) * step,
                            target.device.top(), step, target.device.height());
            for (const QRect& clip : clips)
                fillSpans(bits, bytesPerLine, batch, target.device, clip & target.device & own);
        });
        batch.clear();
    };
    for (std::size_t k = 0; k < scene.series.size(); ++k) {
        if (!work[k]->strokes.columns.empty()) {
            batch.push_back(
                {&work[k]->spans, qPremultiply(seriesPen(scene.series[k].pen).color().rgba())});
            if (!work[k]->spans.apart.empty())
                flush();
        }
        if (!work[k]->strokes.segments.empty()) {
            flush();
            drawSegmentsOf(k);
        }
    }
    flush();
}

// Where dense columns can be written straight into the painter's pixels: a raster image
// of 32-bit pixels, moved by whole pixels only and clipped by nothing but the system clip.
struct DirectTarget
{
    QImage* image = nullptr;
    QPoint offset;
    QRegion clip;
};

std::optional<DirectTarget> directTarget(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping())
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    const auto format = image->format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) ||
        t.dy() != std::round(t.dy()))
        return std::nullopt;
    DirectTarget target{image, QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy())), {}};
    const QRegion system = engine->systemClip();
    target.clip = system.isEmpty() ? QRegion(image->rect()) : system & image->rect();
    return target;
}

// Pairs per piece of a dense series, and pieces per series at most: pieces small enough
// to share a few big series among the threads, big enough that taking one costs nothing.
constexpr std::size_t kPairsPerPiece = 100'000;
constexpr std::size_t kMostPieces = 16;

// Values kept on the painting thread from frame to frame for the lists or buffers painted
// lately, each for the owner it was made for while that owner lives. The values of owners
// gone serve new owners once forgotten, so that their buffers are reused.
template <typename Value>
class KeptFor
{
public:
    // Lets go of what belongs to owners that are gone and, beyond `most`, of what was used
    // least lately; keeps up to `spare` of those for new owners. Called before a frame asks
    // for anything: what a frame gets stays put.
    void startFrame(std::uint64_t frame, std::size_t most, std::size_t spare)
    {
        m_frame = frame;
        const auto gone = std::stable_partition(m_kept.begin(), m_kept.end(),
                                                [](const auto& k) { return !k->owner.expired(); });
        std::move(gone, m_kept.end(), std::back_inserter(m_free));
        m_kept.erase(gone, m_kept.end());
        if (m_kept.size() > most) {
            std::sort(m_kept.begin(), m_kept.end(),
                      [](const auto& a, const auto& b) { return a->frame > b->frame; });
            std::move(m_kept.begin() + static_cast<std::ptrdiff_t>(most), m_kept.end(),
                      std::back_inserter(m_free));
            m_kept.resize(most);
        }
        if (m_free.size() > spare)
            m_free.resize(spare);
    }

    // The value kept for `owner`, once in a frame: a second ask in the same frame (another
    // series of the same owner) gets null.
    Value* of(const std::shared_ptr<const void>& owner)
    {
        const auto same = [&](const auto& k) {
            return !k->owner.owner_before(owner) && !owner.owner_before(k->owner);
        };
        auto found = std::find_if(m_kept.begin(), m_kept.end(), same);
        if (found == m_kept.end()) {
            if (m_free.empty()) {
                m_kept.push_back(std::make_unique<Kept>());
            } else {
                m_kept.push_back(std::move(m_free.back()));
                m_free.pop_back();
                m_kept.back()->value.forget();
            }
            m_kept.back()->owner = owner;
            found = m_kept.end() - 1;
        } else if ((*found)->frame == m_frame) {
            return nullptr;
        }
        (*found)->frame = m_frame;
        return &(*found)->value;
    }

private:
    struct Kept
    {
        std::weak_ptr<const void> owner;
        Value value;
        std::uint64_t frame = 0;
    };
    std::vector<std::unique_ptr<Kept>> m_kept;
    std::vector<std::unique_ptr<Kept>> m_free;
    std::uint64_t m_frame = 0;
};

// What the painting thread keeps: each list's work and each buffer's pair blocks.
struct PaintingThreadKept
{
    static constexpr std::size_t kLists = 32;
    static constexpr std::size_t kBuffers = 32;
    // A running recorder's lists of the last frame are gone by the next: their buffers
    // serve the new ones.
    static constexpr std::size_t kSpare = 16;

    std::uint64_t frame = 0;
    KeptFor<SeriesWork> work;
    KeptFor<PairBlocks> blocks;
    // Work for series that have no list of their own in the frame.
    std::vector<std::unique_ptr<SeriesWork>> spare;
};

PaintingThreadKept& paintingThreadKept()
{
    thread_local PaintingThreadKept kept;
    ++kept.frame;
    kept.work.startFrame(kept.frame, PaintingThreadKept::kLists, PaintingThreadKept::kSpare);
    kept.blocks.startFrame(kept.frame, PaintingThreadKept::kBuffers, PaintingThreadKept::kSpare);
    return kept;
}

// Each series' work for this frame.
std::vector<SeriesWork*> frameWork(const LinePlotScene& scene, PaintingThreadKept& kept)
{
    std::vector<SeriesWork*> work;
    std::size_t spares = 0;
    for (const PlotSeries& series : scene.series) {
        SeriesWork* w = series.data ? kept.work.of(series.data) : nullptr;
        if (!w) {
            if (spares == kept.spare.size())
                kept.spare.push_back(std::make_unique<SeriesWork>());
            w = kept.spare[spares++].get();
            w->forget();
        }
        work.push_back(w);
    }
    return work;
}

// The strokes and runs of every series, in `work` (one per series). Series over
// kParallelValues values are shared with the stroke threads, a big one in pieces.
void lineStrokes(const LinePlotScene& scene, QSizeF size, const SpanTarget& target,
                 std::span<SeriesWork* const> work, KeptFor<PairBlocks>& blocks)
{
    const std::size_t count = scene.series.size();
    const auto drawn = [&](std::size_t k) {
        return scene.series[k].data && scene.series[k].data->size() >= 4;
    };
    const auto big = [&](std::size_t k) {
        return drawn(k) && scene.series[k].data->size() > kParallelValues;
    };
    // A list painted again with the same ranges and size keeps its mapping; if also with
    // the same pen and target, its strokes and runs.
    const auto sameRanges = [&](std::size_t k) {
        const auto& made = work[k]->made;
        return made && made->xRange == scene.xRange && made->yRange == scene.series[k].yRange &&
               made->size == size;
    };
    const auto kept = [&](std::size_t k) {
        const auto& made = work[k]->made;
        return sameRanges(k) && made->penWidth == seriesPen(scene.series[k].pen).widthF() &&
               made->device == target.device && made->offset == target.offset &&
               made->ratio == target.ratio;
    };
    // A mapping with an open end scans its series; those scans of big series side by side.
    std::vector<PlotMapping> mappings(count);
    std::vector<std::size_t> scans;
    for (std::size_t k = 0; k < count; ++k) {
        const PlotSeries& series = scene.series[k];
        const bool open =
            !scene.xRange.min || !scene.xRange.max || !series.yRange.min || !series.yRange.max;
        if (!drawn(k) || kept(k))
            continue;
        if (sameRanges(k))
            mappings[k] = work[k]->made->mapping;
        else if (open && big(k))
            scans.push_back(k);
        else
            mappings[k] = linePlotMapping(series, scene.xRange, size);
    }
    if (!scans.empty())
        sideBySide(scans.size(), static_cast<int>(scans.size()), [&](std::size_t unit) {
            const std::size_t k = scans[unit];
            mappings[k] = linePlotMapping(scene.series[k], scene.xRange, size);
        });

    // Each series is one unit or, when dense, one per piece; whoever measures a series'
    // last piece joins its strokes and turns its columns into runs.
    std::vector<std::size_t> seriesOf;
    std::vector<std::size_t> pieceOf;
    std::vector<std::optional<SeriesWork::Made>> madeFor(count);
    int shared = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (drawn(k) && kept(k))
            continue;
        SeriesWork& w = *work[k];
        w.strokes.segments.clear();
        w.strokes.columns.clear();
        w.made.reset();
        if (!drawn(k))
            continue;
        const SeriesValues& values = *scene.series[k].data;
        const double penWidth = seriesPen(scene.series[k].pen).widthF();
        const bool manyPerColumn = static_cast<double>(values.size() / 2) >=
                                   PairBlocks::kPairsPerColumn * std::ceil(size.width());
        PairBlocks* pairBlocks =
            manyPerColumn && values.buffer() ? blocks.of(values.buffer()) : nullptr;
        w.plan.reset(values, mappings[k], penWidth, kPairsPerPiece, big(k) ? kMostPieces : 1,
                     pairBlocks);
        madeFor[k] =
            SeriesWork::Made{scene.xRange, scene.series[k].yRange, size,          mappings[k],
                             penWidth,     target.device,          target.offset, target.ratio};
        const std::size_t units = std::max<std::size_t>(w.plan.pieces(), 1);
        for (std::size_t p = 0; p < units; ++p) {
            seriesOf.push_back(k);
            pieceOf.push_back(p);
        }
        shared += big(k) ? static_cast<int>(units) : 0;
    }
    const auto left = std::make_unique<std::atomic<std::size_t>[]>(count);
    for (std::size_t u = 0; u < seriesOf.size(); ++u)
        left[seriesOf[u]].fetch_add(1, std::memory_order_relaxed);
    sideBySide(seriesOf.size(), shared, [&](std::size_t unit) {
        const std::size_t k = seriesOf[unit];
        SeriesWork& w = *work[k];
        if (pieceOf[unit] < w.plan.pieces())
            w.plan.measure(pieceOf[unit]);
        if (left[k].fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        w.plan.join(w.strokes);
        if (!w.strokes.columns.empty())
            collectSpans(w.strokes.columns, target, w.spans);
        w.made = madeFor[k];
    });
}

} // namespace

std::vector<double> lineGridPositions(double width, int gridLines)
{
    std::vector<double> xs;
    if (gridLines < 0)
        return xs;
    for (int k = 1; k <= gridLines + 1; ++k)
        xs.push_back(k * width / (gridLines + 1));
    return xs;
}

PlotMapping linePlotMapping(const PlotSeries& series, const AxisRange& xRange, QSizeF size)
{
    PlotMapping m{
        xRange.min.value_or(0),        xRange.max.value_or(0), series.yRange.min.value_or(0),
        series.yRange.max.value_or(0), size.width(),           size.height()};
    if (!xRange.min || !xRange.max || !series.yRange.min || !series.yRange.max) {
        const auto b = findDataBoundaries(*series.data);
        m.xMin = xRange.min.value_or(b.minX);
        m.xMax = xRange.max.value_or(b.maxX);
        m.yMin = series.yRange.min.value_or(b.minY);
        m.yMax = series.yRange.max.value_or(b.maxY);
    }
    return m;
}

void paintLinePlot(QPainter& painter, QSizeF size, const LinePlotScene& scene)
{
    for (double x : lineGridPositions(size.width(), scene.gridLines))
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height()), scene.gridPaint);

    // Dense columns are written straight into pixels: the raster engine would fill them
    // row by row, one call per pixel. Into the painter's own image where it allows, else
    // into a layer of the plot's pixels laid over it.
    const auto direct = directTarget(painter);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const SpanTarget target =
        direct ? SpanTarget{QRect(direct->offset, size.toSize()) & direct->image->rect(),
                            direct->offset, 1.0}
               : SpanTarget{QRect(QPoint(), (size * ratio).toSize()), QPoint(), ratio};
    PaintingThreadKept& kept = paintingThreadKept();
    const std::vector<SeriesWork*> work = frameWork(scene, kept);
    lineStrokes(scene, size, target, work, kept.blocks);
    const bool dense = std::any_of(work.begin(), work.end(),
                                   [](const SeriesWork* w) { return !w->strokes.columns.empty(); });
    if (!dense) {
        for (std::size_t k = 0; k < scene.series.size(); ++k)
            drawSegments(painter, seriesPen(scene.series[k].pen), work[k]->strokes.segments);
    } else if (direct) {
        const std::vector<QRect> clips(direct->clip.begin(), direct->clip.end());
        // The segments keep to the plot as they do on the layer.
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
        paintDense(direct->image->bits(), direct->image->bytesPerLine(), target, clips, scene, work,
                   [&](std::size_t k) {
                       drawSegments(painter, seriesPen(scene.series[k].pen),
                                    work[k]->strokes.segments);
                   });
        painter.restore();
    } else {
        QImage layer(target.device.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        uchar* const bits = layer.bits();
        layer.setDevicePixelRatio(ratio);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        paintDense(bits, layer.bytesPerLine(), target, {target.device}, scene, work,
                   [&](std::size_t k) {
                       drawSegments(layerPainter, seriesPen(scene.series[k].pen),
                                    work[k]->strokes.segments);
                   });
        layerPainter.end();
        painter.drawImage(QPointF(0, 0), layer);
    }
    drawCursor(painter, size, scene.cursorX, scene.cursorPaint);
}

std::vector<double> histogramGridPositions(double width, std::size_t binCount)
{
    std::vector<double> xs;
    if (!(width > 0) || binCount == 0)
        return xs;
    const double binPixels = width / static_cast<double>(binCount);
    const double binsPerLine = std::ceil(kPixelsPerBinLabel / binPixels);
    const double lines = std::ceil(static_cast<double>(binCount) / binsPerLine);
    for (double i = 0; i < lines; ++i)
        xs.push_back(std::min(binsPerLine * binPixels * i + binPixels / 2, width));
    return xs;
}

namespace {

// Left and right edge in pixels of bar k: its share of the width in pair order, or, placed
// on an axis range, from halfway to the previous x to halfway to the next one.
struct BarEdges
{
    const SeriesValues& values;
    std::size_t pairs;
    double width;
    std::optional<std::pair<double, double>> placed;

    std::pair<double, double> operator()(std::size_t k) const
    {
        if (!placed) {
            const double share = width / static_cast<double>(pairs);
            return {static_cast<double>(k) * share, static_cast<double>(k + 1) * share};
        }
        const auto x = [this](std::size_t i) {
            return values[2 * i];
        };
        const double self = x(k);
        const double before = k > 0 ? (x(k - 1) + self) / 2 : std::nan("");
        const double after = k + 1 < pairs ? (self + x(k + 1)) / 2 : std::nan("");
        // An end bar reaches as far out as it reaches in; a lone bar is one pixel wide.
        const double low = std::isfinite(before)  ? before
                           : std::isfinite(after) ? 2 * self - after
                                                  : std::nan("");
        const double high = std::isfinite(after)    ? after
                            : std::isfinite(before) ? 2 * self - before
                                                    : std::nan("");
        const auto [min, max] = *placed;
        const double scale = width / (max - min);
        if (!std::isfinite(low) || !std::isfinite(high))
            return {(self - min) * scale - 0.5, (self - min) * scale + 0.5};
        return {(low - min) * scale, (high - min) * scale};
    }
};

} // namespace

std::vector<HistogramBar> histogramBars(const PlotSeries& series, QSizeF size, double baseline,
                                        std::optional<double> highlightedX,
                                        std::optional<std::pair<double, double>> placedXRange)
{
    std::vector<HistogramBar> bars;
    const double w = size.width();
    const double h = size.height();
    if (!series.data || series.data->size() < 2 || !series.yRange.min || !series.yRange.max ||
        !(w > 0) || !(h > 0))
        return bars;
    const double yMin = *series.yRange.min;
    const double yMax = *series.yRange.max;
    const double span = yMax - yMin;
    if (!(span > 0) || !std::isfinite(span))
        return bars;

    if (placedXRange && !(placedXRange->second > placedXRange->first &&
                          std::isfinite(placedXRange->second - placedXRange->first)))
        return bars;

    const auto& values = *series.data;
    const std::size_t pairs = values.size() / 2;
    const BarEdges edges{values, pairs, w, placedXRange};
    // A floor outside the axis would hang the bars from the top edge (or push
    // them all off the plot): they rise from the bottom edge instead.
    const bool fromBaseline = yMin < baseline && baseline < yMax;
    const double reference = fromBaseline ? baseline : yMin;
    const double ground = fromBaseline ? h / span * (baseline - yMin) : 0;

    bars.reserve(pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        const double x = values[2 * k];
        double y = values[2 * k + 1];
        if (!std::isfinite(y) || (placedXRange && !std::isfinite(x)))
            continue;
        auto [left, right] = edges(k);
        const double gap = std::min(0.05 * (right - left), 0.5);
        right -= gap;
        // Placed bars are cut at the plot's edges; those wholly outside are left out.
        left = std::max(left, 0.0);
        right = std::min(right, w);
        if (!(right > left))
            continue;
        y = std::clamp(y, yMin, yMax);
        const double m = h / span * (y - reference);
        const double low = m >= 0 ? ground : ground + m;
        const double high = m >= 0 ? ground + m : ground;
        // Bars grow upwards from the bottom edge: flip into the widget's y-down pixels.
        bars.push_back({QRectF(QPointF(left, h - high), QPointF(right, h - low)),
                        highlightedX && *highlightedX == x});
    }
    return bars;
}

void paintHistogram(QPainter& painter, QSizeF size, const HistogramScene& scene)
{
    const auto grid = scene.placedXRange ? lineGridPositions(size.width(), scene.gridLines)
                                         : histogramGridPositions(size.width(), scene.binCount);
    for (double x : grid)
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height()), scene.gridPaint);

    painter.setPen(Qt::NoPen);
    for (const auto& series : scene.series) {
        const QBrush normal(series.pen.color());
        const QBrush highlight(getInverseColor(series.pen.color()));
        for (const auto& bar :
             histogramBars(series, size, scene.baseline, scene.highlightedX, scene.placedXRange))
            painter.fillRect(bar.rect, bar.highlighted ? highlight : normal);
    }
    drawCursor(painter, size, scene.cursorX, scene.cursorPaint);
}

double markerPosition(const ChartLine& line, const MarkerScene& scene, double width)
{
    return (line.value - scene.xMin) / (scene.xMax - scene.xMin) * width;
}

void paintMarkerLines(QPainter& painter, QSizeF size, const MarkerScene& scene)
{
    const QPen red(Qt::red);
    for (const auto& line : scene.lines) {
        const double x = markerPosition(line, scene, size.width());
        if (!std::isfinite(x))
            continue;
        drawDashedLine(painter, QPointF(x, 0), QPointF(x, size.height() + kMarkerOverhang), red,
                       kMarkerDash);
    }
}

} // namespace chart
