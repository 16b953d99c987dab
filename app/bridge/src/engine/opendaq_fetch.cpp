#include "engine/opendaq.h"

namespace bridge {

OpenDAQResult OpenDAQ::fetchData(const QStringList& signalIds)
{
    if (auto refused = instanceRule())
        return *refused;
    return detail::fetchSamples(*m_bindings, m_context, m_fetchSession, signalIds);
}

} // namespace bridge
