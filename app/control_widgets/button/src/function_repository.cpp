/*
 * Runs start and stop requests and tells the registered buttons the outcome. State reaches a
 * button in two ways: after its own request succeeds, and for all buttons at once when a lock map
 * arrives. Both store the last state per instrument id and send it through that id's channel. A
 * tap made by makeButtonTap enters through execute.
 */
#include "quorvane/button/function_repository.h"

#include <QDebug>

namespace instruments {

namespace {
constexpr const char* kRootDevice = "/quorvanem";
}

FunctionRepository::FunctionRepository(AcquisitionControl& control, common::ErrorSink onError,
                                       QObject* parent)
    : QObject(parent), m_control(control), m_onError(std::move(onError))
{
    subscribeLocks();
}

void FunctionRepository::execute(ButtonRequest request)
{
    common::runDetached(executeAwaited(std::move(request)), m_onError);
}

QCoro::Task<> FunctionRepository::executeAwaited(ButtonRequest request)
{
    // The repository can be destroyed while the request is awaited, so self is tested before any
    // member is touched again.
    QPointer<FunctionRepository> self(this);
    const std::string id = request.instrumentId;
    if (request.start) {
        const bool started = co_await m_control.startAcquisition(request.componentId);
        if (!self || !started)
            co_return;
        // After a start the button first shows on but locked, then off and unlocked, so the next
        // tap stops. Only the second state is stored; the locked one is passing.
        send(id, {true, ButtonState::on});
        store(id, {false, ButtonState::off});
    } else {
        const bool stopped = co_await m_control.stopAcquisition(request.componentId);
        if (!self || !stopped)
            co_return;
        send(id, {true, ButtonState::off});
        store(id, {false, ButtonState::on});
    }
    send(id, m_lastStates[id]);
}

void FunctionRepository::sendController(const std::string& instrumentId,
                                        std::shared_ptr<ButtonStateChannel> channel)
{
    // Dropping the old connection first keeps just one; with two, each lock map would be handled
    // twice.
    QObject::disconnect(m_lockSubscription);
    m_lockSubscription = {};
    const auto found = m_channels.find(instrumentId);
    // A view registers the same channel again for a new record. Closing it then would silence the
    // button for good.
    if (found != m_channels.end() && found->second != channel) {
        found->second->close();
        m_channels.erase(found);
    }
    m_channels[instrumentId] = std::move(channel);
    subscribeLocks();
}

std::optional<ButtonStateMessage> FunctionRepository::lastState(const std::string& id) const
{
    const auto found = m_lastStates.find(id);
    if (found == m_lastStates.end())
        return std::nullopt;
    return found->second;
}

bool FunctionRepository::isRegistered(const std::string& instrumentId) const
{
    // Also true for a closed channel, which stays in the map until another replaces it.
    return m_channels.contains(instrumentId);
}

void FunctionRepository::subscribeLocks()
{
    m_lockSubscription = connect(&m_control, &AcquisitionControl::devicesLockedChanged, this,
                                 &FunctionRepository::onDevicesLocked);
}

void FunctionRepository::onDevicesLocked(const QMap<QString, bool>& locked)
{
    // With no entries the loop below would find nothing unlocked and switch every button to stop.
    if (locked.isEmpty())
        return;
    // The root device's flag is ignored. With the root false and one device true the result is
    // off, so a tap stops; a single unlocked device gives on, so a tap starts.
    bool allLocked = true;
    for (auto it = locked.begin(); it != locked.end(); ++it)
        if (it.key() != QLatin1String(kRootDevice) && !it.value()) {
            allLocked = false;
            break;
        }
    const ButtonStateMessage message{false, allLocked ? ButtonState::off : ButtonState::on};
    // All states are stored before any is sent, so a receiver that asks lastState for another
    // button gets the new value.
    for (const auto& [id, channel] : m_channels)
        store(id, message);
    for (const auto& [id, channel] : m_channels)
        if (!channel->isClosed())
            channel->add(m_lastStates[id]);
}

void FunctionRepository::send(const std::string& instrumentId, const ButtonStateMessage& message)
{
    // A request that ends after its button went has nowhere to go.
    const auto found = m_channels.find(instrumentId);
    if (found != m_channels.end() && !found->second->isClosed())
        found->second->add(message);
}

void FunctionRepository::store(const std::string& instrumentId, const ButtonStateMessage& message)
{
    m_lastStates[instrumentId] = message;
}

std::function<void(ButtonState)>
makeButtonTap(FunctionRepository& repository,
              std::function<std::optional<QString>()> currentDeviceId, std::string instrumentId)
{
    // The handler may outlive the service; the tap then does nothing.
    QPointer<FunctionRepository> service(&repository);
    return [service, currentDeviceId = std::move(currentDeviceId),
            instrumentId = std::move(instrumentId)](ButtonState shown) {
        // Asked at each tap, so the request goes to the device connected at that moment.
        const auto device = currentDeviceId ? currentDeviceId() : std::nullopt;
        if (!device) {
            qDebug().noquote() << "Button" << QString::fromStdString(instrumentId)
                               << "tapped with no device connected";
            return;
        }
        if (service)
            service->execute({*device, shown == ButtonState::on, instrumentId});
    };
}

} // namespace instruments
