// The XCP slave report: port and address of every XCP slave block and whether the inputs of its
// measurement blocks are connected.
#include "admin/device_lookup.h"
#include "c_api_guard.h"
#include "context/instance_access.h"
#include "growable_array.h"
#include "mossbrine/mossbrine_plugin.h"
#include "status/function_block_lists.h"
#include "strings/f_string.h"
#include "strings/string_lists.h"

#include <cstdio>

namespace mossbrine {

namespace {

constexpr std::string_view xcpSlaveType = "QNXcpSlave";

daq::PropertyObjectPtr objectValue(const daq::PropertyObjectPtr& owner, const char* name)
{
    return owner.getPropertyValue(name).asPtr<daq::IPropertyObject>();
}

// Devices store the port as an Int or as a text; either reads as its text. A value that is
// neither a number nor a text fails the block.
std::string portText(const daq::BaseObjectPtr& value)
{
    if (!value.assigned())
        return "No Port";
    if (value.supportsInterface<daq::IString>() || value.supportsInterface<daq::INumber>() ||
        value.supportsInterface<daq::IBoolean>())
        return value.toString();
    throw daq::InvalidTypeException("The TCP transport layer's \"Port\" is not a scalar.");
}

void fillTransportLayer(const daq::FunctionBlockPtr& block, XCP_Storing_Status& record)
{
    const auto useFallback = [&record](std::string_view text) {
        setText(record.port, text);
        setText(record.ip_address, text);
    };
    if (!block.hasProperty("TransportLayers"))
        return useFallback("No TransportLayers");
    const auto layers = objectValue(block, "TransportLayers");
    if (!layers.hasProperty("TcpTransportLayer"))
        return useFallback("No TcpTransportLayer");
    const auto tcp = objectValue(layers, "TcpTransportLayer");
    setText(record.ip_address, tcp.hasProperty("IpAddress")
                                   ? tcp.getPropertySelectionValue("IpAddress").toString()
                                   : std::string("No IpAddress"));
    setText(record.port,
            tcp.hasProperty("Port") ? portText(tcp.getPropertyValue("Port")) : "No Port");
}

bool inputConnected(const daq::FunctionBlockPtr& measurement)
{
    const auto status = measurement.getStatusContainer().getStatus("InputStatus");
    return status.getValue() != "Disconnected";
}

void getXcpStatus(const daq::FunctionBlockPtr& block, XCP_Storing_Status* record)
{
    setText(record->global_id, textOrEmpty(block.getGlobalId()));
    setText(record->name, textOrEmpty(block.getName()));
    fillTransportLayer(block, *record);
    const auto children = block.getFunctionBlocks();
    if (children.getCount() != 0)
        arrayReserve(record->measurements, children.getCount());
    for (const daq::FunctionBlockPtr child : children) {
        XCP_Measurement& measurement = arrayAppendZeroed(record->measurements);
        record->measurement_count = arrayLength(record->measurements);
        setText(measurement.name, textOrEmpty(child.getName()));
        setText(measurement.global_id, textOrEmpty(child.getGlobalId()));
        measurement.connected = inputConnected(child);
        measurement.number_of_channels = channelCountOf(child);
    }
    record->measurement_count = arrayLength(record->measurements);
}

// Appends one zeroed record and fills it; a failure leaves the record in the list, so that the
// release finds whatever was filled.
void appendStatusOf(XCP_Storing_Status_List& list, const daq::FunctionBlockPtr& block)
{
    XCP_Storing_Status& record = arrayAppendZeroed(list.items);
    list.count = arrayLength(list.items);
    getXcpStatus(block, &record);
}

// The device's XCP slave type, or null when the device offers none. SDK errors of the type
// query are reported on the standard error stream.
daq::FunctionBlockTypePtr xcpTypeOf(const daq::DevicePtr& device)
{
    daq::DictPtr<daq::IString, daq::IFunctionBlockType> types;
    const bool read = guardCApi(
        false,
        [&] {
            daq::IDict* offered = nullptr;
            daq::checkErrorInfo(device->getAvailableFunctionBlockTypes(&offered));
            types = daq::DictPtr<daq::IString, daq::IFunctionBlockType>::adopt(offered);
            return true;
        },
        [](const CaughtError& error) {
            if (error.fromSdk)
                std::fprintf(stderr, "%s\n", error.message.c_str());
        });
    if (!read)
        return nullptr;
    for (const auto& key : types.getKeyList()) {
        if (key == xcpSlaveType)
            return types.get(key);
    }
    return nullptr;
}

void resetList(XCP_Storing_Status_List& list)
{
    list.xcp_available = false;
    list.items = nullptr;
    list.count = 0;
}

} // namespace

} // namespace mossbrine

using namespace mossbrine;

bool get_xcp_status(AppContext* context, const char* deviceId, XCP_Storing_Status_List* list)
{
    if (!context || !deviceId || !list)
        return false;
    resetList(*list);
    const ConnectionInfo* entry = connectedEntryOf(*context, deviceId);
    if (!entry || !entry->device)
        return false;
    const bool filled = guardCApi(__func__, false, [&] {
        const daq::DevicePtr device(static_cast<daq::IDevice*>(entry->device));
        const auto type = xcpTypeOf(device);
        if (!type.assigned())
            return false;
        list->xcp_available = true;
        const auto typeId = type.getId();
        const auto ofXcpType = daq::search::Custom(
            daq::Function([typeId](const daq::BaseObjectPtr& component) -> daq::BaseObjectPtr {
                const auto block = component.asPtrOrNull<daq::IFunctionBlock>();
                const bool accepted = block.assigned() && block.getFunctionBlockType().assigned() &&
                                      block.getFunctionBlockType().getId() == typeId;
                return daq::Boolean(accepted);
            }));
        const auto blocks = device.getFunctionBlocks(ofXcpType);
        if (blocks.getCount() != 0)
            arrayReserve(list->items, blocks.getCount());
        for (const daq::FunctionBlockPtr block : blocks)
            appendStatusOf(*list, block);
        list->count = arrayLength(list->items);
        return true;
    });
    if (!filled) {
        free_xcp_storing_status_list(list);
        list->xcp_available = false;
    }
    return filled;
}

bool get_xcp_status_list(AppContext* context, ArrayOfStrings ids, XCP_Storing_Status_List* list)
{
    if (!context || !list)
        return false;
    resetList(*list);
    const bool filled = guardCApi(__func__, false, [&] {
        if (ids.count != 0)
            arrayReserve(list->items, ids.count);
        const auto instance = instanceOf(*context);
        for (size_t i = 0; ids.items && i < ids.count; ++i) {
            if (!ids.items[i])
                continue;
            const auto block =
                instance.findComponent(ids.items[i]).asPtrOrNull<daq::IFunctionBlock>();
            if (block.assigned())
                appendStatusOf(*list, block);
        }
        return true;
    });
    if (!filled)
        free_xcp_storing_status_list(list);
    return filled;
}

bool get_device_xcp_function_block_id_list(AppContext* context, const char* deviceId,
                                           Array_Of_F_String* ids)
{
    if (!context || !deviceId || !ids)
        return false;
    return guardCApi(__func__, false, [&] {
        return listFunctionBlockIdsOfType(*context, deviceId, *ids, xcpSlaveType);
    });
}

void free_xcp_storing_status_list(XCP_Storing_Status_List* list)
{
    guardCApiVoid(__func__, [&] {
        if (!list)
            return;
        for (size_t i = 0; list->items && i < list->count; ++i) {
            XCP_Storing_Status& record = list->items[i];
            for (F_String* text :
                 {&record.port, &record.ip_address, &record.name, &record.global_id})
                F_String_free(text);
            for (size_t m = 0; record.measurements && m < record.measurement_count; ++m) {
                F_String_free(&record.measurements[m].name);
                F_String_free(&record.measurements[m].global_id);
            }
            arrayFree(record.measurements);
            record.measurement_count = 0;
        }
        arrayFree(list->items);
        list->count = 0;
    });
}
