// The status of a device's recording blocks and XCP slave blocks.

#include "engine/opendaq.h"

namespace bridge {

OpenDAQResult OpenDAQ::getStoringStatus(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    Function_Block_Storing_Status_List list{};
    // Set up before the call, so a list the plug-in filled partly before failing is freed too. On
    // success the records are copied into Qt values first, because the return value is built
    // before this guard runs.
    const native::OnScopeExit release(
        [&] { m_bindings->free_function_block_storing_status_list(&list); });
    const native::NativeText id(deviceId);
    if (!m_bindings->get_storing_status(m_context, id.get(), &list))
        return OpenDAQResult::generalFailure("Failed to get storing status");
    return OpenDAQResult::success(QVariant::fromValue(readStoringStatus(list)));
}

// Copies the records so the result no longer depends on native memory. A null items pointer gives
// an empty block list, yet the system status is still read from the list.
SystemStoringStatus OpenDAQ::readStoringStatus(const Function_Block_Storing_Status_List& list)
{
    SystemStoringStatus status;
    if (list.items != nullptr) {
        for (size_t index = 0; index < list.count; ++index) {
            const Function_Block_Storing_Status& record = list.items[index];
            FunctionBlockStoringStatus block;
            block.id = text(record.function_block_id);
            block.name = text(record.function_block_name);
            block.filename = text(record.filename);
            block.storingLocation = text(record.storage_location);
            block.status = storingStatusFromValue(static_cast<std::uint32_t>(record.status));
            block.numberOfChannels = record.number_of_channels;
            block.localId = text(record.local_id);
            status.functionBlockStoringStatusList.append(block);
        }
    }
    status.systemStatus = storingStatusFromValue(static_cast<std::uint32_t>(list.system_status));
    return status;
}

// Shared by the storing and XCP id queries: the caller supplies the native call, and this method
// looks after the array, from zeroing it to freeing it on either outcome. Ids go into a set, so a,
// b, a comes out as two entries. A null items pointer after a successful call gives an empty set,
// not a failure.
OpenDAQResult OpenDAQ::readIdSet(const std::function<bool(Array_Of_F_String* ids)>& call,
                                 const std::string& failure)
{
    Array_Of_F_String ids{};
    const native::OnScopeExit release([&] { m_bindings->free_array_of_f_strings(&ids); });
    if (!call(&ids))
        return OpenDAQResult::generalFailure(failure);
    FunctionBlockIdSet set;
    if (ids.items != nullptr) {
        for (size_t index = 0; index < ids.count; ++index)
            set.insert(text(ids.items[index]));
    }
    return OpenDAQResult::success(QVariant::fromValue(set));
}

OpenDAQResult OpenDAQ::getDeviceStoringFunctionBlockIdList(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(deviceId);
    // readIdSet runs the lambda before it returns, so id, captured by reference, is still alive
    // when the plug-in reads it.
    return readIdSet(
        [&](Array_Of_F_String* ids) {
            return m_bindings->get_device_storing_function_block_id_list(m_context, id.get(), ids);
        },
        "Failed getting device storing function block ids: " + deviceId.toStdString());
}

OpenDAQResult OpenDAQ::getDeviceXcpFunctionBlockIdList(const QString& deviceId)
{
    if (auto refused = instanceRule())
        return *refused;
    const native::NativeText id(deviceId);
    return readIdSet(
        [&](Array_Of_F_String* ids) {
            return m_bindings->get_device_xcp_function_block_id_list(m_context, id.get(), ids);
        },
        "Failed getting device xcp function block ids: " + deviceId.toStdString());
}

// Serves both XCP queries, the one for a single block and the one for a set. A null list gives a
// status without blocks, not an error.
XcpStatus OpenDAQ::readXcpStatus(const XCP_Storing_Status_List& list)
{
    XcpStatus status;
    if (list.items == nullptr)
        return status;
    for (size_t index = 0; index < list.count; ++index) {
        const XCP_Storing_Status& record = list.items[index];
        XcpStoringStatus block;
        block.port = text(record.port);
        block.ipAddress = text(record.ip_address);
        block.name = text(record.name);
        block.globalId = text(record.global_id);
        // A block without a measurement array is still reported, with an empty list: two records
        // of which the first has null measurements give two entries, and the second keeps its
        // inputs in native order.
        if (record.measurements != nullptr) {
            for (size_t input = 0; input < record.measurement_count; ++input)
                block.measurements.append(XcpMeasurement{record.measurements[input].connected});
        }
        status.xcpStoringStatusList.append(block);
    }
    return status;
}

// Asks about one block but reads a whole list, so the result has the same type as that of
// getXcpStoringStatusList.
OpenDAQResult OpenDAQ::getXcpStatus(const QString& blockId)
{
    if (auto refused = instanceRule())
        return *refused;
    XCP_Storing_Status_List list{};
    const native::OnScopeExit release([&] { m_bindings->free_xcp_storing_status_list(&list); });
    const native::NativeText id(blockId);
    if (!m_bindings->get_xcp_status(m_context, id.get(), &list))
        return OpenDAQResult::generalFailure("Failed to get XCP status");
    return OpenDAQResult::success(QVariant::fromValue(readXcpStatus(list)));
}

OpenDAQResult OpenDAQ::getXcpStoringStatusList(const FunctionBlockIdSet& blockIds)
{
    if (auto refused = instanceRule())
        return *refused;
    XCP_Storing_Status_List list{};
    const native::OnScopeExit release([&] { m_bindings->free_xcp_storing_status_list(&list); });
    // Has to outlive the call, since the plug-in reads the ids through the record it hands out.
    // The set itself is used again for the failure text.
    native::NativeTextList ids(QStringList(blockIds.begin(), blockIds.end()));
    if (!m_bindings->get_xcp_status_list(m_context, ids.record(), &list))
        return OpenDAQResult::generalFailure(
            "Failed to get storing status list for function blocks in list " + idSetText(blockIds));
    return OpenDAQResult::success(QVariant::fromValue(readXcpStatus(list)));
}

} // namespace bridge
