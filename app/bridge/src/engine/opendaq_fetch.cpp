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
        beginOwnReaderEvents();
    }
    auto result = detail::fetchSamples(*m_bindings, m_context, m_fetchSession, signalIds);
    if (rebuilds)
        endOwnReaderEvents();
    return result;
}

void OpenDAQ::beginOwnReaderEvents()
{
    ++*m_ownReaderEvents;
}

void OpenDAQ::endOwnReaderEvents()
{
    // Queued behind every event the readers raised on this thread.
    m_loop.deliver("ending a reader rebuild", [own = std::weak_ptr<int>(m_ownReaderEvents)] {
        if (const auto count = own.lock())
            --*count;
    });
}

} // namespace bridge
