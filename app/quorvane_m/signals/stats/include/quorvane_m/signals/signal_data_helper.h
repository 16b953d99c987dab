#pragma once

// The live data hub's record of one signal: who consumes it in which way, its
// statistics worker and its sample pool with the snapshots of paused recorders.

#include "quorvane_m/signals/memory_pool.h"
#include "quorvane_m/signals/signal_worker.h"
#include "quorvanem/common/data_type.h"
#include "quorvanem/common/ordered_collections.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

namespace signals_feature {

class SignalDataHelper
{
public:
    static constexpr std::size_t kMinPoolSamples = 10'000;
    static constexpr std::size_t kMaxPoolSamples = 2'000'000;

    explicit SignalDataHelper(QCoro::Task<std::unique_ptr<SignalWorker>> workerFuture);

    // Waits for the worker being spawned and keeps it; the spawn's error propagates.
    QCoro::Task<> addSignalWorker();
    // A pool of at least `samples` (clamped to the bounds); a smaller one is replaced
    // by an empty one.
    void ensurePoolCapacity(std::size_t samples);
    // Every paused recorder without a snapshot gets one of the pool.
    void freezeForPaused();
    bool hasNoConsumers() const;
    void removeWidget(const std::string& widgetId);
    // The recorder's snapshot, else the pool; empty without either.
    std::vector<double> getPausedData(const std::string& widgetId, std::pair<double, double> range,
                                      std::int64_t window, double width);

    std::unique_ptr<SignalWorker> worker;
    common::OrderedSet<std::string> liveRecorders;
    common::OrderedSet<std::string> pausedRecorders;
    common::OrderedMap<std::string, MemoryPool> pausedSnapshots;
    common::OrderedSet<std::string> fftWidgets;
    common::OrderedMap<std::string, std::pair<common::DataType, std::int64_t>> meterListeners;
    std::optional<MemoryPool> pool;
    bool poolSized = false;

private:
    std::optional<QCoro::Task<std::unique_ptr<SignalWorker>>> m_workerFuture;
};

} // namespace signals_feature
