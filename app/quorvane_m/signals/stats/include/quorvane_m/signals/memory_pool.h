#pragma once

// The recent history of one signal for recorders: a ring of (time, value)
// pairs in microseconds, filled from every fetched block while a recorder
// watches live, frozen into a snapshot when a recorder pauses, and read back
// decimated (the minimum and maximum of each time bucket) for any range.

#include "quorvanem/common/signal_batch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace signals_feature {

class MemoryPool
{
public:
    // `capacity` in doubles, twice the number of samples (made even).
    explicit MemoryPool(std::size_t capacity);

    // Stores the samples later than the newest one; a block that ends more than
    // a second before it means the source restarted its time axis and resets the
    // pool first. Times shorter than the values are ignored (a uniform block).
    void addSamples(std::span<const double> values, std::optional<std::span<const double>> times,
                    double delta, double start);
    void addBatch(const common::SignalBatch& batch);
    void reset();
    // An independent pool of the same samples in time order from index 0.
    MemoryPool snapshot() const;

    // Interleaved (time, value) pairs of the range, at most two per bucket of
    // time; the bucket is the largest 10 ms / k not wider than half a pixel of
    // `window` over `width` pixels.
    std::vector<double> getPausedData(std::pair<double, double> range, std::int64_t window,
                                      double width);

    std::size_t capacity() const { return m_buffer.size(); }
    std::size_t writeIndex() const { return m_writeIndex; }
    bool wrapped() const { return m_wrapped; }
    double lastTime() const { return m_lastTime; }
    std::span<const double> buffer() const { return m_buffer; }

    // The bucket width for a window and a chart width; -1 when there is none.
    static double bucketInterval(std::int64_t window, double width);

private:
    struct Segment
    {
        std::size_t lo;
        std::size_t hi;
    };

    double timeAt(std::size_t index) const { return m_buffer[index]; }
    std::size_t index(double t, std::size_t lo, std::size_t hi) const;
    std::vector<double> decimate(std::span<const Segment> segments, std::int64_t window,
                                 double width);
    void decimateSegment(std::size_t lo, std::size_t hi, double interval);

    std::vector<double> m_buffer;
    double m_lastTime = -1.0;
    std::size_t m_writeIndex = 0;
    bool m_wrapped = false;
    // Grows with the largest answer and is reused.
    std::vector<double> m_scratch;
    double m_cachedHalfPixelMicros = -1.0;
    double m_cachedWidth = -1.0;
    std::int64_t m_cachedWindow = -1;
    double m_cachedInterval = 0.0;
};

} // namespace signals_feature
