#pragma once

// Finds the active analog input channels of the device that have inactive
// signals, for the warning signs beside them. Refreshes run at most every
// five seconds (on a monotonic clock); one that is turned away leaves one
// trailing refresh behind, so the warnings catch up with the last change.

#include "quorvane_m/signals/monotonic_clock.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/state_holder.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <variant>
#include <vector>

namespace signals_feature {

// What the warnings read of a channel node and of its signal nodes.
struct InactiveSignalsChannel
{
    struct Signal
    {
        std::string name;
        bool active = true;
    };

    std::string name;
    std::string globalId;
    bool active = false;
    // None when the node has no signal list.
    std::optional<std::vector<Signal>> signalNodes;
};

// The device's channels tagged "AI", in the order the device gives them.
using InstanceTagChannelsQuery = std::function<QCoro::Task<std::vector<InactiveSignalsChannel>>()>;

struct InactiveAiSignalsInitialState
{};
struct InactiveAiSignalsSuccessState
{
    // Channel global id to the names of its inactive signals, in signal order; only
    // channels with at least one.
    common::OrderedMap<std::string, std::vector<std::string>> inactiveSignals;
};
using InactiveAiSignalsState =
    std::variant<InactiveAiSignalsInitialState, InactiveAiSignalsSuccessState>;

// An active channel's signals that are not active; none for an inactive channel.
std::vector<InactiveSignalsChannel::Signal>
unexpectedInactiveSignals(const InactiveSignalsChannel& channel);

class InactiveAiSignalsCubit final : public common::StateHolder<InactiveAiSignalsState>
{
public:
    static constexpr std::chrono::seconds kMinimumInterval{5};

    explicit InactiveAiSignalsCubit(InstanceTagChannelsQuery query,
                                    MonotonicClock& clock = SteadyClock::instance(),
                                    QObject* parent = nullptr);
    ~InactiveAiSignalsCubit() override;

    QCoro::Task<> refresh();
    // Drops what a running refresh will find and any trailing refresh, and shows no
    // warnings; the next refresh runs at once.
    void clear();

    bool hasTrailingRefresh() const { return m_trailingTimer != nullptr; }

protected:
    void onClose() override;

private:
    void scheduleTrailingRefresh();
    void publish(int token, common::OrderedMap<std::string, std::vector<std::string>> map);

    InstanceTagChannelsQuery m_query;
    MonotonicClock& m_clock;
    // The token of the running refresh; a refresh started before a clear() no longer
    // holds back the next one.
    std::optional<int> m_runningToken;
    bool m_refreshAsked = false;
    std::optional<MonotonicClock::TimePoint> m_lastPublished;
    int m_publishToken = 0;
    std::unique_ptr<common::ClockTimer> m_trailingTimer;
};

} // namespace signals_feature
