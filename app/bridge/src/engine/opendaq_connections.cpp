/*
 * Connects, disconnects, discovers and groups devices by calling the plug-in's binding table and
 * turning its C records into Qt values. Each operation first asks instanceRule(), and a result
 * from it ends the operation before the plug-in is touched. Most plug-in calls run inside
 * callOrRefuse, so an exception and a plain refusal take the same path. The plug-in's own lists in
 * m_context are the source of truth: m_connectedDevices and m_deviceStatusCallbacks mirror them
 * and are trimmed by keepDevicesThePluginHolds after calls that can shrink them. Records the
 * plug-in fills for a single call are released by scope guards, so their contents have to be read
 * before the method returns.
 */
#include "engine/opendaq.h"

#include <QDebug>
#include <quorvanem/common/async.h>

namespace bridge {

namespace {

// The switch has no default, so a compiler can warn when a new ClientType is added without a case.
// A value outside the enumeration falls through to the last return and counts as CONTROL.
Client_Type nativeClientType(ClientType type)
{
    switch (type) {
    case ClientType::control:
        return Client_Type::CONTROL;
    case ClientType::exclusiveControl:
        return Client_Type::EXCLUSIVE_CONTROL;
    case ClientType::viewOnly:
        return Client_Type::VIEW_ONLY;
    }
    return Client_Type::CONTROL;
}

// An error on the engine's own side of a call counts as the plug-in's refusal.
template <typename Result, typename Call>
Result callOrRefuse(const char* what, Result refusal, Call&& call)
{
    // Result is deduced from the refusal argument: false makes it bool, -1 makes it int. The
    // refusal should therefore be a value the caller already treats as failure, because nothing
    // else tells it that an exception was caught; the text goes to the debug log only.
    try {
        return call();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error %1: %2")
                                  .arg(QLatin1String(what),
                                       QString::fromStdString(
                                           common::describeException(std::current_exception())));
        return refusal;
    }
}

// Each entry becomes its own const copy, so later changes to m_connectedDevices or
// m_discoveredDevices don't reach a list already handed out.
ConnectionInfoList shared(const QList<ConnectionInfo>& devices)
{
    ConnectionInfoList list;
    list.reserve(devices.size());
    for (const auto& device : devices)
        list.append(std::make_shared<const ConnectionInfo>(device));
    return list;
}

} // namespace

ConnectionInfo OpenDAQ::readConnected(const ::ConnectionInfo& record)
{
    // Passing false leaves isGroupedDevice unset here; connect() fills it in from its own
    // argument.
    ConnectionInfo info = readDiscovered(record, false);
    // The connected form has no capabilities or clients.
    info.serverCapabilities.clear();
    info.connectedClients.clear();
    // These three fields are filled only for connected devices. The id matters most, as it is the
    // key that ties a device to its status callback.
    info.id = text(record.id);
    info.canManipulateSubdevices = record.can_manipulate_subdevices;
    info.deviceManufacturer = text(record.device_manufacturer);
    return info;
}

ConnectionInfo OpenDAQ::readDiscovered(const ::ConnectionInfo& record, bool readGroupFlag)
{
    ConnectionInfo info;
    info.deviceAddress = text(record.device_address);
    info.deviceName = text(record.device_name);
    info.deviceConnectionString = text(record.device_connection_string);
    info.deviceSerialNumber = text(record.device_serial_number);
    info.deviceLocation = text(record.device_location);
    info.deviceModel = text(record.device_model);
    info.deviceIpv4 = text(record.device_ipv4);
    info.deviceIpv6 = text(record.device_ipv6);
    for (size_t index = 0; index < record.server_capability_count; ++index) {
        const OpenDAQServerCapability& capability = record.server_capabilities[index];
        // An address family the capability lacks yields an empty string, and its connection string
        // field isn't read at all.
        info.serverCapabilities.append(ServerCapability{
            text(capability.name),
            capability.has_ipv4 ? text(capability.connection_string_ipv4) : QString(),
            capability.has_ipv6 ? text(capability.connection_string_ipv6) : QString()});
    }
    for (size_t index = 0; index < record.connected_client_count; ++index)
        info.connectedClients.append(
            ConnectedClientInfo{text(record.connected_clients[index].client_type_name)});
    // Only discovery() asks for the flag. For the other callers the field keeps its default, so
    // "not reported" stays distinct from a value read from the record.
    if (readGroupFlag)
        info.isGroupedDevice = record.is_grouped_device;
    return info;
}

// Drops local devices and status callbacks whose id is no longer in the plug-in's connected list.
// With A and B known here and only B listed there, A leaves both collections. It never adds
// anything, so a device new to the plug-in has to be entered by connect().
void OpenDAQ::keepDevicesThePluginHolds()
{
    QSet<QString> held;
    const ::ConnectionInfoList& connected = m_context->connected_devices;
    // A null items pointer ends the loop at once and leaves held empty, which removes every local
    // entry.
    for (size_t index = 0; connected.items != nullptr && index < connected.count; ++index)
        held.insert(text(connected.items[index].id));
    m_connectedDevices.removeIf([&held](const ConnectionInfo& device) {
        // A device without an id is compared as the empty string, the same key connect() stores
        // its callback under. The two have to stay alike.
        return !held.contains(device.id.value_or(QString()));
    });
    common::OrderedMap<QString, DeviceStatusCallback> kept;
    for (const auto& [id, callback] : m_deviceStatusCallbacks) {
        if (held.contains(id))
            kept.insert({id, callback});
    }
    m_deviceStatusCallbacks = std::move(kept);
}

// The exception object is carried inside the result, not thrown, and its type tells the caller
// which limit was hit. UNDEFINED leaves the switch for the general failure, which connect() may
// replace with the plug-in's own text.
OpenDAQResult OpenDAQ::connectionFailure(Connection_Exception code)
{
    // A number outside the enumeration raises, as an engine fault.
    switch (native::fromValue<Connection_Exception>(static_cast<std::uint32_t>(code))) {
    case Connection_Exception::CONTROL_CLIENT_REJECTED:
        return OpenDAQResult::failure(std::make_shared<OpenDAQTooManyClientsException>());
    case Connection_Exception::CONNECTION_LIMIT_REACHED:
        return OpenDAQResult::failure(std::make_shared<OpenDAQConnectionLimitException>());
    case Connection_Exception::UNDEFINED:
        break;
    }
    return OpenDAQResult::failure(
        std::make_shared<OpenDAQFailedToConnectException>("Error connecting to device"));
}

OpenDAQResult OpenDAQ::connect(const QString& connectionString, AttributeCallback attributeCallback,
                               TreeCallback treeCallback, DeviceStatusCallback statusCallback,
                               bool grouped, ClientType clientType)
{
    if (auto refused = instanceRule())
        return *refused;
    // The plug-in writes no code for some failures; those read as undefined,
    // not as a rejected control client.
    Connection_Exception code = Connection_Exception::UNDEFINED;
    // The plug-in says why on its error stack (which drops its oldest entry when full).
    const ErrorStack& errors = m_context->error_stack;
    // Count and last text are both noted before the call because errors is a reference into the
    // context and shows the later state afterwards.
    const size_t errorsBefore = errors.count;
    const QString lastBefore = errorsBefore > 0 ? text(errors.items[errorsBefore - 1]) : QString();
    // The native text is built inside the lambda so that it outlives the plug-in call that uses
    // its pointer, and so that a failure while converting it also counts as a refusal.
    const bool connected = callOrRefuse("connecting to a device", false, [&] {
        const native::NativeText target(connectionString);
        return m_bindings->connect_to_device(m_context, target.get(), _deviceCoreEvents(),
                                             nativeClientType(clientType), &code, grouped);
    });
    if (!connected) {
        OpenDAQResult failure = connectionFailure(code);
        const QString last = errors.count > 0 ? text(errors.items[errors.count - 1]) : QString();
        // The last entry is used only if it is new. Going from 3 entries to 4 shows it by count; a
        // full stack keeps its count, so there a changed last text shows it. If neither differs,
        // the entry belongs to an earlier call and the general message stays.
        if (code == Connection_Exception::UNDEFINED && !last.isEmpty() &&
            (errors.count != errorsBefore || last != lastBefore))
            failure = OpenDAQResult::failure(
                std::make_shared<OpenDAQFailedToConnectException>(last.toStdString()));
        return failure;
    }

    // The handlers are replaced only after success, so a refused connection leaves the previous
    // ones in place.
    onAttributeChanged = std::move(attributeCallback);
    onTreeChanged = std::move(treeCallback);
    // Every connected device, the earlier ones included, is reported again.
    QList<ConnectionInfo> answer;
    for (size_t index = 0; index < m_context->connected_devices.count; ++index) {
        ConnectionInfo info = readConnected(m_context->connected_devices.items[index]);
        info.isGroupedDevice = grouped;
        m_deviceStatusCallbacks[info.id.value_or(QString())] = statusCallback;
        m_connectedDevices.append(info);
        m_bindings->get_instance_signals(m_context);
        answer.append(info);
    }
    rebuildComponentTree();
    return OpenDAQResult::success(QVariant::fromValue(shared(answer)));
}

OpenDAQResult OpenDAQ::disconnect(const QString& deviceId, bool grouped)
{
    if (auto refused = instanceRule())
        return *refused;
    const auto saved = m_deviceStatusCallbacks;
    // The map is emptied for the duration of the call, so a lookup in it meanwhile doesn't find
    // the callbacks registered before. Both outcomes below put the saved ones back.
    m_deviceStatusCallbacks.clear();
    // The fourth argument is true when the id contains "daqref". The match is case-sensitive and
    // may be anywhere in the id.
    const bool done = callOrRefuse("disconnecting a device", false, [&] {
        const native::NativeText id(deviceId);
        return m_bindings->disconnect_device(m_context, id.get(), true,
                                             deviceId.contains(QLatin1String("daqref")), grouped);
    });
    if (done) {
        // The plug-in may still hold other devices: theirs stay heard.
        m_deviceStatusCallbacks = saved;
        // Has to follow the restore: the full saved map comes back first, then the ids the plug-in
        // has let go are taken out.
        keepDevicesThePluginHolds();
        return OpenDAQResult::success(true);
    }
    // Saved callbacks are merged instead of assigned, so one registered under the same id during
    // the call wins over the saved one.
    for (const auto& [id, callback] : saved) {
        if (!m_deviceStatusCallbacks.contains(id))
            m_deviceStatusCallbacks.insert({id, callback});
    }
    // A refusal is still a successful result, holding false. Callers have to look at the value,
    // unlike with connect(), where a refusal is a failure.
    return OpenDAQResult::success(false);
}

OpenDAQResult OpenDAQ::connectSubdevice(const QString& groupDeviceId,
                                        const QString& connectionString, ClientType clientType)
{
    if (auto refused = instanceRule())
        return *refused;
    Connection_Exception code = Connection_Exception::UNDEFINED;
    const bool connected = callOrRefuse("connecting a sub-device", false, [&] {
        const native::NativeText group(groupDeviceId);
        const native::NativeText target(connectionString);
        return m_bindings->connect_to_subdevice(m_context, group.get(), target.get(),
                                                nativeClientType(clientType), &code);
    });
    // Here the failure rests on the code alone; the error stack isn't consulted as it is in
    // connect().
    if (!connected)
        return connectionFailure(code);
    rebuildComponentTree();
    // Success carries an empty list, so the caller learns of the new sub-device through the
    // rebuilt component tree and not from this answer.
    return OpenDAQResult::success(QVariant::fromValue(ConnectionInfoList{}));
}

OpenDAQResult OpenDAQ::disconnectSubdevice(const QString& groupDeviceId, const QString& subdevice)
{
    if (auto refused = instanceRule())
        return *refused;
    const bool done = callOrRefuse("disconnecting a sub-device", false, [&] {
        const native::NativeText group(groupDeviceId);
        const native::NativeText device(subdevice);
        return m_bindings->disconnect_subdevice(m_context, group.get(), device.get());
    });
    // As in disconnect(), a refusal comes back as success holding false.
    return OpenDAQResult::success(done);
}

OpenDAQResult OpenDAQ::discovery(bool includeReferenceDevices)
{
    if (auto refused = instanceRule())
        return *refused;
    // The plug-in's findings are read from the context's list, so there is no block to release
    // here, unlike in deviceDiscovery().
    m_bindings->discovery(m_context, includeReferenceDevices);
    QList<ConnectionInfo> devices;
    for (size_t index = 0; index < m_context->discovered_devices.count; ++index)
        devices.append(readDiscovered(m_context->discovered_devices.items[index], true));
    // Replaces the previous findings as a whole; devices that no longer answer disappear from the
    // list.
    m_discoveredDevices = devices;
    return OpenDAQResult::success(QVariant::fromValue(shared(devices)));
}

OpenDAQResult OpenDAQ::deviceDiscovery(const QString& parentDeviceId, bool includeReferenceDevices)
{
    if (auto refused = instanceRule())
        return *refused;
    ::ConnectionInfoList block{};
    // Released on both outcomes: a refusal may still have listed something.
    const native::OnScopeExit release([&] { m_bindings->free_connection_info_list(&block); });
    const bool listed = callOrRefuse("discovering devices", false, [&] {
        const native::NativeText parent(parentDeviceId);
        return m_bindings->device_discovery(m_context, parent.get(), includeReferenceDevices,
                                            &block);
    });
    if (!listed)
        return OpenDAQResult::generalFailure("Error getting available devices for " +
                                             parentDeviceId.toStdString());
    // The entries are converted while the block is still alive; the guard frees it when the method
    // returns. m_discoveredDevices is left alone, since these devices belong to one parent.
    QList<ConnectionInfo> devices;
    for (size_t index = 0; index < block.count; ++index)
        devices.append(readDiscovered(block.items[index], false));
    return OpenDAQResult::success(QVariant::fromValue(shared(devices)));
}

// Shared body of createMultidevice() and updateMultidevice(); update only chooses which plug-in
// function is called.
OpenDAQResult OpenDAQ::writeMultidevice(bool update, const QString& name,
                                        const QStringList& serialNumbers, ClientType clientType)
{
    if (auto refused = instanceRule())
        return *refused;
    F_String error{};
    // The guard captures error by reference, so it frees whatever the call has stored there by the
    // time the method ends, not the empty value it holds now.
    const native::OnScopeExit release([&] { m_bindings->free_f_string(error); });
    const int result = callOrRefuse("writing a device group", -1, [&] {
        const native::NativeText groupName(name);
        native::NativeTextList serials(serialNumbers);
        return update ? m_bindings->update_multidevice(m_context, groupName.get(), serials.record(),
                                                       nativeClientType(clientType), &error)
                      : m_bindings->create_multidevice(m_context, groupName.get(), serials.record(),
                                                       nativeClientType(clientType), &error);
    });
    // Both outcomes may have removed the root's devices and emptied the plug-in's list.
    keepDevicesThePluginHolds();
    // Zero and above are results and are passed on, so 0 is a success. Negative numbers are
    // refusals, including the -1 that stands in for an exception.
    if (result >= 0)
        return OpenDAQResult::success(qint64(result));
    // The message is copied into the result before the guard frees error, because the return value
    // is built before local objects are destroyed.
    return OpenDAQResult::generalFailure(text(error).toStdString());
}

OpenDAQResult OpenDAQ::createMultidevice(const QString& name, const QStringList& serialNumbers,
                                         ClientType clientType)
{
    return writeMultidevice(false, name, serialNumbers, clientType);
}

OpenDAQResult OpenDAQ::updateMultidevice(const QString& name, const QStringList& serialNumbers,
                                         ClientType clientType)
{
    return writeMultidevice(true, name, serialNumbers, clientType);
}

OpenDAQResult OpenDAQ::deleteMultidevice(const QString& name)
{
    if (auto refused = instanceRule())
        return *refused;
    F_String error{};
    const native::OnScopeExit release([&] { m_bindings->free_f_string(error); });
    // The plug-in answers with a plain yes or no here, so success holds true and a refusal becomes
    // a failure with the plug-in's text.
    const bool deleted = callOrRefuse("deleting a device group", false, [&] {
        const native::NativeText groupName(name);
        return m_bindings->delete_multidevice(m_context, groupName.get(), &error);
    });
    if (deleted)
        return OpenDAQResult::success(true);
    return OpenDAQResult::generalFailure(text(error).toStdString());
}

OpenDAQResult OpenDAQ::getGroupDeviceInfo()
{
    if (auto refused = instanceRule())
        return *refused;
    Multi_Device_Info record{};
    // Set up before the call so that the record is released on the failure return as well.
    const native::OnScopeExit release([&] { m_bindings->free_multi_device_info(&record); });
    if (!m_bindings->get_group_device_info(m_context, &record))
        return OpenDAQResult::generalFailure("Error retrieving group device serial number list");
    GroupDeviceInfo info;
    const Array_Of_F_String& configured = record.configured_serial_numbers;
    for (size_t index = 0; index < configured.count; ++index)
        info.serialNumbers.insert(text(configured.items[index]));
    const Array_Of_F_String& serials = record.connected_serial_numbers;
    const Array_Of_F_String& ids = record.connected_global_ids;
    // The two arrays are read as pairs and the shorter one sets the end. Serials S1, S1, S2 with
    // ids a, b, c give S1, S2 and a, c: b is skipped together with the repeated S1.
    for (size_t index = 0; index < serials.count && index < ids.count; ++index) {
        // A repeated serial number takes its id along, so the n-th id stays
        // the n-th serial number's.
        if (info.connectedSerialNumbers.insert(text(serials.items[index])).second)
            info.connectedDeviceIds.insert(text(ids.items[index]));
    }
    return OpenDAQResult::success(QVariant::fromValue(info));
}

} // namespace bridge
