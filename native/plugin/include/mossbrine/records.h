/* Every record that crosses the C API of mossbrine_plugin, shared by the library and the app's
 * binding. The app reads these records in place by byte offset, so their layouts are part of
 * the interface: natural alignment on a little-endian 64-bit platform, pinned by the static
 * assertions at the end of this header.
 *
 * Conventions:
 * - Texts are F_String records: short texts live inside the record, longer ones on the heap.
 * - Every list is a count and a pointer to element 0 of an stb dynamic array (its bookkeeping
 *   header lies just before element 0); the library creates, grows and frees these arrays.
 * - SDK objects (instance, devices, signals, readers) are plain object pointers (void*): one
 *   reference owned by the record that holds them.
 * - Enumerations are 32-bit. In C their constants carry the type name as prefix
 *   (ConnectionStatus_CONNECTED), because several share value names; in C++ they are scoped
 *   enumerations (ConnectionStatus::CONNECTED). */
#ifndef MOSSBRINE_RECORDS_H
#define MOSSBRINE_RECORDS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Qt's keyword macro would rename the field "signals"; code that reads the field from a file
 * that includes Qt needs QT_NO_KEYWORDS. */
#pragma push_macro("signals")
#undef signals

#ifdef __cplusplus
#define MOSSBRINE_ENUM(name, type) enum class name : type
#define MOSSBRINE_ENUMERATOR(name, value) value
#define MOSSBRINE_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define MOSSBRINE_ENUM(name, type)                                                                 \
    typedef type name;                                                                             \
    enum name##_values
#define MOSSBRINE_ENUMERATOR(name, value) name##_##value
#define MOSSBRINE_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Texts, text lists and errors ---------------------------------------------------------- */

/* Capacity of the inline buffer, without the terminator. */
#define F_STRING_INLINE_CAPACITY 22

typedef struct F_String
{
    bool is_heap;
    char* data; /* the heap buffer; for inline texts a stale hint, never read */
    size_t length;
    size_t capacity; /* 22 while inline; usable characters of the heap buffer otherwise */
    char inline_buffer[24];
} F_String;

typedef struct F_String_Builder
{
    char* data;
    size_t length;
    size_t capacity;
} F_String_Builder;

/* At most 100 messages, the newest last. */
typedef struct ErrorStack
{
    size_t count;
    F_String* items;
} ErrorStack;

typedef struct ArrayOfStrings
{
    size_t count;
    char** items;
} ArrayOfStrings;

typedef struct Array_Of_F_String
{
    size_t count;    /* records written */
    size_t capacity; /* records reserved */
    F_String* items;
} Array_Of_F_String;

/* code: 0 a message worded by the library, 1 the text of an SDK error, 2 the device is locked. */
typedef struct OpenDAQ_Error
{
    int32_t code;
    F_String message;
} OpenDAQ_Error;

/* ---- Devices: discovery and connections ---------------------------------------------------- */

MOSSBRINE_ENUM(Protocol_Type, int32_t){
    MOSSBRINE_ENUMERATOR(Protocol_Type, UNKNOWN) = -1,
    MOSSBRINE_ENUMERATOR(Protocol_Type, CONFIGURATION) = 0,
    MOSSBRINE_ENUMERATOR(Protocol_Type, CONFIGURATION_AND_STREAMING) = 1,
    MOSSBRINE_ENUMERATOR(Protocol_Type, STREAMING) = 2,
};

MOSSBRINE_ENUM(Client_Type, uint32_t){
    MOSSBRINE_ENUMERATOR(Client_Type, CONTROL) = 0,
    MOSSBRINE_ENUMERATOR(Client_Type, EXCLUSIVE_CONTROL) = 1,
    MOSSBRINE_ENUMERATOR(Client_Type, VIEW_ONLY) = 2,
};

MOSSBRINE_ENUM(Connection_Exception, uint32_t){
    MOSSBRINE_ENUMERATOR(Connection_Exception, CONTROL_CLIENT_REJECTED) = 0,
    MOSSBRINE_ENUMERATOR(Connection_Exception, UNDEFINED) = 1,
    MOSSBRINE_ENUMERATOR(Connection_Exception, CONNECTION_LIMIT_REACHED) = 2,
};

typedef struct OpenDAQServerCapability
{
    F_String name;
    F_String connection_string_ipv4;
    F_String connection_string_ipv6;
    bool has_ipv4;
    bool has_ipv6;
} OpenDAQServerCapability;

typedef struct Connected_Client_Info
{
    F_String address;
    Protocol_Type protocol_type;
    F_String protocol_name;
    F_String client_type_name;
    F_String host_name;
} Connected_Client_Info;

typedef struct ConnectionInfo
{
    void* device; /* the connected device (one owned reference), or null */
    F_String id;
    F_String device_address;
    F_String device_name;
    F_String device_connection_string;
    F_String device_serial_number;
    F_String device_location;
    F_String reserved_text;
    F_String device_model;
    F_String device_ipv4;
    F_String device_ipv6;
    uint64_t reserved;
    size_t server_capability_count;
    OpenDAQServerCapability* server_capabilities;
    Connected_Client_Info* connected_clients; /* note: items before count here */
    size_t connected_client_count;
    bool connected;
    bool can_manipulate_subdevices;
    bool is_grouped_device;
    F_String device_manufacturer;
} ConnectionInfo;

typedef struct ConnectionInfoList
{
    size_t count;
    ConnectionInfo* items;
} ConnectionInfoList;

typedef struct Multi_Device_Info
{
    Array_Of_F_String connected_serial_numbers;
    Array_Of_F_String configured_serial_numbers;
    Array_Of_F_String connected_global_ids;
} Multi_Device_Info;

/* ---- Events -------------------------------------------------------------------------------- */

typedef struct DeviceStructureItem
{
    F_String id;
    F_String name;
} DeviceStructureItem;

typedef struct DeviceStructureItemList
{
    size_t count;
    DeviceStructureItem* items;
} DeviceStructureItemList;

typedef struct DeviceStructure
{
    DeviceStructureItemList function_blocks;
    DeviceStructureItemList channels;
    DeviceStructureItemList devices;
    DeviceStructureItemList device;
    DeviceStructureItemList sync_components;
    bool can_add_devices;
    bool can_add_function_blocks;
} DeviceStructure;

typedef struct CoreEventChanges
{
    F_String global_id;
    F_String event_name;
    F_String attribute_name;
    F_String attribute_value;
    DeviceStructure device_structure;
} CoreEventChanges;

typedef struct CoreEventChangesList
{
    size_t count;
    CoreEventChanges* items;
} CoreEventChangesList;

MOSSBRINE_ENUM(ConnectionStatus, uint32_t){
    MOSSBRINE_ENUMERATOR(ConnectionStatus, UNDEFINED) = 0,
    MOSSBRINE_ENUMERATOR(ConnectionStatus, CONNECTED) = 1,
    MOSSBRINE_ENUMERATOR(ConnectionStatus, RECONNECTING) = 2,
    MOSSBRINE_ENUMERATOR(ConnectionStatus, UNRECOVERABLE) = 3,
};

MOSSBRINE_ENUM(SyncError, uint32_t){
    MOSSBRINE_ENUMERATOR(SyncError, UNDEFINED) = 0,
    MOSSBRINE_ENUMERATOR(SyncError, NONE) = 1,
    MOSSBRINE_ENUMERATOR(SyncError, ERROR) = 2,
};

MOSSBRINE_ENUM(SyncTracking, uint32_t){
    MOSSBRINE_ENUMERATOR(SyncTracking, UNDEFINED) = 0,
    MOSSBRINE_ENUMERATOR(SyncTracking, TRACKING) = 1,
    MOSSBRINE_ENUMERATOR(SyncTracking, FREE_RUNNING) = 2,
};

typedef struct DeviceStatusEvent
{
    F_String device_id;
    bool valid;
    ConnectionStatus connection_status;
    SyncError sync_error;
    SyncTracking sync_tracking;
} DeviceStatusEvent;

/* ---- Device administration ----------------------------------------------------------------- */

typedef struct NodeProperty NodeProperty;

typedef struct Device_Info
{
    NodeProperty* items; /* note: items before count */
    size_t count;
} Device_Info;

typedef struct Log_File_Info
{
    F_String id;
    F_String local_path;
    F_String name;
    F_String description;
    int64_t size;
    F_String encoding;
    F_String last_modified;
} Log_File_Info;

typedef struct Log_File_Info_Array
{
    Log_File_Info* items;
    size_t count;
} Log_File_Info_Array;

typedef struct LockedDevice
{
    F_String device_id;
    bool locked;
} LockedDevice;

typedef struct LockedDevicesList
{
    size_t count;
    LockedDevice* items;
} LockedDevicesList;

/* ---- Storing and XCP status ---------------------------------------------------------------- */

MOSSBRINE_ENUM(Storing_Status, uint32_t){
    MOSSBRINE_ENUMERATOR(Storing_Status, unavailable) = 0,
    MOSSBRINE_ENUMERATOR(Storing_Status, available) = 1,
    MOSSBRINE_ENUMERATOR(Storing_Status, notStoring) = 2,
    MOSSBRINE_ENUMERATOR(Storing_Status, continuous) = 3,
    MOSSBRINE_ENUMERATOR(Storing_Status, waitingForTrigger) = 4,
    MOSSBRINE_ENUMERATOR(Storing_Status, writingToFile) = 5,
};

typedef struct Function_Block_Storing_Status
{
    F_String function_block_id;
    F_String function_block_name;
    int64_t number_of_channels;
    F_String filename;
    F_String storage_location;
    Storing_Status status;
    F_String local_id;
} Function_Block_Storing_Status;

typedef struct Function_Block_Storing_Status_List
{
    Function_Block_Storing_Status* items;
    size_t count;
    Storing_Status system_status;
} Function_Block_Storing_Status_List;

typedef struct XCP_Measurement
{
    F_String name;
    F_String global_id;
    int64_t number_of_channels;
    bool connected;
} XCP_Measurement;

typedef struct XCP_Storing_Status
{
    F_String port;
    F_String ip_address;
    F_String name;
    F_String global_id;
    XCP_Measurement* measurements;
    size_t measurement_count;
} XCP_Storing_Status;

typedef struct XCP_Storing_Status_List
{
    bool xcp_available;
    XCP_Storing_Status* items;
    size_t count;
} XCP_Storing_Status_List;

/* ---- Component tree and properties --------------------------------------------------------- */

struct NodeProperty
{
    F_String property_json;
    F_String name;
    F_String value;
    F_String type;
    F_String possible_values;
    F_String unit;
    bool read_only;
    NodeProperty* children;
    size_t children_count;
    F_String suggested_values;
    double min_value;
    double max_value;
    int32_t item_type; /* core-type number, 0xFFFF when none */
    int32_t key_type;
};

typedef struct NodeAttributes
{
    F_String name;
    F_String description;
    bool active;
    F_String global_id;
    F_String local_id;
    F_String tags;
    bool visible;
    F_String statuses;
    F_String status_messages;
} NodeAttributes;

typedef struct TreeNode TreeNode;
struct TreeNode
{
    F_String parent_type;
    F_String type;
    F_String public_attribute;
    F_String domain_signal_id;
    F_String streamed_attribute;
    F_String related_signal_ids;
    F_String signal_descriptor;
    F_String domain_signal_descriptor;
    size_t node_properties_count;
    NodeProperty* node_properties;
    size_t children_count;
    TreeNode* children;
    size_t input_ports_count;
    TreeNode* input_ports;
    size_t signals_count;
    TreeNode* signals;
    size_t function_blocks_count;
    TreeNode* function_blocks;
    size_t extra_nodes_count;
    TreeNode* extra_nodes;
    NodeAttributes attributes;
};

typedef struct OpenDAQFunctionBlockType
{
    F_String id;
    F_String name;
    F_String description;
} OpenDAQFunctionBlockType;

typedef struct OpenDAQFunctionBlockTypeList
{
    size_t count;
    OpenDAQFunctionBlockType* items;
} OpenDAQFunctionBlockTypeList;

/* ---- Signal catalogue and latest values ---------------------------------------------------- */

MOSSBRINE_ENUM(Signal_Status, uint32_t){
    MOSSBRINE_ENUMERATOR(Signal_Status, SIGNAL_STATUS_OK) = 0,
    MOSSBRINE_ENUMERATOR(Signal_Status, SIGNAL_STATUS_ERROR) = 1,
};

typedef struct SignalInfo
{
    F_String id;
    F_String name;
    F_String measurement;
    F_String unit;
    F_String data_type;
    void* signal;        /* ISignal, one owned reference */
    void* packet_reader; /* IPacketReader or null, owned */
    uint64_t dimension_count;
    double min;
    double max;
    uint32_t reserved_word; /* keeps the flags at the offsets the app reads */
    bool active;
    bool used;
    bool is_stored;
    double sample_interval;
    F_String* tags;
    uint64_t tag_count;
    F_String local_id;
    Signal_Status status;
    F_String status_message;
    F_String device_global_id;
    bool non_linear_domain;
    void* tail_reader; /* ITailReader or null, owned */
    uint64_t reserved_tail;
} SignalInfo;

typedef struct SignalInfoList
{
    size_t count;
    SignalInfo* items;
} SignalInfoList;

MOSSBRINE_ENUM(My_Sample_Type_Enum, int32_t){
    MOSSBRINE_ENUMERATOR(My_Sample_Type_Enum, CT_INVALID) = -1,
    MOSSBRINE_ENUMERATOR(My_Sample_Type_Enum, CT_FLOAT) = 0,
    MOSSBRINE_ENUMERATOR(My_Sample_Type_Enum, CT_INT) = 1,
    MOSSBRINE_ENUMERATOR(My_Sample_Type_Enum, CT_BOOL) = 2,
    MOSSBRINE_ENUMERATOR(My_Sample_Type_Enum, CT_STRING) = 3,
};

typedef union LatestSignalValueUnion
{
    double as_double;
    int32_t as_int;     /* the low four bytes of as_int64 */
    int64_t as_int64;   /* CT_INT: the whole value */
    bool as_bool;
    char* as_string; /* a heap copy owned by the record */
} LatestSignalValueUnion;

typedef struct LatestSignalValue
{
    F_String id;
    LatestSignalValueUnion value;
    F_String unit;
    bool has_value;
    bool has_unit;
    My_Sample_Type_Enum sample_type;
    bool valid;
} LatestSignalValue;

typedef struct LatestSignalValueList
{
    LatestSignalValue* items; /* note: items before count */
    size_t count;
} LatestSignalValueList;

/* ---- Sample data --------------------------------------------------------------------------- */

MOSSBRINE_ENUM(DynamicArrayTypeEnum, uint32_t){
    MOSSBRINE_ENUMERATOR(DynamicArrayTypeEnum, DM_DOUBLE) = 0,
    MOSSBRINE_ENUMERATOR(DynamicArrayTypeEnum, DM_LONG_LONG) = 1,
    MOSSBRINE_ENUMERATOR(DynamicArrayTypeEnum, DM_NONE) = 2,
    MOSSBRINE_ENUMERATOR(DynamicArrayTypeEnum, DM_STRING) = 3,
};

typedef union DynamicArrayType
{
    double* doubles;
    long long* long_longs;
    char** strings;
} DynamicArrayType;

typedef struct DynamicArray
{
    size_t count;
    DynamicArrayType data;
    DynamicArrayTypeEnum data_type;
} DynamicArray;

/* A linear (equidistant) domain comes as linear_domain true with domain_start and domain_delta,
 * an empty domain_array and its data_type DM_LONG_LONG, the type of the ticks it was read from;
 * a reader of the map takes start and delta whenever linear_domain is set. */
typedef struct SignalData
{
    DynamicArray domain_array;
    DynamicArray value_array;
    bool linear_domain;
    double domain_start;
    double domain_delta;
} SignalData;

/* An entry of the stb string hash map behind SignalDataHashMap. */
typedef struct SignalDataHash
{
    char* key;
    SignalData* value;
} SignalDataHash;

typedef struct SignalDataHashMap
{
    size_t count;
    SignalDataHash* items;
} SignalDataHashMap;

/* The caller's block that fetch_data_in_place reads the reader groups' values into.
 * reserve: room for `count` doubles, asked at most once per call, before the first group read;
 * null keeps the values in the map. placed: the values of map entry `entry` (its position in
 * the header's items) lie at block[offset], `count` of them. Both run on the calling thread and
 * must not throw. */
typedef double* (*SampleBlockReserve)(void* user, size_t count);
typedef void (*SampleBlockPlaced)(void* user, size_t entry, size_t offset, size_t count);

typedef struct SampleBlockSink
{
    void* user;
    SampleBlockReserve reserve;
    SampleBlockPlaced placed;
} SampleBlockSink;

MOSSBRINE_ENUM(Multi_Reader_Error_Enum, uint32_t){
    MOSSBRINE_ENUMERATOR(Multi_Reader_Error_Enum, FAULTY_SIGNALS_ERROR) = 0,
};

typedef struct Multi_Reader_Faulty_Signals_Error
{
    F_String* signal_ids;
    size_t count;
    size_t reserved;
} Multi_Reader_Faulty_Signals_Error;

typedef union Multi_Reader_Error_Union
{
    Multi_Reader_Faulty_Signals_Error faulty_signals;
} Multi_Reader_Error_Union;

typedef struct Multi_Reader_Error
{
    Multi_Reader_Error_Enum type;
    Multi_Reader_Error_Union error;
} Multi_Reader_Error;

typedef struct Multi_Reader_Error_List
{
    Multi_Reader_Error* errors;
    size_t count;
    size_t reserved;
} Multi_Reader_Error_List;

/* A reader group; kept in the context, never handed to the app. */
typedef struct MultiReaderSignals
{
    void* reader; /* IMultiReader, owned, or null */
    double sample_interval;
    size_t signal_count;
    void** signals; /* ISignal, one owned reference each */
    F_String device_key;
    bool synchronized_once;
    void** value_buffers;
    void** domain_buffers;
    size_t* entry_indices;
    size_t scratch_capacity;
    double tick_scale;
    bool tick_scale_known;
} MultiReaderSignals;

/* An entry of the stb string hash map behind the context's rate map. */
typedef struct SignalRateEntry
{
    char* key;
    double value;
} SignalRateEntry;

/* ---- The context --------------------------------------------------------------------------- */

/* Called on SDK threads with one reference added to the sender (a component) and to the event
 * arguments; the receiver hands both to handle_core_event or handle_device_event. */
typedef void (*CoreEventCallback)(void* sender, void* event_args);

typedef struct AppContext
{
    void* instance;          /* the SDK instance, one owned reference; null when none was built */
    const char* module_path; /* not read after create_instance */
    SignalInfoList signals;
    uint64_t reserved[2];
    ConnectionInfoList discovered_devices;
    ConnectionInfoList connected_devices;
    ErrorStack error_stack;
    size_t reader_group_count;
    MultiReaderSignals* reader_groups;
    size_t signal_rate_count;
    SignalRateEntry* signal_rates;
    ArrayOfStrings requested_signal_ids;
    SignalDataHashMap data_map;
    bool readers_reset_pending;
    const char* documents_path; /* not read after create_instance */
    const char* serial_number;  /* not read after create_instance */
    int64_t config_request_timeout_ms;
    int64_t inactivity_timeout_ms;
} AppContext;

#ifdef __cplusplus
}
#endif

/* ---- Layouts the app relies on ------------------------------------------------------------- */

#define MOSSBRINE_PIN_SIZE(type, size)                                                             \
    MOSSBRINE_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define MOSSBRINE_PIN(type, field, offset)                                                         \
    MOSSBRINE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

MOSSBRINE_PIN_SIZE(bool, 1);

MOSSBRINE_PIN_SIZE(F_String, 56);
MOSSBRINE_PIN(F_String, is_heap, 0);
MOSSBRINE_PIN(F_String, data, 8);
MOSSBRINE_PIN(F_String, length, 16);
MOSSBRINE_PIN(F_String, capacity, 24);
MOSSBRINE_PIN(F_String, inline_buffer, 32);
MOSSBRINE_PIN_SIZE(ArrayOfStrings, 16);
MOSSBRINE_PIN(ArrayOfStrings, items, 8);
MOSSBRINE_PIN_SIZE(Array_Of_F_String, 24);
MOSSBRINE_PIN(Array_Of_F_String, items, 16);
MOSSBRINE_PIN_SIZE(ErrorStack, 16);
MOSSBRINE_PIN_SIZE(OpenDAQ_Error, 64);
MOSSBRINE_PIN(OpenDAQ_Error, message, 8);

MOSSBRINE_PIN_SIZE(AppContext, 200);
MOSSBRINE_PIN(AppContext, instance, 0);
MOSSBRINE_PIN(AppContext, signals, 16);
MOSSBRINE_PIN(AppContext, signals.items, 24);
MOSSBRINE_PIN(AppContext, discovered_devices, 48);
MOSSBRINE_PIN(AppContext, discovered_devices.items, 56);
MOSSBRINE_PIN(AppContext, connected_devices, 64);
MOSSBRINE_PIN(AppContext, connected_devices.items, 72);
MOSSBRINE_PIN(AppContext, error_stack, 80);
MOSSBRINE_PIN(AppContext, data_map, 144);
MOSSBRINE_PIN(AppContext, readers_reset_pending, 160);
MOSSBRINE_PIN(AppContext, config_request_timeout_ms, 184);
MOSSBRINE_PIN(AppContext, inactivity_timeout_ms, 192);

MOSSBRINE_PIN_SIZE(ConnectionInfo, 672);
MOSSBRINE_PIN(ConnectionInfo, id, 8);
MOSSBRINE_PIN(ConnectionInfo, device_address, 64);
MOSSBRINE_PIN(ConnectionInfo, device_name, 120);
MOSSBRINE_PIN(ConnectionInfo, device_connection_string, 176);
MOSSBRINE_PIN(ConnectionInfo, device_serial_number, 232);
MOSSBRINE_PIN(ConnectionInfo, device_location, 288);
MOSSBRINE_PIN(ConnectionInfo, reserved_text, 344);
MOSSBRINE_PIN(ConnectionInfo, device_model, 400);
MOSSBRINE_PIN(ConnectionInfo, device_ipv4, 456);
MOSSBRINE_PIN(ConnectionInfo, device_ipv6, 512);
MOSSBRINE_PIN(ConnectionInfo, server_capability_count, 576);
MOSSBRINE_PIN(ConnectionInfo, server_capabilities, 584);
MOSSBRINE_PIN(ConnectionInfo, connected_clients, 592);
MOSSBRINE_PIN(ConnectionInfo, connected_client_count, 600);
MOSSBRINE_PIN(ConnectionInfo, connected, 608);
MOSSBRINE_PIN(ConnectionInfo, can_manipulate_subdevices, 609);
MOSSBRINE_PIN(ConnectionInfo, is_grouped_device, 610);
MOSSBRINE_PIN(ConnectionInfo, device_manufacturer, 616);
MOSSBRINE_PIN_SIZE(ConnectionInfoList, 16);
MOSSBRINE_PIN_SIZE(OpenDAQServerCapability, 176);
MOSSBRINE_PIN(OpenDAQServerCapability, connection_string_ipv4, 56);
MOSSBRINE_PIN(OpenDAQServerCapability, connection_string_ipv6, 112);
MOSSBRINE_PIN(OpenDAQServerCapability, has_ipv4, 168);
MOSSBRINE_PIN(OpenDAQServerCapability, has_ipv6, 169);
MOSSBRINE_PIN_SIZE(Connected_Client_Info, 232);
MOSSBRINE_PIN(Connected_Client_Info, protocol_type, 56);
MOSSBRINE_PIN(Connected_Client_Info, protocol_name, 64);
MOSSBRINE_PIN(Connected_Client_Info, client_type_name, 120);
MOSSBRINE_PIN(Connected_Client_Info, host_name, 176);
MOSSBRINE_PIN_SIZE(Multi_Device_Info, 72);
MOSSBRINE_PIN(Multi_Device_Info, configured_serial_numbers, 24);
MOSSBRINE_PIN(Multi_Device_Info, connected_global_ids, 48);

MOSSBRINE_PIN_SIZE(CoreEventChangesList, 16);
MOSSBRINE_PIN_SIZE(CoreEventChanges, 312);
MOSSBRINE_PIN(CoreEventChanges, event_name, 56);
MOSSBRINE_PIN(CoreEventChanges, attribute_name, 112);
MOSSBRINE_PIN(CoreEventChanges, attribute_value, 168);
MOSSBRINE_PIN(CoreEventChanges, device_structure, 224);
MOSSBRINE_PIN_SIZE(DeviceStructure, 88);
MOSSBRINE_PIN(DeviceStructure, channels, 16);
MOSSBRINE_PIN(DeviceStructure, devices, 32);
MOSSBRINE_PIN(DeviceStructure, device, 48);
MOSSBRINE_PIN(DeviceStructure, sync_components, 64);
MOSSBRINE_PIN(DeviceStructure, can_add_devices, 80);
MOSSBRINE_PIN(DeviceStructure, can_add_function_blocks, 81);
MOSSBRINE_PIN_SIZE(DeviceStructureItem, 112);
MOSSBRINE_PIN_SIZE(DeviceStatusEvent, 72);
MOSSBRINE_PIN(DeviceStatusEvent, valid, 56);
MOSSBRINE_PIN(DeviceStatusEvent, connection_status, 60);
MOSSBRINE_PIN(DeviceStatusEvent, sync_error, 64);
MOSSBRINE_PIN(DeviceStatusEvent, sync_tracking, 68);

MOSSBRINE_PIN_SIZE(Device_Info, 16);
MOSSBRINE_PIN(Device_Info, count, 8);
MOSSBRINE_PIN_SIZE(Log_File_Info, 344);
MOSSBRINE_PIN(Log_File_Info, size, 224);
MOSSBRINE_PIN(Log_File_Info, encoding, 232);
MOSSBRINE_PIN(Log_File_Info, last_modified, 288);
MOSSBRINE_PIN_SIZE(Log_File_Info_Array, 16);
MOSSBRINE_PIN(Log_File_Info_Array, count, 8);
MOSSBRINE_PIN_SIZE(LockedDevice, 64);
MOSSBRINE_PIN(LockedDevice, locked, 56);
MOSSBRINE_PIN_SIZE(LockedDevicesList, 16);

MOSSBRINE_PIN_SIZE(Function_Block_Storing_Status, 296);
MOSSBRINE_PIN(Function_Block_Storing_Status, number_of_channels, 112);
MOSSBRINE_PIN(Function_Block_Storing_Status, filename, 120);
MOSSBRINE_PIN(Function_Block_Storing_Status, storage_location, 176);
MOSSBRINE_PIN(Function_Block_Storing_Status, status, 232);
MOSSBRINE_PIN(Function_Block_Storing_Status, local_id, 240);
MOSSBRINE_PIN_SIZE(Function_Block_Storing_Status_List, 24);
MOSSBRINE_PIN(Function_Block_Storing_Status_List, count, 8);
MOSSBRINE_PIN(Function_Block_Storing_Status_List, system_status, 16);
MOSSBRINE_PIN_SIZE(XCP_Storing_Status_List, 24);
MOSSBRINE_PIN(XCP_Storing_Status_List, items, 8);
MOSSBRINE_PIN(XCP_Storing_Status_List, count, 16);
MOSSBRINE_PIN_SIZE(XCP_Storing_Status, 240);
MOSSBRINE_PIN(XCP_Storing_Status, ip_address, 56);
MOSSBRINE_PIN(XCP_Storing_Status, name, 112);
MOSSBRINE_PIN(XCP_Storing_Status, global_id, 168);
MOSSBRINE_PIN(XCP_Storing_Status, measurements, 224);
MOSSBRINE_PIN(XCP_Storing_Status, measurement_count, 232);
MOSSBRINE_PIN_SIZE(XCP_Measurement, 128);
MOSSBRINE_PIN(XCP_Measurement, global_id, 56);
MOSSBRINE_PIN(XCP_Measurement, connected, 120);

MOSSBRINE_PIN_SIZE(TreeNode, 952);
MOSSBRINE_PIN(TreeNode, type, 56);
MOSSBRINE_PIN(TreeNode, domain_signal_id, 168);
MOSSBRINE_PIN(TreeNode, signal_descriptor, 336);
MOSSBRINE_PIN(TreeNode, domain_signal_descriptor, 392);
MOSSBRINE_PIN(TreeNode, node_properties_count, 448);
MOSSBRINE_PIN(TreeNode, node_properties, 456);
MOSSBRINE_PIN(TreeNode, children_count, 464);
MOSSBRINE_PIN(TreeNode, input_ports_count, 480);
MOSSBRINE_PIN(TreeNode, signals_count, 496);
MOSSBRINE_PIN(TreeNode, function_blocks_count, 512);
MOSSBRINE_PIN(TreeNode, extra_nodes_count, 528);
MOSSBRINE_PIN(TreeNode, attributes.name, 544);
MOSSBRINE_PIN(TreeNode, attributes.description, 600);
MOSSBRINE_PIN(TreeNode, attributes.active, 656);
MOSSBRINE_PIN(TreeNode, attributes.global_id, 664);
MOSSBRINE_PIN(TreeNode, attributes.local_id, 720);
MOSSBRINE_PIN(TreeNode, attributes.tags, 776);
MOSSBRINE_PIN(TreeNode, attributes.visible, 832);
MOSSBRINE_PIN(TreeNode, attributes.statuses, 840);
MOSSBRINE_PIN(TreeNode, attributes.status_messages, 896);
MOSSBRINE_PIN_SIZE(NodeProperty, 440);
MOSSBRINE_PIN(NodeProperty, name, 56);
MOSSBRINE_PIN(NodeProperty, value, 112);
MOSSBRINE_PIN(NodeProperty, type, 168);
MOSSBRINE_PIN(NodeProperty, possible_values, 224);
MOSSBRINE_PIN(NodeProperty, unit, 280);
MOSSBRINE_PIN(NodeProperty, read_only, 336);
MOSSBRINE_PIN(NodeProperty, children, 344);
MOSSBRINE_PIN(NodeProperty, children_count, 352);
MOSSBRINE_PIN(NodeProperty, suggested_values, 360);
MOSSBRINE_PIN(NodeProperty, min_value, 416);
MOSSBRINE_PIN(NodeProperty, max_value, 424);
MOSSBRINE_PIN(NodeProperty, item_type, 432);
MOSSBRINE_PIN(NodeProperty, key_type, 436);
MOSSBRINE_PIN_SIZE(OpenDAQFunctionBlockType, 168);
MOSSBRINE_PIN_SIZE(OpenDAQFunctionBlockTypeList, 16);

MOSSBRINE_PIN_SIZE(SignalInfo, 552);
MOSSBRINE_PIN(SignalInfo, data_type, 224);
MOSSBRINE_PIN(SignalInfo, dimension_count, 296);
MOSSBRINE_PIN(SignalInfo, min, 304);
MOSSBRINE_PIN(SignalInfo, max, 312);
MOSSBRINE_PIN(SignalInfo, active, 324);
MOSSBRINE_PIN(SignalInfo, used, 325);
MOSSBRINE_PIN(SignalInfo, is_stored, 326);
MOSSBRINE_PIN(SignalInfo, tags, 336);
MOSSBRINE_PIN(SignalInfo, tag_count, 344);
MOSSBRINE_PIN(SignalInfo, local_id, 352);
MOSSBRINE_PIN(SignalInfo, status, 408);
MOSSBRINE_PIN(SignalInfo, status_message, 416);
MOSSBRINE_PIN(SignalInfo, non_linear_domain, 528);
MOSSBRINE_PIN_SIZE(SignalInfoList, 16);
MOSSBRINE_PIN_SIZE(LatestSignalValue, 136);
MOSSBRINE_PIN(LatestSignalValue, value, 56);
MOSSBRINE_PIN(LatestSignalValue, unit, 64);
MOSSBRINE_PIN(LatestSignalValue, has_unit, 121);
MOSSBRINE_PIN(LatestSignalValue, sample_type, 124);
MOSSBRINE_PIN(LatestSignalValue, valid, 128);
MOSSBRINE_PIN_SIZE(LatestSignalValueList, 16);
MOSSBRINE_PIN(LatestSignalValueList, count, 8);

MOSSBRINE_PIN_SIZE(SignalDataHashMap, 16);
MOSSBRINE_PIN_SIZE(SignalDataHash, 16);
MOSSBRINE_PIN(SignalDataHash, value, 8);
MOSSBRINE_PIN_SIZE(SignalData, 72);
MOSSBRINE_PIN(SignalData, value_array, 24);
MOSSBRINE_PIN(SignalData, linear_domain, 48);
MOSSBRINE_PIN(SignalData, domain_start, 56);
MOSSBRINE_PIN(SignalData, domain_delta, 64);
MOSSBRINE_PIN_SIZE(DynamicArray, 24);
MOSSBRINE_PIN(DynamicArray, data, 8);
MOSSBRINE_PIN(DynamicArray, data_type, 16);
MOSSBRINE_PIN_SIZE(SampleBlockSink, 24);
MOSSBRINE_PIN(SampleBlockSink, reserve, 8);
MOSSBRINE_PIN(SampleBlockSink, placed, 16);
MOSSBRINE_PIN_SIZE(Multi_Reader_Error_List, 24);
MOSSBRINE_PIN(Multi_Reader_Error_List, count, 8);
MOSSBRINE_PIN_SIZE(Multi_Reader_Error, 32);
MOSSBRINE_PIN(Multi_Reader_Error, error.faulty_signals.signal_ids, 8);
MOSSBRINE_PIN(Multi_Reader_Error, error.faulty_signals.count, 16);

/* Every field of the catalogue record: the field order of the catalogue, at the offsets the app
 * reads, with reserved words filling the gaps. */
MOSSBRINE_PIN(SignalInfo, id, 0);
MOSSBRINE_PIN(SignalInfo, name, 56);
MOSSBRINE_PIN(SignalInfo, measurement, 112);
MOSSBRINE_PIN(SignalInfo, unit, 168);
MOSSBRINE_PIN(SignalInfo, signal, 280);
MOSSBRINE_PIN(SignalInfo, packet_reader, 288);
MOSSBRINE_PIN(SignalInfo, reserved_word, 320);
MOSSBRINE_PIN(SignalInfo, sample_interval, 328);
MOSSBRINE_PIN(SignalInfo, device_global_id, 472);
MOSSBRINE_PIN(SignalInfo, tail_reader, 536);
MOSSBRINE_PIN(SignalInfo, reserved_tail, 544);
MOSSBRINE_PIN_SIZE(LatestSignalValueUnion, 8);

#pragma pop_macro("signals")

#endif
