/* The flat C API of mossbrine_plugin, which the app binds by name. Every function catches
 * everything: failures come back as a false or empty result, an error text or an entry of the
 * context's error stack, never as an exception. The caller allocates every out-record zeroed
 * and releases what the library put into it with the matching release function. */
#ifndef MOSSBRINE_PLUGIN_H
#define MOSSBRINE_PLUGIN_H

#include "mossbrine/records.h"
#include "quorvane/platform/plugin_registrar_c.h"

#define MOSSBRINE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Registration with the host runner; its channel answers every call "not implemented". */
MOSSBRINE_API void MossbrinePluginCApiRegisterWithRegistrar(QuorvanePluginRegistrarRef registrar);

/* Texts and text lists. */
MOSSBRINE_API const char* F_String_cstr(const F_String* text);
MOSSBRINE_API void F_String_free(F_String* text);
MOSSBRINE_API void free_f_string(F_String text);
MOSSBRINE_API void free_array_of_f_strings(Array_Of_F_String* list);
MOSSBRINE_API void free_char_pointer(char* text);

/* Context and instance. */
MOSSBRINE_API AppContext create_instance(const char* module_path, const char* documents_path,
                                         CoreEventCallback core_event_callback,
                                         const char* serial_number);
MOSSBRINE_API bool is_assigned(void* instance);
MOSSBRINE_API void set_connection_timeouts(AppContext* context, int64_t request_timeout_ms,
                                           int64_t inactivity_timeout_ms);
MOSSBRINE_API void free_context(AppContext* context);

/* Discovery. discovery lists the reachable devices first and after them one group entry per
 * stored device group of the local root device (is_grouped_device true, id "/quorvanem"), in
 * the root's order of its configurations. */
MOSSBRINE_API void discovery(AppContext* context, bool include_reference_devices);
MOSSBRINE_API bool device_discovery(AppContext* context, const char* global_id,
                                    bool include_reference_devices, ConnectionInfoList* output);
MOSSBRINE_API void free_connection_info_list(ConnectionInfoList* list);
MOSSBRINE_API int64_t get_available_devices_count(AppContext* context, const char* global_id);

/* Connecting devices: a device by connection string, or (grouped) a device group by its
 * configuration name. On false, exception_out tells why. */
MOSSBRINE_API bool connect_to_device(AppContext* context, const char* connection_string,
                                     CoreEventCallback device_callback, Client_Type client_type,
                                     Connection_Exception* exception_out, bool grouped);

/* Configuration texts. An id that is a leading part of "/quorvanem" (the empty text included)
 * names the local root device. The text save_configuration hands out is released with
 * free_char_pointer. */
MOSSBRINE_API bool save_instance_configuration(AppContext* context, F_String* configuration,
                                               F_String* error);
MOSSBRINE_API bool load_instance_configuration(AppContext* context, const char* configuration,
                                               F_String* error);
MOSSBRINE_API bool save_configuration(AppContext* context, const char* global_id, char** output);
MOSSBRINE_API bool load_configuration(AppContext* context, const char* global_id,
                                      const char* configuration);
MOSSBRINE_API bool get_current_device_configuration(AppContext* context, const char* global_id,
                                                    F_String* output);

/* Core and device events. */
MOSSBRINE_API bool handle_core_event(AppContext* context, void* sender, void* event_args,
                                     CoreEventChangesList* output);
MOSSBRINE_API void free_core_event_changes_list(CoreEventChangesList list);
MOSSBRINE_API void free_device_structure(DeviceStructure structure);
MOSSBRINE_API bool handle_device_event(AppContext* context, void* sender, void* event_args,
                                       DeviceStatusEvent* output);
MOSSBRINE_API void free_device_status_event(DeviceStatusEvent* event);

/* ---- Signals and live data ------------------------------------------------------------------ */

/* Signal catalogue, channel signals and tags. */
MOSSBRINE_API bool get_instance_signals(AppContext* context);
MOSSBRINE_API bool get_channel_signals(AppContext* context, const char* channel_id,
                                       Array_Of_F_String* signals, OpenDAQ_Error* error);
MOSSBRINE_API bool get_instance_channel_tags(AppContext* context, Array_Of_F_String* tags,
                                             OpenDAQ_Error* error);

/* Latest values. */
MOSSBRINE_API bool get_latest_signal_value(AppContext* context, const char* signal_id,
                                           LatestSignalValue* record);
MOSSBRINE_API bool get_multiple_latest_signal_value(AppContext* context, const char** signal_ids,
                                                    size_t count, LatestSignalValueList* list);
MOSSBRINE_API bool get_component_signals_recursive_values(AppContext* context,
                                                          const char* function_block_id,
                                                          LatestSignalValueList* list);
MOSSBRINE_API void free_latest_signal_value_list(LatestSignalValueList* list);

/* Samples: fetch_data fills the library's sample map and copies its header into *map; what the
 * header points to stays valid until the next fetch_data on the same context.
 * - A reader group that cannot be read sets *error_flag and adds one FAULTY_SIGNALS_ERROR
 *   record with the group's signal ids, in the catalogue's form (the ids the caller requested);
 *   the samples of that call are then not to be used. A group whose reader failed for good gets
 *   new readers on the next call, so at most one call is lost.
 * - Explicit domain times (linear_domain false, domain count = sample count) are DM_LONG_LONG
 *   while every scaled time is a whole number, and DM_DOUBLE otherwise (a scale below 1 keeps
 *   its fractions). A linear domain carries DM_LONG_LONG as its tag, with domain_start and
 *   domain_delta in the same unit as the explicit times. */
MOSSBRINE_API bool fetch_data(AppContext* context, ArrayOfStrings* signal_ids, bool* error_flag,
                              Multi_Reader_Error_List* errors, SignalDataHashMap* map);
/* fetch_data, with every reader group's values read straight into the caller's block (sink):
 * an entry placed there has an empty value_array and its samples in the block; its domain is
 * in the map as with fetch_data. Packet-read signals stay in the map. A null sink, or a reserve
 * that answers null, gives exactly fetch_data. */
MOSSBRINE_API bool fetch_data_in_place(AppContext* context, ArrayOfStrings* signal_ids,
                                       bool* error_flag, Multi_Reader_Error_List* errors,
                                       SignalDataHashMap* map, const SampleBlockSink* sink);
MOSSBRINE_API void reset_readers(AppContext* context);
MOSSBRINE_API void free_multi_reader_error_list(Multi_Reader_Error_List* list);
MOSSBRINE_API void free_value_array(DynamicArray* array);
MOSSBRINE_API void free_domain_array(DynamicArray* array);

/* Acquisition: Operation (start) or SafeOperation (stop) of a device, or of every device under
 * the local root for an id that is a leading part of "/quorvanem". Under the root, start still
 * locks a device that refused Operation and goes on with the next one, but answers false, with
 * one error-stack entry naming each device that refused. */
MOSSBRINE_API bool start(AppContext* context, const char* device_id);
MOSSBRINE_API bool stop(AppContext* context, const char* device_id);

/* ---- Component tree, writes, calls, function blocks and input ports ------------------------ */

/* Component tree and tree queries. An id that is a leading part of "/quorvanem" (the empty text
 * included) names the local root device. */
MOSSBRINE_API void free_tree_node(TreeNode* node);
MOSSBRINE_API bool get_status_subtree(AppContext* context, const char* global_id, TreeNode* node);
MOSSBRINE_API bool get_component(AppContext* context, const char* global_id, TreeNode* node);
MOSSBRINE_API bool get_device_channels_and_function_blocks(AppContext* context,
                                                           const char* global_id,
                                                           DeviceStructure* record);
/* The channels that carry the tag (exact text) as complete nodes; *nodes is null when there are
 * none. Release them with free_instance_tag_channels. */
MOSSBRINE_API bool get_instance_tag_channels(AppContext* context, const char* tag, TreeNode** nodes,
                                             size_t* count);
/* Releases the nodes of get_instance_tag_channels and their array. */
MOSSBRINE_API void free_instance_tag_channels(TreeNode* nodes, size_t count);

/* Property and attribute writes; a write to a component of a locked device is refused with
 * code 2. */
MOSSBRINE_API bool set_property(AppContext* context, const char* component_id,
                                const char* property_name, const char* value, OpenDAQ_Error* error);
MOSSBRINE_API bool set_attribute(AppContext* context, const char* component_id,
                                 const char* attribute_name, const char* value,
                                 OpenDAQ_Error* error);
MOSSBRINE_API void component_begin_update(AppContext* context, const char* component_id);
MOSSBRINE_API void component_end_update(AppContext* context, const char* component_id);

/* Function and procedure calls; arguments are JSON text, "" for none. */
MOSSBRINE_API bool run_function(AppContext* context, const char* component_id,
                                const char* function_name, const char* arguments, char** result);
MOSSBRINE_API bool run_procedure(AppContext* context, const char* component_id,
                                 const char* procedure_name, const char* arguments,
                                 F_String* error);

/* Function blocks. */
MOSSBRINE_API bool add_function_block(AppContext* context, const char* parent_id,
                                      const char* type_id, char** new_id);
MOSSBRINE_API bool remove_function_block(AppContext* context, const char* parent_id,
                                         const char* block_id);
MOSSBRINE_API bool get_available_function_block_types(AppContext* context, const char* component_id,
                                                      OpenDAQFunctionBlockTypeList* list);
MOSSBRINE_API void free_open_daq_function_block_type_list(OpenDAQFunctionBlockTypeList* list);

/* Input ports, addressed by their position in the block's list. */
MOSSBRINE_API bool assign_input_port(AppContext* context, size_t port_index, const char* block_id,
                                     const char* signal_id);
MOSSBRINE_API bool remove_input_port(AppContext* context, size_t port_index, const char* block_id);
/* The accepted candidates, as the caller's own pointers; the array is released with
 * free_available_signal_ids_for_function_block, the texts stay the caller's. */
MOSSBRINE_API ArrayOfStrings get_available_signal_ids_for_function_block(AppContext* context,
                                                                         const char* block_id,
                                                                         size_t port_index,
                                                                         ArrayOfStrings candidates);
MOSSBRINE_API void free_available_signal_ids_for_function_block(ArrayOfStrings ids);

/* ---- Device administration, groups, disconnecting, storing and XCP status ---------------- */

/* Device administration: information, logs, locks and operation modes (0 idle, 1 operation, 2 safe
 * operation). An id that is a leading part of "/quorvanem" names every device beneath the root
 * for set_device_lock and change_device_operation_mode. */
MOSSBRINE_API Device_Info get_device_info(AppContext* context, const char* global_id);
MOSSBRINE_API void free_device_info(Device_Info info);
MOSSBRINE_API bool get_device_log(AppContext* context, const char* device_id, const char* log_id,
                                  F_String* log, bool* error_flag, F_String* error_text, int size,
                                  int offset);
MOSSBRINE_API bool get_device_log_file_infos(AppContext* context, const char* device_id,
                                             Log_File_Info_Array* output);
MOSSBRINE_API void free_log_file_info_array(Log_File_Info_Array* output);
MOSSBRINE_API LockedDevicesList get_devices_locked(AppContext* context);
MOSSBRINE_API void free_locked_devices_list(LockedDevicesList* list);
MOSSBRINE_API bool set_device_lock(AppContext* context, const char* global_id, bool lock);
MOSSBRINE_API bool get_device_operation_mode(AppContext* context, const char* global_id,
                                             int* mode);
MOSSBRINE_API bool change_device_operation_mode(AppContext* context, const char* global_id,
                                                int mode);

/* Group members: a device added beneath a parent, or removed; beneath the local root device the
 * group's member list follows and the current configuration is saved. */
MOSSBRINE_API bool connect_to_subdevice(AppContext* context, const char* parent_id,
                                        const char* connection_string, Client_Type client_type,
                                        Connection_Exception* exception_out);
MOSSBRINE_API bool disconnect_subdevice(AppContext* context, const char* parent_id,
                                        const char* subdevice_id);

/* Device groups: named configurations of the local root device. create and update answer the
 * number of devices beneath the root afterwards, or -1 with the reason in error_text. They store
 * the group and connect none of its members: every device beneath the root is removed first, so
 * the answer is 0 unless a device was connected meanwhile. The app connects the group
 * afterwards with connect_to_device, grouped. */
MOSSBRINE_API int create_multidevice(AppContext* context, const char* name,
                                     ArrayOfStrings serial_numbers, Client_Type client_type,
                                     F_String* error_text);
MOSSBRINE_API int update_multidevice(AppContext* context, const char* name,
                                     ArrayOfStrings serial_numbers, Client_Type client_type,
                                     F_String* error_text);
MOSSBRINE_API bool delete_multidevice(AppContext* context, const char* name, F_String* error_text);
MOSSBRINE_API bool get_group_device_info(AppContext* context, Multi_Device_Info* info);
MOSSBRINE_API void free_multi_device_info(Multi_Device_Info* info);

/* Disconnecting a device by its connected id, or (grouped) the group by its name. The two flags
 * in the middle are not read. */
MOSSBRINE_API bool disconnect_device(AppContext* context, const char* id, bool unused_first,
                                     bool unused_second, bool grouped);

/* Storing status: every storing block beneath the root, whichever device id is passed. */
MOSSBRINE_API bool get_storing_status(AppContext* context, const char* device_id,
                                      Function_Block_Storing_Status_List* list);
MOSSBRINE_API bool get_device_storing_function_block_id_list(AppContext* context,
                                                             const char* device_id,
                                                             Array_Of_F_String* ids);
MOSSBRINE_API void free_function_block_storing_status_list(Function_Block_Storing_Status_List* list);

/* XCP slave status. */
MOSSBRINE_API bool get_device_xcp_function_block_id_list(AppContext* context,
                                                         const char* device_id,
                                                         Array_Of_F_String* ids);
MOSSBRINE_API bool get_xcp_status(AppContext* context, const char* device_id,
                                  XCP_Storing_Status_List* list);
MOSSBRINE_API bool get_xcp_status_list(AppContext* context, ArrayOfStrings block_ids,
                                       XCP_Storing_Status_List* list);
MOSSBRINE_API void free_xcp_storing_status_list(XCP_Storing_Status_List* list);

#ifdef __cplusplus
}
#endif

#endif
