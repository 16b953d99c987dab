/*
 * Keeps the signal catalogue in memory, with a system monitor subset that is built on first
 * request and dropped whenever the catalogue changes.
 */
#include "quorvane_m/signals/signals_repository.h"

namespace signals_feature {

void SignalsRepository::clearSignals()
{
    m_signals.clear();
    m_systemMonitor.reset();
}

void SignalsRepository::addAllSignals(const SignalList& records)
{
    m_signals.insert(m_signals.end(), records.begin(), records.end());
    m_systemMonitor.reset();
}

// The pointer leads into m_signals, so clearing or adding can invalidate it; getSignalById returns
// a copy instead.
const common::SignalInfo* SignalsRepository::findSignal(std::string_view id) const
{
    for (const auto& record : m_signals) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

std::optional<common::SignalInfo> SignalsRepository::getSignalById(std::string_view id) const
{
    if (const auto* record = findSignal(id))
        return *record;
    return std::nullopt;
}

std::shared_ptr<const SignalsRepository::SignalList>
SignalsRepository::getSystemMonitorSignals() const
{
    // A caller holding an earlier list keeps it intact, since a change only drops the shared
    // pointer here.
    if (!m_systemMonitor) {
        auto list = std::make_shared<SignalList>();
        for (const auto& record : m_signals) {
            if (record.isSystemMonitor)
                list->push_back(record);
        }
        m_systemMonitor = std::move(list);
    }
    return m_systemMonitor;
}

} // namespace signals_feature
