// Pausing and resuming: the paused chart shows history the hub loads for the
// visible range, with a third of a window to spare on each side.

#include "quorvane/recorder/recorder_view.h"
#include "recorder_view_helpers.h"

namespace instruments::detail {

using recorder_view::pauseProducer;

void RecorderState::pause()
{
    // The visible range is derived from the displayed time, so an unanchored clock leaves nothing
    // to pause on.
    if (m_paused || !repository().displayClock.isAnchored())
        return;
    replaceChartChannel();
    m_paused = true;
    stopFrames();
    pauseProducer(*m_recorder, true);
    auto& repo = repository();
    repo.pause();
    const std::int64_t d = displayedUs();
    const std::int64_t w = repo.displayWindow;
    repo.visibleStartUs = d - w;
    repo.visibleEndUs = d;
    repo.loadedEndUs = static_cast<double>(d);
    // Only the left side gets a margin here. With d = 12,000,000 and w = 6,000,000, the view is
    // 6,000,000 to 12,000,000 and the loaded range is 4,000,000 to 12,000,000.
    repo.loadedStartUs = static_cast<double>(d - w) - static_cast<double>(w) / 3;
    m_pausedZoomWindowUs = w;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, w, common::PausedDataType::zoom);
    redraw();
}

void RecorderState::resume()
{
    if (!m_paused)
        return;
    replaceChartChannel();
    auto& repo = repository();
    m_paused = false;
    repo.isPaused = false;
    repository().displayClock.clear();
    m_displayedTimeUs = 0;
    repo.chartData = std::make_shared<const chart::ChartDataMap>();
    // Unanchored, the chart would show an empty range at time 0: wait for a sample instead.
    repo.lastDisplayedUs.reset();
    // Must come before resumeProducer, whose repository resume also restores autoscale: the first
    // call clears the remembered axes, so a later one would report no change and the record would
    // not be persisted.
    const bool changed = repo.restoreAutoscale();
    if (repo.displayWindow < kMinLiveWindowUs) {
        repo.displayWindow = kMinLiveWindowUs;
        persistWindow();
    } else if (changed) {
        persistWindow();
    }
    startFrames();
    resumeProducer();
    m_cursorValues.clear();
    redraw();
}

void RecorderState::resumeProducer()
{
    pauseProducer(*m_recorder, false);
    repository().resume();
}

// Takes up a repository that already holds a paused range: the stored bounds are requested again
// rather than derived from the clock. With the frame subscription stopped, a single publication is
// scheduled to fill the chart.
void RecorderState::restorePaused()
{
    m_paused = true;
    stopFrames();
    pauseProducer(*m_recorder, true);
    auto& repo = repository();
    m_pausedZoomWindowUs = repo.displayWindow;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, repo.displayWindow,
                   common::PausedDataType::zoom);
    publishAfterNextFrame();
}

// A zoom beyond a quarter of the held window asks again even inside the loaded range. With
// 6,000,000 held, windows below 4,500,000 or above 7,500,000 do so.
void RecorderState::refetchPausedZoomIfStale(std::int64_t startUs, std::int64_t endUs)
{
    auto& repo = repository();
    const double w = static_cast<double>(endUs - startUs);
    const double held = static_cast<double>(m_pausedZoomWindowUs);
    const bool needed = static_cast<double>(startUs) < repo.loadedStartUs ||
                        static_cast<double>(endUs) > repo.loadedEndUs || w < 0.75 * held ||
                        w > 1.25 * held;
    if (!needed)
        return;
    // Recorded at request time, so further moves inside the new range do not ask again while the
    // answer is pending.
    repo.loadedStartUs = static_cast<double>(startUs) - w / 3;
    repo.loadedEndUs = static_cast<double>(endUs) + w / 3;
    m_pausedZoomWindowUs = endUs - startUs;
    requestHistory(repo.loadedStartUs, repo.loadedEndUs, endUs - startUs,
                   common::PausedDataType::zoom);
}

void RecorderState::requestHistory(double fromUs, double toUs, std::int64_t windowUs,
                                   common::PausedDataType type)
{
    // The answer comes back separately through onData as PausedData, carrying the type that
    // selects how it is merged.
    const auto& getPausedData = m_recorder->recorderCallbacks().getPausedData;
    if (getPausedData)
        getPausedData(m_recorder->id(), activeIds(), {fromUs, toUs}, windowUs,
                      repository().chartWidthPx, type);
}

} // namespace instruments::detail
