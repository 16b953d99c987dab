#pragma once

// The signal catalogue of the connected device, as the last catalogue read
// left it.

#include "quorvanem/common/signal_info.h"

#include <vector>

namespace signals_feature {

class SignalsRepository
{
public:
    const std::vector<common::SignalInfo>& signalList() const { return m_signals; }

    void clearSignals();
    void addAllSignals(const std::vector<common::SignalInfo>& records);

private:
    std::vector<common::SignalInfo> m_signals;
};

} // namespace signals_feature
