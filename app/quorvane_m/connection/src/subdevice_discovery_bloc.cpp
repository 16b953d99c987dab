/*
 * Searches for devices below a given parent and publishes each step as a state: loading first,
 * then the found devices or an error text. add() awaits the repository's discovery and ends
 * without a further state if the bloc was destroyed meanwhile.
 */
#include "quorvane_m/connection/subdevice_discovery_bloc.h"

#include "quorvane_m/connection/opendaq_repository.h"

#include <QPointer>

namespace connection {

SubdeviceDiscoveryBloc::SubdeviceDiscoveryBloc(OpenDAQRepository& repository, QObject* parent)
    : StateHolder(SubdeviceDiscoveryInitialState{}, parent), m_repository(repository)
{}

QCoro::Task<> SubdeviceDiscoveryBloc::add(SubdeviceDiscoveryStartEvent event)
{
    QPointer<SubdeviceDiscoveryBloc> self(this);
    emitState(SubdeviceDiscoveryLoadingState{});
    try {
        const auto found = co_await m_repository.deviceDiscovery(event.parentId);
        if (!self)
            co_return;
        // Cleared only once an answer is in, so a failed search leaves the earlier devices in
        // m_devices. Null entries are skipped.
        m_devices.clear();
        for (const auto& info : found) {
            if (info)
                m_devices.push_back(OpenDAQDevice::fromConnectionInfo(*info));
        }
        emitState(SubdeviceDiscoverySuccessState{m_devices});
    } catch (const std::exception& error) {
        if (self)
            emitState(SubdeviceDiscoveryFailedState{QString::fromUtf8(error.what())});
    }
}

} // namespace connection
