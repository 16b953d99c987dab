/*
 * Turns signal batches into the flat time, value lists the chart draws, and keeps axis limits and
 * the visible range in step with them. Live batches of sampled signals are reduced to a lowest and
 * a highest point per time bucket and joined to the stored series, while signals with delta 0 are
 * appended point by point. Paused, only typed history answers are merged, against loaded bounds
 * that planPausedPan has already moved. Each change builds a new map and swaps it into chartData,
 * so a reader holding the previous map is undisturbed. The pause, resume and reset methods clear
 * or restore the state these paths share.
 */
#include "quorvane/recorder/recorder_repository.h"

#include "held_points.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/signal_utilities.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace instruments {

namespace {

namespace su = signal_utilities;

constexpr double kBucketBaseUs = 10000.0;
constexpr double kGridUs = 100000.0;
// Serves twice: as the smallest gap that cuts a line, and as how far an async signal's time may
// fall back before its stored points are discarded.
constexpr double kGapUs = 1000000.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

using Points = std::vector<double>;

chart::SeriesData frozen(Points points)
{
    return chart::makeSeriesData(std::move(points));
}

// A null list reads as empty. The span only borrows, so the list has to outlive it.
std::span<const double> viewOf(const chart::SeriesData& list)
{
    return list ? std::span<const double>(*list) : std::span<const double>();
}

// Times sit at even positions, so the last one is second from the end. Minus infinity for an empty
// list makes any finite time count as newer.
double lastTimeOf(std::span<const double> list)
{
    return list.size() >= 2 ? list[list.size() - 2] : -kInf;
}

// Positions handed to the search are whole microseconds.
std::size_t indexAt(double time, std::span<const double> list)
{
    return su::getIndex(static_cast<double>(saturatingInt64(time)), list);
}

// Such a batch has no time per sample: sample i lies at start + i × delta.
bool isLinear(const common::SignalBatch& batch)
{
    return !batch.interleaved() && !batch.times();
}

YAxisRef defaultSharedAxis()
{
    auto axis = YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    return axis;
}

// Keeps what the limits were when the data hold no finite value.
void applyLimits(YAxisProperties& axis, su::MinMax measured)
{
    if (!std::isfinite(measured.first) || !std::isfinite(measured.second))
        return;
    axis.limits = measured;
}

} // namespace

// chartData starts as an empty map, not null, and is only ever replaced by another map here, which
// is why the methods dereference it without a test.
RecorderRepository::RecorderRepository(std::int64_t window, std::vector<common::SignalInfo> known)
    : chartData(std::make_shared<const chart::ChartDataMap>()), knownSignals(std::move(known)),
      singleYAxisProperties(defaultSharedAxis()), displayWindow(window)
{}

// The result divides the base width a whole number of times and is at most one pixel wide, unless
// the base itself is narrower. A window of 6,000,000 over 800 px gives 7,500 per pixel, so
// ceil(1.33) = 2 and buckets of 5,000. At 60,000,000 the count is 1 and the base is used. A zero
// width or zero window also falls back to the base.
double RecorderRepository::bucketWidthUs(double windowUs, double widthPx)
{
    const double perPixel = windowUs / widthPx;
    const double count = std::ceil(kBucketBaseUs / perPixel);
    if (!std::isfinite(count) || count < 1.0)
        return kBucketBaseUs;
    return kBucketBaseUs / count;
}

// A floor for the capacity in decimate, counted in doubles rather than points: 800 px gives 8 ×
// 4,800 + 16 = 38,416. A negative width counts as zero.
std::size_t RecorderRepository::bufferValues(double widthPx)
{
    const auto perWidth = static_cast<std::size_t>(
        std::max<std::int64_t>(0, saturatingInt64(std::ceil(6.0 * std::max(0.0, widthPx)))));
    return 8 * perWidth + 16;
}

double RecorderRepository::gapThresholdUs(const std::string& signalId) const
{
    // A slow sampled signal would otherwise cut its line between every two samples.
    const auto found = m_linearDeltas.find(signalId);
    // A delta of 2,000,000 gives a threshold of 3,000,000, while 100,000 stays at the 1,000,000
    // minimum. Signals that never sent a linear batch use the minimum as well.
    if (found == m_linearDeltas.end() || !std::isfinite(found->second))
        return kGapUs;
    return std::max(kGapUs, 1.5 * std::abs(found->second));
}

// The pointer refers into knownSignals and is good only until that vector changes.
const common::SignalInfo* RecorderRepository::knownSignal(const std::string& id) const
{
    for (const auto& info : knownSignals)
        if (info.id == id)
            return &info;
    return nullptr;
}

// While paused, a delivery without a type is live data and is dropped. While live, the type is not
// looked at.
void RecorderRepository::addData(const SignalBatches& batches, chart::ChartDataController* sink,
                                 std::optional<common::PausedDataType> type)
{
    if (isPaused) {
        if (!type)
            return;
        mergePaused(batches, *type);
        publish(sink);
        return;
    }
    std::vector<const std::string*> decimatedIds;
    // Copies the map but shares the series, so adding one signal does not copy the points of the
    // others.
    auto map = std::make_shared<chart::ChartDataMap>(*chartData);
    bool asyncAdded = false;
    for (const auto& [id, batch] : batches) {
        if (batch.isEmpty())
            continue;
        const auto* info = knownSignal(id);
        // Only a known signal with delta 0 takes the async path. An id missing from knownSignals
        // is decimated like a sampled one.
        if (!info || info->delta != 0) {
            if (isLinear(batch))
                m_linearDeltas[id] = batch.delta();
            // The list is kept between calls and merely cleared by decimate, so its memory is
            // reused.
            auto& list = m_decimated[id];
            decimate(batch, list);
            if (!list.empty())
                decimatedIds.push_back(&m_decimated.find(id)->first);
        } else if (appendAsync(*map, id, batch)) {
            asyncAdded = true;
        }
    }
    // Has to be in place before mergeLive, which starts from chartData and would otherwise lose
    // the async points just added.
    chartData = std::move(map);
    // The merge visits the ids in ascending text order.
    std::sort(decimatedIds.begin(), decimatedIds.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    mergeLive(decimatedIds);
    // mergeLive updates the properties itself, so this covers deliveries that brought async points
    // alone.
    if (asyncAdded && decimatedIds.empty())
        updateProperties();
    publish(sink);
}

namespace {

// Positions are absolute indices into the values array and mean something only when found is true.
struct BucketExtremes
{
    std::size_t minAt = 0;
    std::size_t maxAt = 0;
    bool found = false;
};

// The first lowest and first highest of values[from, to), NaN left out, as the
// sample-by-sample rule finds them: a value replaces an extreme only when strictly beyond
// it. Blocks of values are reduced in independent chains, which the compiler vectorises;
// only the block that first reached an extreme is searched again for its position.
BucketExtremes bucketExtremes(const double* values, std::size_t from, std::size_t to)
{
    constexpr std::size_t kBlock = 64;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    double low = kInf;
    double high = -kInf;
    std::size_t lowBlock = kNone;
    std::size_t highBlock = kNone;
    for (std::size_t block = from; block < to; block += kBlock) {
        const std::size_t end = std::min(block + kBlock, to);
        // Four separate chains per block. Comparisons with NaN are false, so a NaN leaves the
        // chain's value as it was.
        double l[4] = {kInf, kInf, kInf, kInf};
        double h[4] = {-kInf, -kInf, -kInf, -kInf};
        std::size_t i = block;
        for (; i + 4 <= end; i += 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double v = values[i + k];
                l[k] = v < l[k] ? v : l[k];
                h[k] = v > h[k] ? v : h[k];
            }
        }
        // The up to three leftover values go into chain 0. Which chain holds a value does not
        // matter, since only the block's extremes are taken from them.
        for (; i < end; ++i) {
            const double v = values[i];
            l[0] = v < l[0] ? v : l[0];
            h[0] = v > h[0] ? v : h[0];
        }
        const double blockLow = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
        const double blockHigh = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
        // Strictly lower, so the earliest block wins a tie. For 3, 1, 1, 5, 5 the result is index
        // 1 for the lowest and index 3 for the highest.
        if (blockLow < low) {
            low = blockLow;
            lowBlock = block;
        }
        if (blockHigh > high) {
            high = blockHigh;
            highBlock = block;
        }
    }
    BucketExtremes result;
    if (lowBlock == kNone || highBlock == kNone) {
        // Nothing but NaN and infinities of one sign: sample by sample.
        for (std::size_t i = from; i < to; ++i) {
            const double v = values[i];
            if (std::isnan(v))
                continue;
            if (!result.found) {
                result = {i, i, true};
                continue;
            }
            if (v < values[result.minAt])
                result.minAt = i;
            if (v > values[result.maxAt])
                result.maxAt = i;
        }
        return result;
    }
    std::size_t minAt = lowBlock;
    // Needs no end test: low was read from this very block, so an equal value is certain to be
    // met.
    while (!(values[minAt] == low))
        ++minAt;
    std::size_t maxAt = highBlock;
    while (!(values[maxAt] == high))
        ++maxAt;
    return {minAt, maxAt, true};
}

// First index in [from, count) whose time is not before `time`, for times start + i × delta
// (delta > 0): computed, then settled on the times themselves.
std::size_t linearIndexAt(const common::SignalBatch& batch, std::size_t from, std::size_t count,
                          double time)
{
    const double start = batch.start();
    const double delta = batch.delta();
    const auto timeOf = [&](std::size_t i) {
        return start + static_cast<double>(i) * delta;
    };
    // Rounding can put the guess one off, which the two loops below correct. With start 0, delta
    // 1,000 and time 2,500 it is ceil(2.5) = 3, the sample at 3,000.
    const double guess = std::ceil((time - start) / delta);
    std::size_t i = from;
    // Limited to count before the cast, because converting a double too large for size_t is
    // undefined.
    if (guess > static_cast<double>(from))
        i = guess >= static_cast<double>(count) ? count : static_cast<std::size_t>(guess);
    while (i > from && timeOf(i - 1) >= time)
        --i;
    while (i < count && timeOf(i) < time)
        ++i;
    return i;
}

} // namespace

// The batch must hold at least one sample, as sampleCount() - 1 would wrap around otherwise;
// addData skips empty ones. A non-finite first or last time leaves out empty, and addData then
// omits the signal from the merge.
void RecorderRepository::decimate(const common::SignalBatch& batch, std::vector<double>& out)
{
    out.clear();
    const double window = static_cast<double>(displayWindow);
    const double first = batch.timeAt(0);
    const double last = batch.timeAt(batch.sampleCount() - 1);
    const double width = bucketWidthUs(window, chartWidthPx);
    if (!std::isfinite(first) || !std::isfinite(last) || !(width > 0.0))
        return;

    // Bucket edges hang on a fixed grid rather than on the batch, so they do not shift with every
    // new sample. With last = 12,340,000 and a window of 6,000,000 the grid end is 12,400,000 and
    // start is 6,400,000. A batch beginning at 12,250,000 with 5,000 wide buckets then moves start
    // to 12,250,000.
    double start = kGridUs * std::ceil(last / kGridUs) - window;
    const double lower = std::max(first, last - window);
    // Straight to the grid point near `lower` (a window holds thousands of buckets), then
    // step onto the last one at or before it.
    if (const double steps = std::floor((lower - start) / width) - 1.0; steps > 0.0)
        start += steps * width;
    while (start < lower)
        start += width;
    while (start > lower)
        start -= width;

    // Room for every bucket of this batch, so a batch longer than the plot's
    // share loses none of its newest buckets.
    const double bucketCount = std::floor((last - start) / width) + 1.0;
    const std::size_t capacity = std::max(
        bufferValues(chartWidthPx),
        static_cast<std::size_t>(std::max<std::int64_t>(0, saturatingInt64(bucketCount))) * 4);
    // The clamp bounds only the memory reserved up front, not the number of buckets written. A
    // span of 90,000 with 5,000 wide buckets gives 19 buckets, hence 76 values.
    const auto buckets = static_cast<std::size_t>(std::clamp(bucketCount, 0.0, 1e6));
    out.reserve(std::min(capacity, 4 * buckets));

    const std::size_t count = batch.sampleCount();
    // Writes two points per bucket in sample order, so a highest at index 3 precedes a lowest at
    // index 7. A bucket whose extremes are one sample writes it twice, which keeps four values per
    // bucket. Buckets with a negative time are left out.
    const auto write = [&](std::size_t minAt, std::size_t maxAt) {
        const double minTime = batch.timeAt(minAt);
        const double maxTime = batch.timeAt(maxAt);
        if (minTime < 0.0 || maxTime < 0.0)
            return;
        const bool minFirst = minAt <= maxAt;
        out.push_back(minFirst ? minTime : maxTime);
        out.push_back(batch.valueAt(minFirst ? minAt : maxAt));
        out.push_back(minFirst ? maxTime : minTime);
        out.push_back(batch.valueAt(minFirst ? maxAt : minAt));
    };

    std::size_t index = 0;
    if (isLinear(batch) && batch.delta() > 0.0 && std::isfinite(batch.delta())) {
        // Ascending times: a bucket is one run of samples, found by arithmetic.
        const double* values = batch.values().data();
        // The size test lets a bucket start only if all four of its values fit, so a point pair is
        // never cut in half.
        while (start <= last && out.size() + 4 <= capacity) {
            const double end = start + width;
            // Each search begins where the previous bucket ended, and the range is half open, so a
            // sample on an edge belongs to the later bucket alone.
            const std::size_t from = linearIndexAt(batch, index, count, start);
            const std::size_t to = linearIndexAt(batch, from, count, end);
            if (from < to) {
                const auto extremes = bucketExtremes(values, from, to);
                if (extremes.found)
                    write(extremes.minAt, extremes.maxAt);
            }
            index = to;
            start += width;
        }
        return;
    }

    // Batches with their own times, or with a delta that is not positive, are walked once sample
    // by sample. A sample at or past the end stays for a later bucket, and one earlier than the
    // bucket's start is passed over for good.
    while (start <= last && out.size() + 4 <= capacity) {
        const double end = start + width;
        std::optional<std::size_t> minAt;
        std::optional<std::size_t> maxAt;
        double minValue = 0.0;
        double maxValue = 0.0;
        while (index < count) {
            const double time = batch.timeAt(index);
            if (time >= end)
                break;
            if (time >= start) {
                const double value = batch.valueAt(index);
                if (!std::isnan(value)) {
                    // The first value that is not NaN sets both extremes; after that only a
                    // strictly lower or higher one replaces them, matching bucketExtremes.
                    if (!minAt || value < minValue) {
                        minAt = index;
                        minValue = value;
                    }
                    if (!maxAt || value > maxValue) {
                        maxAt = index;
                        maxValue = value;
                    }
                }
            }
            ++index;
        }
        if (minAt && maxAt)
            write(*minAt, *maxAt);
        start += width;
    }
}

// Creates the entry on first use. The reference lasts until pause or reset clears m_held.
detail::HeldPoints& RecorderRepository::held(const QString& key)
{
    auto& store = m_held[key];
    if (!store)
        store = std::make_shared<detail::HeldPoints>();
    return *store;
}

su::MinMax RecorderRepository::extremesOf(const QString& key, const PointList& list) const
{
    const auto found = m_held.find(key);
    // The extremes kept with the held points stand in for a scan only while those points belong to
    // this very list; otherwise the whole list is searched.
    if (found != m_held.end() && found->second->holds(list))
        return su::minMaxFromExtremes(found->second->low(), found->second->high());
    return su::findMinMaxFromSet(viewOf(list));
}

// Returns whether points were added, which tells addData if the properties need updating.
bool RecorderRepository::appendAsync(chart::ChartDataMap& map, const std::string& id,
                                     const common::SignalBatch& batch)
{
    const QString key = QString::fromStdString(id);
    auto stored = map.find(key);
    double lastStored = stored == map.end() ? -kInf : lastTimeOf(viewOf(stored->second));
    // A batch ending well before the stored points means that time has started over, so the old
    // series goes. With stored points up to 50,000,000, a batch ending at 48,900,000 clears them,
    // while one ending at 49,200,000 does not.
    if (batch.lastTime() < lastStored - kGapUs) {
        map.erase(key);
        stored = map.end();
        lastStored = -kInf;
    }
    m_asyncPoints.clear();
    for (std::size_t i = 0; i < batch.sampleCount(); ++i) {
        const double time = batch.timeAt(i);
        // Samples not newer than the stored end are skipped, so a batch that overlaps the series
        // adds no duplicates.
        if (std::isfinite(time) && time > lastStored) {
            m_asyncPoints.push_back(time);
            m_asyncPoints.push_back(batch.valueAt(i));
        }
    }
    if (m_asyncPoints.empty())
        return false;
    auto& points = held(key);
    const chart::SeriesData list = stored == map.end() ? nullptr : stored->second;
    // The held points may belong to a different list than the one on display, so they are taken
    // over from it before anything is appended.
    if (!list || !points.holds(list))
        points.adopt(list);
    points.keepAndAppend(0, points.points().size(), m_asyncPoints);
    const auto joined = points.points();
    const std::size_t cut =
        indexAt(lastTimeOf(joined) - static_cast<double>(displayWindow), joined);
    // Keeps the pair just before the cut, so the line still enters from the left edge. A cut at 10
    // drops the first 8 values.
    if (cut > 0)
        points.dropFront(cut - 2);
    map[key] = points.published();
    return true;
}

// Every id needs a non-empty list in m_decimated, since its first time is read below.
void RecorderRepository::mergeLive(const std::vector<const std::string*>& ids)
{
    if (knownSignals.empty() || ids.empty())
        return;
    // Only known signals are carried over, so the series of a signal no longer in knownSignals
    // disappears with this merge.
    auto map = std::make_shared<chart::ChartDataMap>();
    for (const auto& [key, list] : *chartData)
        if (knownSignal(key.toStdString()))
            map->insert({key, list});

    const double window = static_cast<double>(displayWindow);
    for (const std::string* id : ids) {
        const std::span<const double> fresh = m_decimated.at(*id);
        const QString key = QString::fromStdString(*id);
        const auto stored = map->find(key);
        auto& points = held(key);
        if (stored == map->end() || !stored->second) {
            points.adopt(nullptr);
            points.keepAndAppend(0, 0, fresh);
        } else {
            if (!points.holds(stored->second))
                points.adopt(stored->second);
            const auto old = points.points();
            const std::size_t cut = indexAt(lastTimeOf(fresh) - window, old);
            const std::size_t begin = cut > 0 ? cut - 2 : 0;
            // Stored points from the first fresh time onward give way to the fresh ones. If the
            // stored series runs to 10,000,000 and the fresh one covers 9,000,000 to 12,000,000,
            // the stored part is kept up to about 9,000,000.
            const std::size_t end = indexAt(fresh.front(), old);
            // A batch longer than the window keeps no stored point.
            if (end > begin)
                points.keepAndAppend(begin, end, fresh);
            else
                points.keepAndAppend(0, 0, fresh);
        }
        // Only the newest stretch without a gap stays. The points held before were free
        // of gaps for the same threshold, so only the new ones and the join are looked at.
        const double threshold = gapThresholdUs(*id);
        const auto result = points.points();
        const std::size_t firstFresh = result.size() - fresh.size();
        // A changed threshold voids the earlier check, so the whole list is scanned again. The
        // lower limit of 2 keeps i - 2 in range and stops the unsigned index from wrapping.
        const std::size_t lowest =
            points.checkedGapUs == threshold ? std::max<std::size_t>(2, firstFresh) : 2;
        for (std::size_t i = result.size() >= 2 ? result.size() - 2 : 0; i >= lowest; i -= 2) {
            // Scanning from the newest end finds the latest gap first. For times 1, 2, 5 and 6 s
            // with a threshold of 1 s, the step from 2 to 5 drops everything before 5. The
            // absolute value makes a backward jump count too.
            if (std::abs(result[i] - result[i - 2]) > threshold) {
                points.dropFront(i);
                break;
            }
        }
        points.checkedGapUs = threshold;
        (*map)[key] = points.published();
    }
    chartData = std::move(map);
    updateProperties();
}

// Answers are stored as they come, without decimation. The properties are not updated, so an
// answer moves neither the visible range nor the axis limits.
void RecorderRepository::mergePaused(const SignalBatches& batches, common::PausedDataType type)
{
    if (knownSignals.empty() || batches.empty())
        return;
    std::vector<std::string> ids;
    for (const auto& [id, batch] : batches)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());

    auto map = std::make_shared<chart::ChartDataMap>(*chartData);
    for (const auto& id : ids) {
        const auto& batch = batches.at(id);
        Points answer;
        answer.reserve(batch.sampleCount() * 2);
        for (std::size_t i = 0; i < batch.sampleCount(); ++i) {
            answer.push_back(batch.timeAt(i));
            answer.push_back(batch.valueAt(i));
        }
        const QString key = QString::fromStdString(id);
        const auto stored = map->find(key);
        // With nothing stored, any type of answer becomes the whole series, even an empty one.
        // With points stored, an empty answer changes nothing.
        if (stored == map->end() || !stored->second || stored->second->empty()) {
            (*map)[key] = frozen(std::move(answer));
            continue;
        }
        if (answer.empty())
            continue;
        const auto old = viewOf(stored->second);
        Points result;
        switch (type) {
        case common::PausedDataType::zoom:
            result = std::move(answer);
            break;
        case common::PausedDataType::panLeft: {
            // The answer goes in front, followed by stored points from its last time up to
            // loadedEndUs. That bound was already moved when the request was planned, so points
            // far to the right are trimmed here. The max keeps the range from running backwards
            // when the bound lies before the answer's end.
            const std::size_t i = indexAt(lastTimeOf(answer), old);
            const std::size_t j = indexAt(loadedEndUs, old);
            result = std::move(answer);
            result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(i),
                          old.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
            break;
        }
        case common::PausedDataType::panRight: {
            // The mirror case: stored points from loadedStartUs up to the answer's first time,
            // then the answer. The min yields an empty range when the bound lies beyond that time.
            const std::size_t i = indexAt(answer.front(), old);
            const std::size_t j = indexAt(loadedStartUs, old);
            result.assign(old.begin() + static_cast<std::ptrdiff_t>(std::min(i, j)),
                          old.begin() + static_cast<std::ptrdiff_t>(i));
            result.insert(result.end(), answer.begin(), answer.end());
            break;
        }
        }
        (*map)[key] = frozen(std::move(result));
    }
    chartData = std::move(map);
}

void RecorderRepository::publish(chart::ChartDataController* sink) const
{
    if (sink)
        sink->add(chartData);
}

// Without points the limits and the visible range stay as they are. Axes with autoscale off keep
// their limits, but the range still moves.
void RecorderRepository::updateProperties()
{
    bool any = false;
    for (const auto& [key, list] : *chartData)
        any = any || (list && !list->empty());
    if (!any)
        return;
    if (singleYAxis) {
        if (singleYAxisProperties && singleYAxisProperties->autoscale) {
            // Starts inverted, so the first real measurement replaces both ends; if none comes,
            // applyLimits rejects the infinities.
            su::MinMax measured{kInf, -kInf};
            for (const auto& [key, list] : *chartData)
                measured = su::widerOf(measured, extremesOf(key, list));
            applyLimits(*singleYAxisProperties, measured);
        }
    } else {
        for (const auto& [id, axis] : yAxisProperties) {
            if (!axis || !axis->autoscale)
                continue;
            const auto found = chartData->find(QString::fromStdString(id));
            if (found == chartData->end())
                continue;
            applyLimits(*axis, extremesOf(found->first, found->second));
        }
    }
    double latest = -kInf;
    for (const auto& [key, list] : *chartData) {
        const double time = lastTimeOf(viewOf(list));
        if (std::isfinite(time))
            latest = std::max(latest, time);
    }
    if (!std::isfinite(latest))
        return;
    // The newest time across all series sets the end, so a lagging signal does not hold the view
    // back. A latest of 12,340,000 with a window of 6,000,000 shows 6,340,000 to 12,340,000.
    visibleEndUs = saturatingInt64(latest);
    visibleStartUs =
        saturatingInt64(static_cast<double>(visibleEndUs) - static_cast<double>(displayWindow));
}

// Returns the requests for a moved view and records the new loaded bounds at once, which
// mergePaused relies on when the answers arrive. An empty result leaves the bounds untouched.
std::vector<PausedRequest> RecorderRepository::planPausedPan(std::int64_t startUs,
                                                             std::int64_t endUs)
{
    const double start = static_cast<double>(startUs);
    const double end = static_cast<double>(endUs);
    const double span = end - start;
    const double margin = span / 3.0;
    const double l0 = loadedStartUs;
    const double l1 = loadedEndUs;
    const bool overlap = end > l0 && start < l1;
    const bool needLeft = start - margin < l0;
    const bool needRight = end + margin > l1;
    const double leftFrom = std::min(l0, start) - margin;
    const double rightTo = std::max(l1, end) + margin;
    if (overlap && !(needLeft && l0 - leftFrom > 2 * span) &&
        !(needRight && rightTo - l1 > 2 * span)) {
        if (!needLeft && !needRight)
            return {};
        std::vector<PausedRequest> requests;
        if (needLeft)
            requests.push_back({leftFrom, l0, common::PausedDataType::panLeft});
        if (needRight)
            requests.push_back({l1, rightTo, common::PausedDataType::panRight});
        // A side that needs no data is cut back to its margin. With 4,000,000 to 14,000,000 loaded
        // and a view of 5,000,000 to 11,000,000, the request is 2,000,000 to 4,000,000 and the
        // bounds become 2,000,000 and 13,000,000.
        loadedStartUs = needLeft ? leftFrom : start - margin;
        loadedEndUs = needRight ? rightTo : end + margin;
        return requests;
    }
    // A view clear of the loaded range is fetched whole: 30,000,000 to 36,000,000 asks for
    // 28,000,000 to 38,000,000.
    loadedStartUs = start - margin;
    loadedEndUs = end + margin;
    return {{start - margin, end + margin, common::PausedDataType::zoom}};
}

// Live points are dropped so that history answers start from an empty map. The axes autoscaling
// now are remembered, since autoscale may be switched off during the pause.
void RecorderRepository::pause()
{
    isPaused = true;
    chartData = std::make_shared<const chart::ChartDataMap>();
    m_held.clear();
    autoscaledAtPause.clear();
    for (const auto& [id, axis] : yAxisProperties)
        if (axis && axis->autoscale)
            autoscaledAtPause.insert(id);
    singleAxisAutoscaledAtPause = singleYAxisProperties && singleYAxisProperties->autoscale;
}

void RecorderRepository::resume()
{
    isPaused = false;
    restoreAutoscale();
}

// Switches autoscale back on only where it was on at the pause and has gone off since; axes
// removed meanwhile are skipped. The memory is cleared, so a second call reports no change.
bool RecorderRepository::restoreAutoscale()
{
    bool changed = false;
    for (const auto& id : autoscaledAtPause) {
        const auto found = yAxisProperties.find(id);
        if (found != yAxisProperties.end() && found->second && !found->second->autoscale) {
            found->second->autoscale = true;
            changed = true;
        }
    }
    if (singleAxisAutoscaledAtPause && singleYAxisProperties && !singleYAxisProperties->autoscale) {
        singleYAxisProperties->autoscale = true;
        changed = true;
    }
    autoscaledAtPause.clear();
    singleAxisAutoscaledAtPause = false;
    return changed;
}

// Clears data and clock but keeps the axes, the window and isPaused, which the caller handles.
void RecorderRepository::reset()
{
    chartData = std::make_shared<const chart::ChartDataMap>();
    m_held.clear();
    lastDisplayedUs.reset();
    displayClock.clear();
}

// The copy gets its own map, yet the series and axis objects are shared, so a limit changed
// through one shows in the other. The held points and learned deltas are not carried over: the
// next merge adopts the series anew, and gaps use the minimum threshold until a linear batch
// arrives.
std::shared_ptr<RecorderRepository> RecorderRepository::copyWith() const
{
    auto copy = std::make_shared<RecorderRepository>(displayWindow, knownSignals);
    copy->isPaused = isPaused;
    copy->visibleStartUs = visibleStartUs;
    copy->visibleEndUs = visibleEndUs;
    copy->chartWidthPx = chartWidthPx;
    copy->loadedStartUs = loadedStartUs;
    copy->loadedEndUs = loadedEndUs;
    copy->singleYAxis = singleYAxis;
    copy->singleAxisHighlightColor = singleAxisHighlightColor;
    copy->singleAxisAutoscaledAtPause = singleAxisAutoscaledAtPause;
    copy->lastDisplayedUs = lastDisplayedUs;
    copy->displayClock = displayClock;
    copy->autoscaledAtPause = autoscaledAtPause;
    copy->chartData = std::make_shared<const chart::ChartDataMap>(*chartData);
    copy->yAxisProperties = yAxisProperties;
    copy->singleYAxisProperties = singleYAxisProperties;
    return copy;
}

} // namespace instruments
