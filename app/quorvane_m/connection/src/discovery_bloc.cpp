#include "quorvane_m/connection/discovery_bloc.h"

#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace connection {

DiscoveryBloc::DiscoveryBloc(OpenDAQRepository& repository, DiscoveryRepository& discovery,
                             shell::LocalStorageRepository& storage, QObject* parent)
    : StateHolder(DiscoveryInitialState{}, parent), m_repository(repository),
      m_discovery(discovery), m_storage(storage)
{}

QCoro::Task<> DiscoveryBloc::add(DiscoveryStartEvent)
{
    QPointer<DiscoveryBloc> self(this);
    if (m_running) {
        co_await qCoro(this, &common::StateHolderBase::stateChanged);
        co_return;
    }
    m_running = true;
    emitState(DiscoveryLoadingState{});
    const bool references = m_storage.preferences().getBool(kShowSimulatorKey).value_or(true);
    try {
        co_await m_repository.ready();
        const auto found = co_await m_repository.discovery(references);
        if (!self)
            co_return;
        m_discovery.setDiscovered(found);
        m_running = false;
        emitState(DiscoverySuccessState{m_discovery.devices()});
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_running = false;
        emitState(DiscoveryFailedState{QString::fromUtf8(error.what())});
    }
}

} // namespace connection
