#include "quorvane_m/config/device_configuration_bloc.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <stdexcept>

namespace config {

std::uint64_t tokenOf(const DeviceConfigurationState& state)
{
    return std::visit(
        [](const auto& held) -> std::uint64_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>,
                                         DeviceConfigurationInitialState>)
                return 0;
            else
                return held.token;
        },
        state);
}

DeviceConfigurationBloc::DeviceConfigurationBloc(connection::OpenDAQRepository& repository,
                                                 QObject* parent)
    : DeviceConfigurationBloc(
          [&repository](QString id) { return repository.saveConfiguration(std::move(id)); },
          [&repository](QString id, QString configuration) {
              return repository.loadConfiguration(std::move(id), std::move(configuration));
          },
          parent)
{}

DeviceConfigurationBloc::DeviceConfigurationBloc(Save save, Load load, QObject* parent)
    : StateHolder(DeviceConfigurationInitialState{}, parent), m_save(std::move(save)),
      m_load(std::move(load))
{}

QCoro::Task<> DeviceConfigurationBloc::add(DeviceConfigurationSaveEvent event)
{
    emitState(DeviceConfigurationSaveLoadingState{event.token});
    const QPointer<QObject> self(this);
    try {
        QString configuration = co_await m_save(event.deviceId);
        if (common::isAlive(self))
            emitState(DeviceConfigurationSaveSuccessState{std::move(configuration), event.token});
    } catch (...) {
        qDebug() << "Saving the device configuration failed:"
                 << common::describeException(std::current_exception()).c_str();
        if (common::isAlive(self))
            emitState(DeviceConfigurationSaveFailureState{event.token});
    }
}

QCoro::Task<> DeviceConfigurationBloc::add(DeviceConfigurationLoadEvent event)
{
    emitState(DeviceConfigurationLoadLoadingState{event.token});
    const QPointer<QObject> self(this);
    try {
        const bool loaded = co_await m_load(event.deviceId, event.configuration);
        if (!common::isAlive(self))
            co_return;
        if (loaded)
            emitState(DeviceConfigurationLoadSuccessState{event.token});
        else
            emitState(DeviceConfigurationLoadFailureState{
                QStringLiteral("Failed to load device configuration to device ") + event.deviceId,
                event.token});
    } catch (...) {
        const std::string text = common::describeException(std::current_exception());
        qDebug() << "Loading the device configuration failed:" << text.c_str();
        if (common::isAlive(self))
            emitState(
                DeviceConfigurationLoadFailureState{QString::fromStdString(text), event.token});
    }
}

namespace {

using Answer = bridge::detail::Completion<DeviceConfigurationState>;

// Listens for the token's ending state before `send` adds the event.
template <typename Success, typename Failure>
QCoro::Task<DeviceConfigurationState> awaitOwnAnswer(DeviceConfigurationBloc& bloc,
                                                     std::uint64_t token,
                                                     const std::function<QCoro::Task<>()>& send)
{
    auto answer = std::make_shared<Answer>();
    QObject listener;
    bloc.listen(&listener, [answer, token](const DeviceConfigurationState& state) {
        const bool ends =
            std::holds_alternative<Success>(state) || std::holds_alternative<Failure>(state);
        if (ends && tokenOf(state) == token && !answer->isCompleted())
            answer->complete(state);
    });
    QObject::connect(&bloc, &common::StateHolderBase::closed, &listener, [answer] {
        if (!answer->isCompleted())
            answer->fail(std::make_exception_ptr(std::runtime_error("the holder was closed")));
    });
    common::runDetached(send(), [answer](const std::exception_ptr& error) {
        if (!answer->isCompleted())
            answer->fail(error);
    });
    co_return co_await answer->wait();
}

} // namespace

QCoro::Task<DeviceConfigurationState> saveConfigurationOf(DeviceConfigurationBloc& bloc,
                                                          QString deviceId)
{
    const std::uint64_t token = bloc.nextToken();
    const std::function<QCoro::Task<>()> send = [&bloc, token, deviceId]() {
        return bloc.add(DeviceConfigurationSaveEvent{deviceId, token});
    };
    co_return co_await awaitOwnAnswer<DeviceConfigurationSaveSuccessState,
                                      DeviceConfigurationSaveFailureState>(bloc, token, send);
}

QCoro::Task<DeviceConfigurationState> loadConfigurationTo(DeviceConfigurationBloc& bloc,
                                                          QString deviceId, QString configuration)
{
    const std::uint64_t token = bloc.nextToken();
    const std::function<QCoro::Task<>()> send = [&bloc, token, deviceId, configuration]() {
        return bloc.add(DeviceConfigurationLoadEvent{deviceId, configuration, token});
    };
    co_return co_await awaitOwnAnswer<DeviceConfigurationLoadSuccessState,
                                      DeviceConfigurationLoadFailureState>(bloc, token, send);
}

} // namespace config
