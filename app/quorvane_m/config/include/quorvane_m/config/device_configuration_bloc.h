#pragma once

// The one state holder of device configuration transfers for the whole run:
// a save reads the device's whole configuration, a load applies one. Each
// event carries a request token that its states carry back, so that a flow
// takes only its own answer from the holder that every flow shares.

#include "quorvanem/common/state_holder.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace connection {
class OpenDAQRepository;
}

namespace config {

struct DeviceConfigurationSaveEvent
{
    QString deviceId;
    std::uint64_t token = 0;
};
struct DeviceConfigurationLoadEvent
{
    QString deviceId;
    QString configuration;
    std::uint64_t token = 0;
};

// Without ==: every answer reaches the listeners, also a repeated one.
struct DeviceConfigurationInitialState
{};
struct DeviceConfigurationSaveLoadingState
{
    std::uint64_t token = 0;
};
struct DeviceConfigurationSaveSuccessState
{
    QString configuration;
    std::uint64_t token = 0;
};
struct DeviceConfigurationSaveFailureState
{
    std::uint64_t token = 0;
};
struct DeviceConfigurationLoadLoadingState
{
    std::uint64_t token = 0;
};
struct DeviceConfigurationLoadSuccessState
{
    std::uint64_t token = 0;
};
struct DeviceConfigurationLoadFailureState
{
    QString message;
    std::uint64_t token = 0;
};
using DeviceConfigurationState =
    std::variant<DeviceConfigurationInitialState, DeviceConfigurationSaveLoadingState,
                 DeviceConfigurationSaveSuccessState, DeviceConfigurationSaveFailureState,
                 DeviceConfigurationLoadLoadingState, DeviceConfigurationLoadSuccessState,
                 DeviceConfigurationLoadFailureState>;

// The token a state carries; 0 for the initial state.
std::uint64_t tokenOf(const DeviceConfigurationState& state);

class DeviceConfigurationBloc final : public common::StateHolder<DeviceConfigurationState>
{
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<QString>(QString deviceId)>;
    using Load = std::function<QCoro::Task<bool>(QString deviceId, QString configuration)>;

    explicit DeviceConfigurationBloc(connection::OpenDAQRepository& repository,
                                     QObject* parent = nullptr);
    DeviceConfigurationBloc(Save save, Load load, QObject* parent = nullptr);

    // A token no request has carried yet.
    std::uint64_t nextToken() { return ++m_lastToken; }

    // Handled as they come, without a queue.
    QCoro::Task<> add(DeviceConfigurationSaveEvent event);
    QCoro::Task<> add(DeviceConfigurationLoadEvent event);

private:
    Save m_save;
    Load m_load;
    std::uint64_t m_lastToken = 0;
};

// Adds the event and answers the first state that ends it: its token's
// success or failure. The listener is in place before the event goes out.
QCoro::Task<DeviceConfigurationState> saveConfigurationOf(DeviceConfigurationBloc& bloc,
                                                          QString deviceId);
QCoro::Task<DeviceConfigurationState> loadConfigurationTo(DeviceConfigurationBloc& bloc,
                                                          QString deviceId, QString configuration);

} // namespace config
