#pragma once

// The devices that a connected device can take as sub-devices.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvanem/common/state_holder.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>
#include <variant>

namespace connection {

class OpenDAQRepository;

struct SubdeviceDiscoveryStartEvent
{
    QString parentId;
};

struct SubdeviceDiscoveryInitialState
{};
struct SubdeviceDiscoveryLoadingState
{};
struct SubdeviceDiscoverySuccessState
{
    QList<OpenDAQDevice> devices;
};
struct SubdeviceDiscoveryFailedState
{
    QString message;
};

using SubdeviceDiscoveryState =
    std::variant<SubdeviceDiscoveryInitialState, SubdeviceDiscoveryLoadingState,
                 SubdeviceDiscoverySuccessState, SubdeviceDiscoveryFailedState>;

class SubdeviceDiscoveryBloc : public common::StateHolder<SubdeviceDiscoveryState>
{
    Q_OBJECT

public:
    explicit SubdeviceDiscoveryBloc(OpenDAQRepository& repository, QObject* parent = nullptr);

    QCoro::Task<> add(SubdeviceDiscoveryStartEvent event);
    const QList<OpenDAQDevice>& devices() const { return m_devices; }

private:
    OpenDAQRepository& m_repository;
    QList<OpenDAQDevice> m_devices;
};

} // namespace connection
