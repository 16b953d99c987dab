#include "engine/opendaq.h"
#include "quorvanem/bridge/detail/worker_loop.h"

namespace bridge {

OpenDAQResult OpenDAQ::fetchData(const QStringList& signalIds)
{
    if (auto refused = instanceRule())
        return *refused;
    QStringList ids = signalIds;
    ids.sort(Qt::CaseInsensitive);
    const bool rebuilds = m_readersResetRequested || ids != m_lastFetchIds;
    if (rebuilds) {
        m_readersResetRequested = false;
        m_lastFetchIds = ids;
        *m_ownReaderEvents = true;
    }
    auto result = detail::fetchSamples(*m_bindings, m_context, m_fetchSession, signalIds);
    if (rebuilds) {
        // Queued behind every event the rebuild raised on this thread.
        m_loop.deliver("ending a reader rebuild", [own = std::weak_ptr<bool>(m_ownReaderEvents)] {
            if (const auto flag = own.lock())
                *flag = false;
        });
    }
    return result;
}

} // namespace bridge
