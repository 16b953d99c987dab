#include "quorvane_m/signals/signals_repository.h"

namespace signals_feature {

void SignalsRepository::clearSignals()
{
    m_signals.clear();
}

void SignalsRepository::addAllSignals(const std::vector<common::SignalInfo>& records)
{
    m_signals.insert(m_signals.end(), records.begin(), records.end());
}

} // namespace signals_feature
