#include "quorvane/recorder/recorder_repository.h"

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
constexpr double kGapUs = 1000000.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

using Points = std::vector<double>;

std::shared_ptr<const Points> frozen(Points points)
{
    return std::make_shared<const Points>(std::move(points));
}

std::span<const double> viewOf(const chart::SeriesData& list)
{
    return list ? std::span<const double>(*list) : std::span<const double>();
}

double lastTimeOf(std::span<const double> list)
{
    return list.size() >= 2 ? list[list.size() - 2] : -kInf;
}

// Positions handed to the search are whole microseconds.
std::size_t indexAt(double time, std::span<const double> list)
{
    return su::getIndex(static_cast<double>(saturatingInt64(time)), list);
}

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

RecorderRepository::RecorderRepository(std::int64_t window, std::vector<common::SignalInfo> known)
    : chartData(std::make_shared<const chart::ChartDataMap>()), knownSignals(std::move(known)),
      singleYAxisProperties(defaultSharedAxis()), displayWindow(window)
{}

double RecorderRepository::bucketWidthUs(double windowUs, double widthPx)
{
    const double perPixel = windowUs / widthPx;
    const double count = std::ceil(kBucketBaseUs / perPixel);
    if (!std::isfinite(count) || count < 1.0)
        return kBucketBaseUs;
    return kBucketBaseUs / count;
}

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
    if (found == m_linearDeltas.end() || !std::isfinite(found->second))
        return kGapUs;
    return std::max(kGapUs, 1.5 * std::abs(found->second));
}

const common::SignalInfo* RecorderRepository::knownSignal(const std::string& id) const
{
    for (const auto& info : knownSignals)
        if (info.id == id)
            return &info;
    return nullptr;
}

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
    common::OrderedMap<std::string, PointList> decimatedLists;
    auto map = std::make_shared<chart::ChartDataMap>(*chartData);
    bool asyncAdded = false;
    for (const auto& [id, batch] : batches) {
        if (batch.isEmpty())
            continue;
        const auto* info = knownSignal(id);
        if (!info || info->delta != 0) {
            if (isLinear(batch))
                m_linearDeltas[id] = batch.delta();
            auto list = decimated(batch);
            if (list && !list->empty())
                decimatedLists[id] = std::move(list);
        } else if (appendAsync(*map, id, batch)) {
            asyncAdded = true;
        }
    }
    chartData = std::move(map);
    mergeLive(decimatedLists);
    if (asyncAdded && decimatedLists.empty())
        updateProperties();
    publish(sink);
}

RecorderRepository::PointList RecorderRepository::decimated(const common::SignalBatch& batch)
{
    const double window = static_cast<double>(displayWindow);
    const double first = batch.timeAt(0);
    const double last = batch.timeAt(batch.sampleCount() - 1);
    const double width = bucketWidthUs(window, chartWidthPx);
    if (!std::isfinite(first) || !std::isfinite(last) || !(width > 0.0))
        return nullptr;

    double start = kGridUs * std::ceil(last / kGridUs) - window;
    const double lower = std::max(first, last - window);
    while (start < lower)
        start += width;
    while (start > lower)
        start -= width;

    // Room for every bucket of this batch, so a batch longer than the plot's
    // share loses none of its newest buckets.
    const double bucketCount = std::floor((last - start) / width) + 1.0;
    const std::size_t needed = std::max(
        bufferValues(chartWidthPx),
        static_cast<std::size_t>(std::max<std::int64_t>(0, saturatingInt64(bucketCount))) * 4);
    if (m_decimationBuffer.size() != needed)
        m_decimationBuffer.resize(needed);

    std::size_t written = 0;
    std::size_t index = 0;
    const std::size_t count = batch.sampleCount();
    while (start <= last && written + 4 <= m_decimationBuffer.size()) {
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
        if (minAt && maxAt) {
            const double minTime = batch.timeAt(*minAt);
            const double maxTime = batch.timeAt(*maxAt);
            if (minTime >= 0.0 && maxTime >= 0.0) {
                const bool minFirst = *minAt <= *maxAt;
                m_decimationBuffer[written++] = minFirst ? minTime : maxTime;
                m_decimationBuffer[written++] = minFirst ? minValue : maxValue;
                m_decimationBuffer[written++] = minFirst ? maxTime : minTime;
                m_decimationBuffer[written++] = minFirst ? maxValue : minValue;
            }
        }
        start += width;
    }
    return frozen(Points(m_decimationBuffer.begin(),
                         m_decimationBuffer.begin() + static_cast<std::ptrdiff_t>(written)));
}

bool RecorderRepository::appendAsync(chart::ChartDataMap& map, const std::string& id,
                                     const common::SignalBatch& batch)
{
    const QString key = QString::fromStdString(id);
    auto stored = map.find(key);
    double lastStored = stored == map.end() ? -kInf : lastTimeOf(viewOf(stored->second));
    if (batch.lastTime() < lastStored - kGapUs) {
        map.erase(key);
        stored = map.end();
        lastStored = -kInf;
    }
    Points joined;
    if (stored != map.end() && stored->second)
        joined.assign(stored->second->begin(), stored->second->end());
    const std::size_t before = joined.size();
    for (std::size_t i = 0; i < batch.sampleCount(); ++i) {
        const double time = batch.timeAt(i);
        if (std::isfinite(time) && time > lastStored) {
            joined.push_back(time);
            joined.push_back(batch.valueAt(i));
        }
    }
    if (joined.size() == before)
        return false;
    const std::size_t cut =
        indexAt(lastTimeOf(joined) - static_cast<double>(displayWindow), joined);
    if (cut > 0)
        joined.erase(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(cut - 2));
    map[key] = frozen(std::move(joined));
    return true;
}

void RecorderRepository::mergeLive(const common::OrderedMap<std::string, PointList>& lists)
{
    if (knownSignals.empty() || lists.empty())
        return;
    auto map = std::make_shared<chart::ChartDataMap>();
    for (const auto& [key, list] : *chartData)
        if (knownSignal(key.toStdString()))
            map->insert({key, list});

    std::vector<std::string> ids;
    for (const auto& [id, list] : lists)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());

    const double window = static_cast<double>(displayWindow);
    for (const auto& id : ids) {
        const auto& fresh = *lists.at(id);
        const QString key = QString::fromStdString(id);
        const auto stored = map->find(key);
        Points result;
        if (stored == map->end() || !stored->second) {
            result = fresh;
        } else {
            const auto old = viewOf(stored->second);
            const std::size_t cut = indexAt(lastTimeOf(fresh) - window, old);
            const std::size_t begin = cut > 0 ? cut - 2 : 0;
            const std::size_t end = indexAt(fresh.front(), old);
            // A batch longer than the window keeps no stored point.
            if (end > begin)
                result.assign(old.begin() + static_cast<std::ptrdiff_t>(begin),
                              old.begin() + static_cast<std::ptrdiff_t>(end));
            result.insert(result.end(), fresh.begin(), fresh.end());
        }
        // Only the newest stretch without a gap stays.
        const double threshold = gapThresholdUs(id);
        for (std::size_t i = result.size() >= 2 ? result.size() - 2 : 0; i >= 2; i -= 2) {
            if (std::abs(result[i] - result[i - 2]) > threshold) {
                result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        (*map)[key] = frozen(std::move(result));
    }
    chartData = std::move(map);
    updateProperties();
}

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
            const std::size_t i = indexAt(lastTimeOf(answer), old);
            const std::size_t j = indexAt(loadedEndUs, old);
            result = std::move(answer);
            result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(i),
                          old.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
            break;
        }
        case common::PausedDataType::panRight: {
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

void RecorderRepository::updateProperties()
{
    bool any = false;
    for (const auto& [key, list] : *chartData)
        any = any || (list && !list->empty());
    if (!any)
        return;
    if (singleYAxis) {
        if (singleYAxisProperties && singleYAxisProperties->autoscale) {
            su::MinMax measured{kInf, -kInf};
            for (const auto& [key, list] : *chartData)
                measured = su::widerOf(measured, su::findMinMaxFromSet(viewOf(list)));
            applyLimits(*singleYAxisProperties, measured);
        }
    } else {
        for (const auto& [id, axis] : yAxisProperties) {
            if (!axis || !axis->autoscale)
                continue;
            const auto found = chartData->find(QString::fromStdString(id));
            if (found == chartData->end())
                continue;
            applyLimits(*axis, su::findMinMaxFromSet(viewOf(found->second)));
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
    visibleEndUs = saturatingInt64(latest);
    visibleStartUs =
        saturatingInt64(static_cast<double>(visibleEndUs) - static_cast<double>(displayWindow));
}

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
        loadedStartUs = needLeft ? leftFrom : start - margin;
        loadedEndUs = needRight ? rightTo : end + margin;
        return requests;
    }
    loadedStartUs = start - margin;
    loadedEndUs = end + margin;
    return {{start - margin, end + margin, common::PausedDataType::zoom}};
}

void RecorderRepository::pause()
{
    isPaused = true;
    chartData = std::make_shared<const chart::ChartDataMap>();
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

void RecorderRepository::reset()
{
    chartData = std::make_shared<const chart::ChartDataMap>();
    lastDisplayedUs.reset();
    displayClock.clear();
}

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
