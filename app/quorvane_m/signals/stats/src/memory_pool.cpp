/*
 * Keeps the newest samples of a signal in a fixed ring of doubles, time and value side by side,
 * and thins them out for display. addBatch() feeds addSamples(), which stores pairs in rising time
 * order and overwrites the oldest once the ring is full. getPausedData() finds a range by binary
 * search, as one or two stretches of the ring, and decimate() reduces these to the lowest and
 * highest sample per time bucket. The searches rely on times rising strictly within a stretch.
 */
#include "quorvane_m/signals/memory_pool.h"

#include <algorithm>
#include <cmath>

namespace signals_feature {

namespace {

// More than this far back means the source restarted its time axis.
constexpr double kRestartMicros = 1'000'000.0;
// Buckets never exceed 10 ms and divide it evenly.
constexpr double kLargestBucketMicros = 10'000.0;

} // namespace

// An odd capacity loses its last double, so that a pair is not split at the end: 7 gives room for
// 3 pairs.
MemoryPool::MemoryPool(std::size_t capacity) : m_buffer(capacity - capacity % 2, 0.0) {}

void MemoryPool::addSamples(std::span<const double> values,
                            std::optional<std::span<const double>> times, double delta,
                            double start)
{
    const std::size_t n = values.size();
    if (n == 0 || m_buffer.empty())
        return;
    if (times && times->size() < n)
        times.reset();
    const auto timeOf = [&](std::size_t i) {
        return times ? (*times)[i] : start + static_cast<double>(i) * delta;
    };
    // A last time more than kRestartMicros behind the newest stored one empties the ring; after a
    // smaller step back the ring stays and the late samples are skipped below.
    if (m_lastTime > 0 && timeOf(n - 1) < m_lastTime - kRestartMicros)
        reset();
    const std::size_t samples = m_buffer.size() / 2;
    // Pairs that this same call would overwrite are left out: 5 values into a ring of 3 pairs
    // start at i = 2.
    for (std::size_t i = n > samples ? n - samples : 0; i < n; ++i) {
        const double t = timeOf(i);
        // Written this way round, the test also rejects a NaN time, along with repeated and older
        // ones.
        if (!(t > m_lastTime))
            continue;
        m_buffer[m_writeIndex] = t;
        m_buffer[m_writeIndex + 1] = values[i];
        m_writeIndex += 2;
        m_lastTime = t;
        if (m_writeIndex == m_buffer.size()) {
            m_writeIndex = 0;
            m_wrapped = true;
        }
    }
}

void MemoryPool::addBatch(const common::SignalBatch& batch)
{
    if (batch.interleaved()) {
        // Pairs arrive as history only; store them one by one.
        for (std::size_t i = 0; i < batch.sampleCount(); ++i) {
            const double value = batch.valueAt(i);
            const double time = batch.timeAt(i);
            addSamples(std::span<const double>(&value, 1), std::span<const double>(&time, 1), 1.0,
                       0.0);
        }
        return;
    }
    addSamples(batch.values(), batch.times(), batch.delta(), batch.start());
}

void MemoryPool::reset()
{
    m_writeIndex = 0;
    m_lastTime = -1.0;
    m_wrapped = false;
    m_scratch.clear();
}

MemoryPool MemoryPool::snapshot() const
{
    const std::size_t count = m_wrapped ? m_buffer.size() : m_writeIndex;
    // The copy is just as large as the stored data and holds it oldest first. With 8 doubles, a
    // wrapped ring and m_writeIndex 4, doubles 4 to 7 go first, then 0 to 3.
    MemoryPool copy(count);
    if (m_wrapped && m_writeIndex != 0) {
        const auto split = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_writeIndex);
        std::copy(m_buffer.begin(), split, std::copy(split, m_buffer.end(), copy.m_buffer.begin()));
    } else {
        std::copy_n(m_buffer.begin(), count, copy.m_buffer.begin());
    }
    copy.m_wrapped = count > 0;
    copy.m_lastTime = m_lastTime;
    return copy;
}

// Gives the first pair in [lo, hi) whose time is not below t, or hi if there is none; positions
// count doubles and are even. With times 10, 20, 30 in 0 to 6, t = 25 gives 4 and t = 40 gives 6.
std::size_t MemoryPool::index(double t, std::size_t lo, std::size_t hi) const
{
    std::size_t first = lo / 2;
    std::size_t last = hi / 2; // one past the last pair
    while (first < last) {
        const std::size_t mid = first + (last - first) / 2;
        const double time = timeAt(2 * mid);
        if (time == t)
            return 2 * mid;
        if (time < t)
            first = mid + 1;
        else
            last = mid;
    }
    return 2 * first;
}

// Shortens half a pixel's time to a divisor of the largest bucket. A window of 3,000,000 on a
// width of 500 gives h = 3000; 10,000 / 3000 rounds up to 4, so the bucket is 2500.
double MemoryPool::bucketInterval(std::int64_t window, double width)
{
    const double h = static_cast<double>(window) / (2.0 * width);
    if (!(h > 0))
        return -1.0;
    return kLargestBucketMicros / std::ceil(kLargestBucketMicros / h);
}

std::vector<double> MemoryPool::getPausedData(std::pair<double, double> range, std::int64_t window,
                                              double width)
{
    if (m_buffer.empty() || (!m_wrapped && m_writeIndex == 0))
        return {};
    const double f = std::ceil(range.first);
    const double g = std::floor(range.second);
    const std::size_t capacity = m_buffer.size();
    std::vector<Segment> segments;
    const auto single = [&](std::size_t begin, std::size_t end) {
        const std::size_t lo = index(f, begin, end);
        // Here hi names the last pair included, so it is held to end - 2. It may lie just past g,
        // and a stretch of a single pair is dropped.
        const std::size_t hi = std::min(index(g, begin, end), end - 2);
        if (lo < hi)
            segments.push_back({lo, hi});
    };
    const std::size_t w = m_writeIndex;
    if (!m_wrapped || w == 0) {
        single(0, m_wrapped ? capacity : w);
    } else {
        // The older part runs from w to the end, the newer from 0 to w. With times 50, 60, 30, 40
        // and w = 4, a range of 35 to 55 takes 40 from the older part, then 50 and 60.
        const double newestOfOlder = timeAt(capacity - 2);
        const bool fOlder = f <= newestOfOlder;
        const bool gOlder = g <= newestOfOlder;
        if (fOlder && gOlder) {
            single(w, capacity);
        } else if (fOlder != gOlder) {
            segments.push_back({index(f, w, capacity), capacity - 2});
            segments.push_back({0, std::min(w - 2, index(g, 0, w))});
        } else {
            single(0, w);
        }
    }
    if (segments.empty())
        return {};
    return decimate(segments, window, width);
}

std::vector<double> MemoryPool::decimate(std::span<const Segment> segments, std::int64_t window,
                                         double width)
{
    const double h = static_cast<double>(window) / (2.0 * width);
    double interval = -1.0;
    if (h > 0) {
        if (h == m_cachedHalfPixelMicros && width == m_cachedWidth && window == m_cachedWindow) {
            interval = m_cachedInterval;
        } else {
            interval = bucketInterval(window, width);
            m_cachedHalfPixelMicros = h;
            m_cachedWidth = width;
            m_cachedWindow = window;
            m_cachedInterval = interval;
        }
    }
    if (!(interval > 0))
        return {};
    // The answer grows with the range rather than being cut at a size fixed by the width.
    m_scratch.clear();
    for (const Segment& segment : segments) {
        if (segment.lo <= segment.hi)
            decimateSegment(segment.lo, segment.hi, interval);
    }
    return m_scratch;
}

void MemoryPool::decimateSegment(std::size_t lo, std::size_t hi, double interval)
{
    const std::size_t end = std::min(hi + 2, m_buffer.size());
    double start = timeAt(lo) - interval;
    const double stop = timeAt(hi) + interval;
    while (start < stop) {
        const double bucketEnd = start + interval;
        std::optional<std::size_t> minAt;
        std::optional<std::size_t> maxAt;
        for (std::size_t k = lo; k < end; k += 2) {
            const double t = timeAt(k);
            if (t >= start && t < bucketEnd) {
                const double v = m_buffer[k + 1];
                if (!minAt || v < m_buffer[*minAt + 1])
                    minAt = k;
                if (!maxAt || v > m_buffer[*maxAt + 1])
                    maxAt = k;
            } else if (t > bucketEnd) {
                break;
            }
        }
        // A bucket gives its lowest and highest pair in time order, four doubles in all; a lone
        // pair appears twice.
        if (minAt && maxAt && timeAt(*minAt) >= 0 && timeAt(*maxAt) >= 0) {
            const std::size_t first = timeAt(*minAt) <= timeAt(*maxAt) ? *minAt : *maxAt;
            const std::size_t second = first == *minAt ? *maxAt : *minAt;
            m_scratch.insert(m_scratch.end(), {timeAt(first), m_buffer[first + 1], timeAt(second),
                                               m_buffer[second + 1]});
        }
        while (lo < end && timeAt(lo) < bucketEnd)
            lo += 2;
        // Buckets adjoin, and the jump below keeps to their grid: with start 2000, interval 1000
        // and the next pair at 5400, start moves three intervals to 5000.
        start = bucketEnd;
        // Over a gap, go straight to the bucket of the next pair: the buckets between are empty.
        if (lo < end && timeAt(lo) >= start + interval)
            start += std::floor((timeAt(lo) - start) / interval) * interval;
    }
}

} // namespace signals_feature
