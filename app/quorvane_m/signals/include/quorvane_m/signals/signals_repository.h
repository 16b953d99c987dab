#pragma once

// The signal catalogue of the connected device, as the last catalogue read
// left it. A reload is always clearSignals() and then one addAllSignals() with
// the whole new list; nothing else changes the list.

#include "quorvanem/common/signal_info.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace signals_feature {

class SignalsRepository
{
public:
    using SignalList = std::vector<common::SignalInfo>;

    // In the order the catalogue was filled. Readers that wait between steps
    // take a copy first.
    const SignalList& signalList() const { return m_signals; }

    void clearSignals();
    // Appends in order, duplicates included.
    void addAllSignals(const SignalList& records);

    // The first record with this id.
    std::optional<common::SignalInfo> getSignalById(std::string_view id) const;
    // Like getSignalById without the copy; valid until the next change.
    const common::SignalInfo* findSignal(std::string_view id) const;
    // The system-monitor records in catalogue order: one list object until the
    // catalogue changes.
    std::shared_ptr<const SignalList> getSystemMonitorSignals() const;

private:
    SignalList m_signals;
    mutable std::shared_ptr<const SignalList> m_systemMonitor;
};

} // namespace signals_feature
