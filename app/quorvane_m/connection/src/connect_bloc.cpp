/*
 * Connects the app to one device at a time, disconnects it again and reports progress through
 * emitted states. Both add() overloads pass their work through m_events. A connect drops the
 * current device first, asks the bridge for a new one, picks the wanted entry from the answer,
 * merges it with discovered and stored data, and hands the record to the device repository before
 * settings and signals load. The coroutines hold a QPointer to the bloc and test it after waiting,
 * because the bloc can be destroyed while they are suspended. Connection errors become user texts;
 * storage and catalogue errors are logged and the connection stands.
 */
#include "quorvane_m/connection/connect_bloc.h"

#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvanem/common/async.h"

#include <QPointer>
#include <QRegularExpression>

namespace connection {

// The pattern is anchored, so just one leading prefix goes: "SocketException: refused" becomes
// "refused", while "Error: refused" stays as it is.
QString withoutExceptionPrefix(const QString& text)
{
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9_]*Exception: "));
    QString bare = text;
    bare.remove(prefix);
    return bare;
}

// The two limit errors have fixed sentences and ignore bridgeText. Other errors get the general
// sentence, followed by the bridge's own text or, when that is empty, the standard text for the
// error code.
QString connectRefusalText(bridge::ConnectionError error, const QString& bridgeText)
{
    switch (error) {
    case bridge::ConnectionError::tooManyClients:
        return QStringLiteral("Too many clients connected to the device.");
    case bridge::ConnectionError::connectionLimitReached:
        return QStringLiteral("The device's connection limit is reached.");
    default:
        break;
    }
    const QString detail = bridgeText.isEmpty()
                               ? QString::fromStdString(bridge::connectionErrorText(error))
                               : withoutExceptionPrefix(bridgeText);
    return QStringLiteral("Failed to connect to the device. Error: ") + detail;
}

// A message from the bridge wins over the error code, so a tooManyClients failure that carries a
// message shows that message and not the fixed sentence.
QString connectFailureText(const bridge::ConnectionFailure& failure)
{
    if (failure.message.isEmpty())
        return connectRefusalText(failure.error);
    return withoutExceptionPrefix(failure.message);
}

ConnectBloc::ConnectBloc(Dependencies dependencies, QObject* parent)
    : StateHolder(ConnectInitialState{}, parent), m_deps(dependencies)
{
    // Group membership can change while connected, so a tree change reloads the members. Without a
    // group id there is nothing to reload.
    connect(&m_deps.repository.facade(), &bridge::OpenDAQFlutter::onTreeChanged, this, [this] {
        if (isConnected() && m_deps.devices.deviceGroupId())
            common::runDetached(refreshGroupMembers(),
                                [](const std::exception_ptr& error) { shell::logError(error); });
    });
}

QCoro::Task<> ConnectBloc::add(ConnectToDeviceEvent event)
{
    // Named, not a temporary: this compiler destroys temporaries of a co_await's
    // arguments twice.
    auto call = [this, event = std::move(event)]() mutable {
        // Moving out of the capture is why the lambda is mutable; it also means the callable is
        // good for one run.
        return connectDevice(std::move(event));
    };
    co_await m_events.run<void>(std::move(call));
}

QCoro::Task<> ConnectBloc::add(DisconnectEvent)
{
    auto call = [this] {
        return disconnectDevice();
    };
    co_await m_events.run<void>(std::move(call));
}

// Returns the reason for a failure, or nullopt when the device was dropped, none was connected, or
// the bloc died meanwhile. It emits no state, so both the plain disconnect and the connect
// sequence can use it and word their own failure.
QCoro::Task<std::optional<QString>> ConnectBloc::disconnectCurrent(std::chrono::milliseconds limit)
{
    const auto device = m_deps.devices.device();
    if (!device)
        co_return std::nullopt;
    // A group is dropped by its group id. A device flagged as grouped but without a group id falls
    // back to its own id.
    const bool grouped = device->isGroupedDevice && m_deps.devices.deviceGroupId().has_value();
    const QString id = grouped ? *m_deps.devices.deviceGroupId() : device->id.value_or(QString());
    QPointer<ConnectBloc> self(this);
    int answer = 1;
    try {
        std::string what = "Disconnecting timed out";
        auto request = m_deps.repository.disconnect(id, grouped);
        answer = co_await common::withTimeout(std::move(request), limit, std::move(what));
    } catch (const std::exception& error) {
        // Just local data is used on this path, so it needs no check that the bloc still exists.
        co_return withoutExceptionPrefix(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return std::nullopt;
    if (answer != 0)
        co_return QStringLiteral("The device refused to disconnect.");
    // Reached after an answer of 0 and at no other time. Until then the repository keeps its
    // device, which keepRefusedDevice relies on.
    m_deps.devices.stop();
    m_deps.devices.clearDevice();
    m_deps.status.reset();
    co_return std::nullopt;
}

// With no device connected this still ends in DisconnectSuccessState and the disconnected signal,
// since disconnectCurrent reports no failure then.
QCoro::Task<> ConnectBloc::disconnectDevice()
{
    QPointer<ConnectBloc> self(this);
    emitState(DisconnectLoadingState{});
    const auto failure = co_await disconnectCurrent(m_disconnectLimit);
    if (!self)
        co_return;
    if (failure) {
        emitState(DisconnectFailedState{QStringLiteral("Failed to disconnect from the device. ") +
                                        *failure});
        // Follows the failed state, so listeners first see the error and then settle on the
        // connected state again.
        keepRefusedDevice();
        co_return;
    }
    emitState(DisconnectSuccessState{});
    Q_EMIT disconnected();
}

void ConnectBloc::keepRefusedDevice()
{
    // The failure has been told; the device is still connected, and every page that
    // reads the connection must go on treating it so until a disconnect succeeds.
    if (const auto device = m_deps.devices.device())
        emitState(ConnectToDeviceSuccessState{*device});
}

// Builds the record from the bridge's entry and fills its gaps from discovery, then from storage.
// With no model in the entry, "A" in discovery and "B" in storage, the result is "A". If discovery
// does not know the serial, the device carried by the event takes its place.
OpenDAQDevice ConnectBloc::mergedRecord(const bridge::ConnectionInfo& entry,
                                        const ConnectToDeviceEvent& event)
{
    OpenDAQDevice device = OpenDAQDevice::fromConnectionInfo(entry);
    const QString serial = device.deviceSerialNumber.value_or(QString());
    std::optional<OpenDAQDevice> discovered = m_deps.discovery.findBySerialNumber(serial);
    if (!discovered)
        discovered = event.device;
    std::optional<OpenDAQDevice> stored;
    try {
        stored = readMossbrineDeviceBySerialNumber(m_deps.storage, serial);
    } catch (...) {
        // An unreadable record is replaced by the fresh one.
        shell::logError(std::current_exception());
    }
    // Fills a field that is missing or empty and leaves a value that is already there. An empty
    // source value still lets the next source fill the field.
    const auto fill = [](std::optional<QString>& field, const std::optional<QString>& from) {
        if ((!field || field->isEmpty()) && from)
            field = from;
    };
    // The order sets the priority: what discovery fills, storage no longer changes.
    for (const auto* source : {discovered ? &*discovered : nullptr, stored ? &*stored : nullptr}) {
        if (!source)
            continue;
        fill(device.deviceName, source->deviceName);
        fill(device.deviceAddress, source->deviceAddress);
        fill(device.deviceConnectionString, source->deviceConnectionString);
        fill(device.deviceModel, source->deviceModel);
        fill(device.deviceManufacturer, source->deviceManufacturer);
        fill(device.deviceIpv4, source->deviceIpv4);
        fill(device.deviceIpv6, source->deviceIpv6);
        fill(device.deviceLocation, source->deviceLocation);
        fill(device.controlLayoutId, source->controlLayoutId);
        if (device.serverCapabilities.isEmpty())
            device.serverCapabilities = source->serverCapabilities;
        if (device.connectedClients.isEmpty())
            device.connectedClients = source->connectedClients;
    }
    if (stored) {
        // The stored views key wins: the device keeps its views across runs.
        if (stored->controlLayoutId && !stored->controlLayoutId->isEmpty())
            device.controlLayoutId = stored->controlLayoutId;
        // Taken from storage even if the entry brought its own count, unlike the fields filled
        // above.
        device.signalCount = stored->signalCount;
    }
    device.clientType = event.clientType;
    device.isGroupedDevice = event.grouped || entry.isGroupedDevice;
    device.isConnected = true;
    device.isDiscovered = true;
    device.connectionError = bridge::ConnectionError::noError;
    return device.withControlLayoutId();
}

// Rebuilds the whole member map from the bridge's answer and then updates the group's serial list.
// Errors pass to the caller, and both callers log them. The group device should be set before the
// call, because the members copy its client type.
QCoro::Task<> ConnectBloc::refreshGroupMembers()
{
    QPointer<ConnectBloc> self(this);
    const auto info = co_await m_deps.repository.getGroupDeviceInfo();
    if (!self)
        co_return;
    QMap<QString, OpenDAQDevice> members;
    // The two lists are matched by index and ids may be the shorter. With three serials and two
    // ids, the third member keeps the id discovery gave it, if there was one.
    const auto& serials = info.connectedSerialNumbers.values_container();
    const auto& ids = info.connectedDeviceIds.values_container();
    for (qsizetype i = 0; i < qsizetype(serials.size()); ++i) {
        const QString serial = serials[i];
        OpenDAQDevice member =
            m_deps.discovery.findBySerialNumber(serial).value_or(OpenDAQDevice{});
        member.deviceSerialNumber = serial;
        if (i < qsizetype(ids.size()))
            member.id = ids[i];
        member.isConnected = true;
        member.clientType =
            m_deps.devices.device() ? m_deps.devices.device()->clientType : ClientType::control;
        members.insert(serial, member);
    }
    m_deps.devices.setConnectedSubDevices(std::move(members));
    // The group is a copy, so the new serial list takes effect through setDevice.
    if (auto group = m_deps.devices.device()) {
        QStringList all;
        for (const QString& serial : info.serialNumbers.values_container())
            all << serial;
        group->groupSerialNumbers = all;
        m_deps.devices.setDevice(std::move(*group));
    }
}

// Runs the connect sequence in numbered steps. A failure up to the choice of the entry ends in
// ConnectToDeviceFailedState; from then on errors are logged and the sequence goes on to success.
// A previous device that was dropped is not restored if the new connect fails.
QCoro::Task<> ConnectBloc::connectDevice(ConnectToDeviceEvent event)
{
    QPointer<ConnectBloc> self(this);
    // An explicit string wins over the one in the device record; if both are missing, an empty
    // string is passed on.
    QString connectionString = event.connectionString;
    if (connectionString.isEmpty() && event.device)
        connectionString = event.device->deviceConnectionString.value_or(QString());
    emitState(ConnectToDeviceLoadingState{connectionString});

    // 1. Never two devices at once.
    QString disconnectedFirst;
    // A copy, because its name is still needed after disconnectCurrent has cleared the repository.
    if (const auto previous = m_deps.devices.device()) {
        const auto failure = co_await disconnectCurrent(m_disconnectLimit);
        if (!self)
            co_return;
        if (failure) {
            emitState(ConnectToDeviceFailedState{
                QStringLiteral("Failed to disconnect from the current device. ") + *failure,
                bridge::ConnectionError::undefined});
            keepRefusedDevice();
            co_return;
        }
        Q_EMIT disconnected();
        // Put before later failure texts so the user learns the old device is gone, as in "Rig was
        // disconnected first. Too many clients connected to the device."
        disconnectedFirst = QStringLiteral("%1 was disconnected first. ")
                                .arg(previous->deviceName.value_or(QString()).isEmpty()
                                         ? QStringLiteral("The previous device")
                                         : *previous->deviceName);
    }

    // 2.
    bridge::ConnectionResult result;
    try {
        co_await m_deps.repository.ready();
        result =
            co_await m_deps.repository.connect(connectionString, event.clientType, event.grouped);
    } catch (const std::exception& error) {
        if (self)
            emitState(ConnectToDeviceFailedState{
                disconnectedFirst + connectRefusalText(bridge::ConnectionError::undefined,
                                                       QString::fromUtf8(error.what())),
                bridge::ConnectionError::undefined});
        co_return;
    }
    if (!self)
        co_return;
    // A refusal comes back as a value and keeps its error code; a thrown exception is handled
    // above with the undefined code.
    if (const auto* failure = std::get_if<bridge::ConnectionFailure>(&result)) {
        emitState(ConnectToDeviceFailedState{disconnectedFirst + connectFailureText(*failure),
                                             failure->error});
        co_return;
    }

    // 3. The engine may repeat earlier devices: take the requested one.
    const auto& devices = std::get<bridge::ConnectionSuccess>(result).devices;
    const QString serial =
        event.device ? event.device->deviceSerialNumber.value_or(QString()) : QString();
    std::shared_ptr<const bridge::ConnectionInfo> entry;
    // There is no break, so among repeated matches the last one wins.
    for (const auto& candidate : devices) {
        if (event.grouped ? candidate->id == QLatin1String(kGroupEntryId)
                          : candidate->deviceConnectionString == connectionString)
            entry = candidate;
    }
    // Falls back to the serial, here with the first match winning. A typed string brings no
    // device, so its serial is empty and this loop finds nothing.
    for (const auto& candidate : devices) {
        if (!entry && !serial.isEmpty() && candidate->deviceSerialNumber == serial)
            entry = candidate;
    }
    // Last resort: the final entry. After this, entry is null just when the list is empty.
    if (!entry && !devices.isEmpty())
        entry = devices.back();
    if (!entry) {
        emitState(ConnectToDeviceFailedState{
            disconnectedFirst + connectRefusalText(bridge::ConnectionError::noDevicesConnected),
            bridge::ConnectionError::noDevicesConnected});
        co_return;
    }

    // 4.
    OpenDAQDevice device = mergedRecord(*entry, event);
    // A group needs a non-empty id, so the connection string stands in for a missing serial. The
    // group id later steers the disconnect, the tree updates and the settings key; a single device
    // clears it so that none remains from an earlier group.
    if (event.grouped) {
        if (!device.deviceSerialNumber || device.deviceSerialNumber->isEmpty())
            device.deviceSerialNumber = connectionString;
        m_deps.devices.setDeviceGroupId(device.deviceSerialNumber);
    } else {
        m_deps.devices.setDeviceGroupId(std::nullopt);
    }
    try {
        writeMossbrineDevice(m_deps.storage, device);
    } catch (...) {
        shell::logError(std::current_exception());
    }
    // Set before refreshGroupMembers, which reads the current device for its client type and
    // writes the serial list back into it.
    m_deps.devices.setDevice(device);
    m_deps.discovery.refreshStored();
    if (event.grouped) {
        try {
            co_await refreshGroupMembers();
        } catch (...) {
            shell::logError(std::current_exception());
        }
        if (!self)
            co_return;
    }

    // 5.
    m_deps.devices.start();
    m_deps.status.reset();

    // 6.
    const QString settingsKey =
        m_deps.devices.deviceGroupId().value_or(device.deviceSerialNumber.value_or(QString()));
    // Missing or unreadable settings become defaults, so those of the previous device do not carry
    // over. This comes before the cubit reads them below.
    try {
        m_deps.appSettings.appSettings =
            m_deps.storage.readAppSettings(settingsKey).value_or(shell::AppSettings{});
    } catch (...) {
        m_deps.appSettings.appSettings = shell::AppSettings{};
        shell::logError(std::current_exception());
    }
    co_await m_deps.settingsCubit.readAppSettings();
    if (!self)
        co_return;

    // 7. A catalogue that cannot be read leaves the connection standing.
    try {
        // A loader that has been set replaces the plain getSignals request.
        if (m_loadCatalogue) {
            auto load = m_loadCatalogue();
            co_await std::move(load);
        } else {
            auto catalogue = m_deps.repository.getSignals(QStringList());
            co_await std::move(catalogue);
        }
    } catch (...) {
        shell::logError(std::current_exception());
    }
    if (!self)
        co_return;

    // Reads the device back from the repository because refreshGroupMembers may have added the
    // group's serials since the local record was made.
    emitState(ConnectToDeviceSuccessState{m_deps.devices.device().value_or(device)});
    // 8.
    if (event.page && m_openPage)
        m_openPage(*event.page);
}

} // namespace connection
