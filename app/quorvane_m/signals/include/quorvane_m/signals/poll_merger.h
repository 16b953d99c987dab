#pragma once

// One door for every poller of live samples (the hub's 50 ms loop, the
// component grid's 100 ms poll). Each request asks the device for the union
// of the latest ids of every poller that asked within the last 250 ms, so the
// id set stays the same while pollers alternate: the plug-in rebuilds its
// readers whenever the set changes and loses what they had not delivered.

#include "quorvane_m/signals/monotonic_clock.h"
#include "quorvanem/common/signal_info.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace signals_feature {

class PollMerger
{
public:
    // The connection layer's getData: keeps the ids of catalogue signals whose
    // status is ok and asks for one fetch of them, without waiting.
    using GetData = std::function<void(const std::vector<common::SignalInfo>& catalogue,
                                       const std::vector<std::string>& ids)>;

    // How long a poller's ids count after its last request.
    static constexpr std::chrono::milliseconds kPollerHold{250};
    // The hub's fetch loop.
    static constexpr const char* kLiveDataPoller = "SignalDataRepository";

    explicit PollMerger(GetData getData, MonotonicClock& clock = SteadyClock::instance());

    // Records `ids` as the poller's latest and asks for one fetch of the union.
    // Nothing is asked when the union is empty.
    void request(const std::string& poller, const std::vector<common::SignalInfo>& catalogue,
                 std::vector<std::string> ids);
    // The poller's ids stop counting at once (a poller that closes).
    void forget(const std::string& poller);

    // The ids a request now would ask for: each counting poller's in the order
    // the pollers first asked, without repeats.
    std::vector<std::string> currentUnion() const;

private:
    struct Poller
    {
        std::string key;
        std::vector<std::string> ids;
        MonotonicClock::TimePoint lastRequest;
    };

    void dropExpired();

    GetData m_getData;
    MonotonicClock& m_clock;
    std::vector<Poller> m_pollers;
};

} // namespace signals_feature
