#include "engine/opendaq.h"
#include "quorvanem/bridge/detail/worker_loop.h"

namespace bridge {

OpenDAQResult OpenDAQ::fetchData(const QStringList& signalIds)
{
    if (auto refused = instanceRule())
        return *refused;
    // A poll mostly repeats the last list: equal texts in the same order need no sorting,
    // which at a few hundred samples per signal costs about as much as the fetch itself.
    bool changed = false;
    if (signalIds != m_lastRequestedIds) {
        m_lastRequestedIds = signalIds;
        QStringList ids = signalIds;
        ids.sort(Qt::CaseInsensitive);
        changed = ids != m_lastFetchIds;
        if (changed)
            m_lastFetchIds = ids;
    }
    const bool rebuilds = m_readersResetRequested || changed;
    if (rebuilds) {
        m_readersResetRequested = false;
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
