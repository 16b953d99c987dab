// Live data: what the hub delivers, the display clock it steps, and the
// frames that scroll the chart and hand it the repository's series.

#include "quorvane/recorder/recorder_view.h"
#include "recorder_view_helpers.h"

namespace instruments::detail {

using recorder_view::contains;

// Live batches are dropped while paused, and history answers are dropped once live again, so an
// answer that arrives after a resume cannot overwrite live series.
void RecorderState::onData(const common::InstrumentData& data)
{
    if (const auto* live = std::get_if<common::LiveData>(&data)) {
        if (m_paused)
            return;
        // Stepped before deliver, so the redraw there already sees the new m_displayedTimeUs.
        stepClock(*live);
        SignalBatches batches;
        for (const auto& [id, value] : *live) {
            if (const auto* batch = std::get_if<common::SignalBatch>(&value))
                batches.emplace(id, *batch);
        }
        deliver(batches, std::nullopt);
        return;
    }
    const auto& answer = std::get<common::PausedData>(data);
    if (!m_paused)
        return;
    deliver(answer.batches, answer.type);
}

// The first signal in m_signals order with a positive delta and samples drives the clock. Only if
// there is none does another non-empty batch serve, with sampled left false. Without samples the
// clock stays as it was.
void RecorderState::stepClock(const common::LiveData& data)
{
    const common::SignalBatch* reference = nullptr;
    bool sampled = false;
    for (const auto& info : m_signals) {
        if (info.delta <= 0)
            continue;
        const auto found = data.find(info.id);
        if (found == data.end())
            continue;
        const auto* batch = std::get_if<common::SignalBatch>(&found->second);
        if (batch && batch->isNotEmpty()) {
            reference = batch;
            sampled = true;
            break;
        }
    }
    if (!reference) {
        for (const auto& [id, value] : data) {
            const auto* batch = std::get_if<common::SignalBatch>(&value);
            if (batch && batch->isNotEmpty()) {
                reference = batch;
                break;
            }
        }
    }
    if (!reference)
        return;
    const double last = reference->lastTime();
    const std::int64_t at = now();
    if (!repository().displayClock.step(last, sampled, at, repository().displayWindow))
        return;
    repository().lastDisplayedUs =
        static_cast<double>(*repository().displayClock.lastSampleTimeUs());
    m_displayedTimeUs = repository().displayClock.displayedUs(at);
}

// Batches for ids outside m_signals are ignored. A shown signal without a batch is reported
// through checkExistence unless it is already in m_inactive.
void RecorderState::deliver(const SignalBatches& batches,
                            std::optional<common::PausedDataType> type)
{
    const auto& checkExistence = m_recorder->callbacks().checkExistence;
    SignalBatches used;
    for (const auto& info : m_signals) {
        const auto found = batches.find(info.id);
        if (found == batches.end()) {
            if (checkExistence && !contains(m_inactive, info.id))
                checkExistence(info.id);
            continue;
        }
        used.emplace(info.id, found->second);
    }
    if (!used.empty())
        repository().addData(used, m_chartChannel.get(), type);
    // The card follows deliveries only where they change what it shows.
    if (m_shownWaiting != waitingForData())
        redraw();
    else
        updateChart();
}

void RecorderState::startFrames()
{
    // The token makes repeated calls harmless: a second start while subscribed does nothing.
    if (m_frameToken || !m_platform.frames)
        return;
    m_frameToken = m_platform.frames->subscribe([this] { frame(); });
}

void RecorderState::stopFrames()
{
    if (!m_frameToken)
        return;
    m_platform.frames->unsubscribe(*m_frameToken);
    m_frameToken.reset();
}

// The chart is updated only when the displayed time has moved, but the current series goes to the
// open channel on every live frame.
void RecorderState::frame()
{
    if (m_paused)
        return;
    if (repository().displayClock.isAnchored()) {
        const std::int64_t shown = displayedUs();
        if (shown != m_displayedTimeUs) {
            m_displayedTimeUs = shown;
            updateChart();
        }
    }
    if (!m_chartChannel->isClosed())
        m_chartChannel->add(repository().chartData);
}

void RecorderState::replaceChartChannel()
{
    auto fresh = std::make_unique<chart::ChartDataController>();
    // The chart must be pointed at the new controller before the assignment below destroys the old
    // one, because it is handed a raw pointer and m_chartChannel keeps ownership.
    m_chartChannel->close();
    if (m_chart)
        m_chart->setDataController(fresh.get());
    m_chartChannel = std::move(fresh);
}

void RecorderState::publishAfterNextFrame()
{
    if (!m_platform.frames)
        return;
    // The channel and series are read when the callback runs, so a channel replaced in the
    // meantime gets the data.
    m_platform.frames->afterNextFrame(this, [this] {
        if (!m_chartChannel->isClosed())
            m_chartChannel->add(repository().chartData);
    });
}

void RecorderState::onReset()
{
    if (!isStarted())
        return;
    replaceChartChannel();
    auto& repo = repository();
    repo.reset();
    // Remembered before the flag is cleared, since only a paused producer has to be resumed. The
    // repository's own reset leaves isPaused alone, so it is cleared here too.
    const bool wasPaused = m_paused;
    m_paused = false;
    repo.isPaused = false;
    repository().displayClock.clear();
    m_displayedTimeUs = 0;
    if (wasPaused)
        resumeProducer();
    startFrames();
    publishAfterNextFrame();
    redraw();
}

} // namespace instruments::detail
