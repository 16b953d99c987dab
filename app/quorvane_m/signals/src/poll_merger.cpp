/*
 * Joins the id lists of several pollers into one device read, so that one poller's request also
 * covers what the others still want. Each request stores the caller's list with its time and then
 * reads the union of the lists that have not expired. A poller leaves by forget() or by staying
 * silent longer than kPollerHold.
 */
#include "quorvane_m/signals/poll_merger.h"

#include <algorithm>
#include <unordered_set>

namespace signals_feature {

PollMerger::PollMerger(GetData getData, MonotonicClock& clock)
    : m_getData(std::move(getData)), m_clock(clock)
{}

void PollMerger::request(const std::string& poller,
                         const std::vector<common::SignalInfo>& catalogue,
                         std::vector<std::string> ids)
{
    dropExpired();
    const auto now = m_clock.now();
    auto found = std::find_if(m_pollers.begin(), m_pollers.end(),
                              [&](const Poller& entry) { return entry.key == poller; });
    if (found == m_pollers.end()) {
        m_pollers.push_back(Poller{poller, std::move(ids), now});
    } else {
        // The new list replaces the old one; ids the poller no longer names leave the union unless
        // another poller holds them.
        found->ids = std::move(ids);
        found->lastRequest = now;
    }
    const auto merged = currentUnion();
    if (!merged.empty() && m_getData)
        m_getData(catalogue, merged);
}

void PollMerger::forget(const std::string& poller)
{
    std::erase_if(m_pollers, [&](const Poller& entry) { return entry.key == poller; });
}

void PollMerger::dropExpired()
{
    const auto now = m_clock.now();
    std::erase_if(m_pollers,
                  [&](const Poller& entry) { return now - entry.lastRequest > kPollerHold; });
}

std::vector<std::string> PollMerger::currentUnion() const
{
    const auto now = m_clock.now();
    std::vector<std::string> merged;
    std::unordered_set<std::string> seen;
    for (const auto& poller : m_pollers) {
        // An entry exactly kPollerHold old still counts, as in dropExpired().
        if (now - poller.lastRequest > kPollerHold)
            continue;
        // Lists {a, b} and {b, c} merge to a, b, c: first mention decides the order.
        for (const auto& id : poller.ids) {
            if (seen.insert(id).second)
                merged.push_back(id);
        }
    }
    return merged;
}

} // namespace signals_feature
