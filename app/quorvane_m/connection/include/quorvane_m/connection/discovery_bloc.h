#pragma once

// Discovery runs: asks the bridge for the devices on the network (with the
// reference devices while the preference "show_simulator" is on, the
// default) and refills the discovery list.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvanem/common/state_holder.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>
#include <variant>

namespace shell {
class LocalStorageRepository;
}

namespace connection {

class DiscoveryRepository;
class OpenDAQRepository;

inline constexpr const char* kShowSimulatorKey = "show_simulator";

struct DiscoveryStartEvent
{};

// Without ==, so that each run's end reaches the screens.
struct DiscoveryInitialState
{};
struct DiscoveryLoadingState
{};
struct DiscoverySuccessState
{
    QList<OpenDAQDevice> devices;
};
struct DiscoveryFailedState
{
    QString message;
};

using DiscoveryState = std::variant<DiscoveryInitialState, DiscoveryLoadingState,
                                    DiscoverySuccessState, DiscoveryFailedState>;

class DiscoveryBloc : public common::StateHolder<DiscoveryState>
{
    Q_OBJECT

public:
    DiscoveryBloc(OpenDAQRepository& repository, DiscoveryRepository& discovery,
                  shell::LocalStorageRepository& storage, QObject* parent = nullptr);

    // A start while a run is out joins it.
    QCoro::Task<> add(DiscoveryStartEvent event);
    bool isRunning() const { return m_running; }

private:
    OpenDAQRepository& m_repository;
    DiscoveryRepository& m_discovery;
    shell::LocalStorageRepository& m_storage;
    bool m_running = false;
};

} // namespace connection
