/*
 * Holds the worker and the sample pool of a signal, together with the widgets that use them. When
 * widgets pause, freezeForPaused() copies the pool for those that have no copy yet.
 * getPausedData() then reads a widget's copy, or the live pool if there is none.
 */
#include "quorvane_m/signals/signal_data_helper.h"

#include <algorithm>

namespace signals_feature {

SignalDataHelper::SignalDataHelper(QCoro::Task<std::unique_ptr<SignalWorker>> workerFuture)
    : m_workerFuture(std::move(workerFuture))
{}

QCoro::Task<> SignalDataHelper::addSignalWorker()
{
    if (!m_workerFuture)
        co_return;
    auto future = std::move(*m_workerFuture);
    // Emptied before the wait, so that a second call does not await the task again; it returns at
    // once, when worker may not be set yet.
    m_workerFuture.reset();
    worker = co_await std::move(future);
}

void SignalDataHelper::ensurePoolCapacity(std::size_t samples)
{
    samples = std::clamp(samples, kMinPoolSamples, kMaxPoolSamples);
    if (pool && pool->capacity() / 2 >= samples)
        return;
    // A larger pool starts empty; the samples stored so far are not carried over.
    pool.emplace(2 * samples);
}

void SignalDataHelper::freezeForPaused()
{
    if (!pool)
        return;
    for (const auto& id : pausedRecorders) {
        if (!pausedSnapshots.contains(id))
            pausedSnapshots.emplace(id, pool->snapshot());
    }
}

bool SignalDataHelper::hasNoConsumers() const
{
    return liveRecorders.empty() && pausedRecorders.empty() && fftWidgets.empty() &&
           meterListeners.empty();
}

void SignalDataHelper::removeWidget(const std::string& widgetId)
{
    liveRecorders.erase(widgetId);
    pausedRecorders.erase(widgetId);
    pausedSnapshots.erase(widgetId);
    fftWidgets.erase(widgetId);
    meterListeners.erase(widgetId);
}

std::vector<double> SignalDataHelper::getPausedData(const std::string& widgetId,
                                                    std::pair<double, double> range,
                                                    std::int64_t window, double width)
{
    if (auto found = pausedSnapshots.find(widgetId); found != pausedSnapshots.end())
        return found.value().getPausedData(range, window, width);
    if (pool)
        return pool->getPausedData(range, window, width);
    return {};
}

} // namespace signals_feature
