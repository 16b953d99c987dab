#pragma once

// The plug-in library's C API, bound by name on first use. Only the bridge's
// own sources include this header: the C API declares names such as `start`,
// `stop` and `discovery` globally, and the bridge never links the plug-in, so
// a direct call fails to link instead of binding early.

#include "mossbrine/mossbrine_plugin.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace bridge::native {

// The plug-in's own record and enums here, whichever of the bridge's models of the same names
// were declared before.
using ::ConnectionStatus;
using ::DeviceStatusEvent;
using ::SyncError;
using ::SyncTracking;

// Every C function the engine calls, by its exact C name.
#define QUORVANEM_PLUGIN_FUNCTIONS(X)                                                              \
    X(F_String_cstr)                                                                               \
    X(F_String_free)                                                                               \
    X(free_f_string)                                                                               \
    X(free_array_of_f_strings)                                                                     \
    X(free_char_pointer)                                                                           \
    X(create_instance)                                                                             \
    X(is_assigned)                                                                                 \
    X(set_connection_timeouts)                                                                     \
    X(discovery)                                                                                   \
    X(device_discovery)                                                                            \
    X(free_connection_info_list)                                                                   \
    X(connect_to_device)                                                                           \
    X(save_instance_configuration)                                                                 \
    X(load_instance_configuration)                                                                 \
    X(save_configuration)                                                                          \
    X(load_configuration)                                                                          \
    X(get_current_device_configuration)                                                            \
    X(handle_core_event)                                                                           \
    X(free_core_event_changes_list)                                                                \
    X(free_device_structure)                                                                       \
    X(handle_device_event)                                                                         \
    X(free_device_status_event)                                                                    \
    X(get_instance_signals)                                                                        \
    X(get_channel_signals)                                                                         \
    X(get_instance_channel_tags)                                                                   \
    X(get_multiple_latest_signal_value)                                                            \
    X(get_component_signals_recursive_values)                                                      \
    X(free_latest_signal_value_list)                                                               \
    X(fetch_data)                                                                                  \
    X(fetch_data_in_place)                                                                         \
    X(reset_readers)                                                                               \
    X(free_multi_reader_error_list)                                                                \
    X(start)                                                                                       \
    X(stop)                                                                                        \
    X(free_tree_node)                                                                              \
    X(get_status_subtree)                                                                          \
    X(get_instance_tag_channels)                                                                   \
    X(free_instance_tag_channels)                                                                  \
    X(set_property)                                                                                \
    X(set_attribute)                                                                               \
    X(component_begin_update)                                                                      \
    X(component_end_update)                                                                        \
    X(run_function)                                                                                \
    X(run_procedure)                                                                               \
    X(add_function_block)                                                                          \
    X(remove_function_block)                                                                       \
    X(get_available_function_block_types)                                                          \
    X(free_open_daq_function_block_type_list)                                                      \
    X(assign_input_port)                                                                           \
    X(remove_input_port)                                                                           \
    X(get_available_signal_ids_for_function_block)                                                 \
    X(free_available_signal_ids_for_function_block)                                                \
    X(get_device_info)                                                                             \
    X(free_device_info)                                                                            \
    X(get_device_log)                                                                              \
    X(get_device_log_file_infos)                                                                   \
    X(free_log_file_info_array)                                                                    \
    X(get_devices_locked)                                                                          \
    X(free_locked_devices_list)                                                                    \
    X(set_device_lock)                                                                             \
    X(connect_to_subdevice)                                                                        \
    X(disconnect_subdevice)                                                                        \
    X(create_multidevice)                                                                          \
    X(update_multidevice)                                                                          \
    X(delete_multidevice)                                                                          \
    X(get_group_device_info)                                                                       \
    X(free_multi_device_info)                                                                      \
    X(disconnect_device)                                                                           \
    X(get_storing_status)                                                                          \
    X(get_device_storing_function_block_id_list)                                                   \
    X(free_function_block_storing_status_list)                                                     \
    X(get_device_xcp_function_block_id_list)                                                       \
    X(get_xcp_status)                                                                              \
    X(get_xcp_status_list)                                                                         \
    X(free_xcp_storing_status_list)

// A C function the opened library lacks.
class SymbolLookupError : public std::runtime_error
{
public:
    explicit SymbolLookupError(const char* symbol, const QString& reason);
};

// Finds a symbol of the opened library by name, or answers null with the
// reason in `reason`.
using SymbolLookup = std::function<void*(const char* symbol, QString& reason)>;

class NativeOpenDAQSupportAppBindings
{
public:
    explicit NativeOpenDAQSupportAppBindings(SymbolLookup lookup);

    NativeOpenDAQSupportAppBindings(const NativeOpenDAQSupportAppBindings&) = delete;
    NativeOpenDAQSupportAppBindings& operator=(const NativeOpenDAQSupportAppBindings&) = delete;

#define QUORVANEM_PLUGIN_METHOD(name)                                                              \
    template <typename... Args>                                                                    \
    std::invoke_result_t<decltype(&::name), Args...> name(Args&&... args)                          \
    {                                                                                              \
        return bound(m_##name, #name)(std::forward<Args>(args)...);                                \
    }
    QUORVANEM_PLUGIN_FUNCTIONS(QUORVANEM_PLUGIN_METHOD)
#undef QUORVANEM_PLUGIN_METHOD

    // Whether the library has this function (a later addition that an older one may lack).
    bool provides(const char* symbol) const;

    // The plug-in's handle_core_event itself: it adopts the references it is handed, so a call
    // with no context only releases them. The library stays loaded for the run.
    decltype(&::handle_core_event) referenceReleaser()
    {
        return bound(m_handle_core_event, "handle_core_event");
    }

private:
    template <typename Function>
    Function bound(Function& slot, const char* symbol)
    {
        if (slot == nullptr) {
            slot = reinterpret_cast<Function>(resolve(symbol));
        }
        return slot;
    }
    // Throws SymbolLookupError; the slot stays empty, so the next call looks again.
    void* resolve(const char* symbol);

    SymbolLookup m_lookup;
#define QUORVANEM_PLUGIN_SLOT(name) decltype(&::name) m_##name = nullptr;
    QUORVANEM_PLUGIN_FUNCTIONS(QUORVANEM_PLUGIN_SLOT)
#undef QUORVANEM_PLUGIN_SLOT
};

// ---- Enumerations ------------------------------------------------------------------------------

template <typename Enum>
struct EnumInfo;

#define QUORVANEM_PLUGIN_ENUM(Enum, ...)                                                           \
    template <>                                                                                    \
    struct EnumInfo<Enum>                                                                          \
    {                                                                                              \
        static constexpr const char* name = #Enum;                                                 \
        static constexpr std::array values{__VA_ARGS__};                                           \
    };

QUORVANEM_PLUGIN_ENUM(Client_Type, Client_Type::CONTROL, Client_Type::EXCLUSIVE_CONTROL,
                      Client_Type::VIEW_ONLY)
QUORVANEM_PLUGIN_ENUM(Protocol_Type, Protocol_Type::CONFIGURATION,
                      Protocol_Type::CONFIGURATION_AND_STREAMING, Protocol_Type::STREAMING,
                      Protocol_Type::UNKNOWN)
QUORVANEM_PLUGIN_ENUM(Connection_Exception, Connection_Exception::CONTROL_CLIENT_REJECTED,
                      Connection_Exception::UNDEFINED,
                      Connection_Exception::CONNECTION_LIMIT_REACHED)
QUORVANEM_PLUGIN_ENUM(My_Sample_Type_Enum, My_Sample_Type_Enum::CT_FLOAT,
                      My_Sample_Type_Enum::CT_INT, My_Sample_Type_Enum::CT_BOOL,
                      My_Sample_Type_Enum::CT_STRING, My_Sample_Type_Enum::CT_INVALID)
QUORVANEM_PLUGIN_ENUM(DynamicArrayTypeEnum, DynamicArrayTypeEnum::DM_DOUBLE,
                      DynamicArrayTypeEnum::DM_LONG_LONG, DynamicArrayTypeEnum::DM_NONE,
                      DynamicArrayTypeEnum::DM_STRING)
QUORVANEM_PLUGIN_ENUM(Multi_Reader_Error_Enum, Multi_Reader_Error_Enum::FAULTY_SIGNALS_ERROR)
QUORVANEM_PLUGIN_ENUM(Signal_Status, Signal_Status::SIGNAL_STATUS_OK,
                      Signal_Status::SIGNAL_STATUS_ERROR)
QUORVANEM_PLUGIN_ENUM(ConnectionStatus, ConnectionStatus::UNDEFINED, ConnectionStatus::CONNECTED,
                      ConnectionStatus::RECONNECTING, ConnectionStatus::UNRECOVERABLE)
QUORVANEM_PLUGIN_ENUM(SyncError, SyncError::UNDEFINED, SyncError::NONE, SyncError::ERROR)
QUORVANEM_PLUGIN_ENUM(SyncTracking, SyncTracking::UNDEFINED, SyncTracking::TRACKING,
                      SyncTracking::FREE_RUNNING)
QUORVANEM_PLUGIN_ENUM(Storing_Status, Storing_Status::unavailable, Storing_Status::available,
                      Storing_Status::notStoring, Storing_Status::continuous,
                      Storing_Status::waitingForTrigger, Storing_Status::writingToFile)
#undef QUORVANEM_PLUGIN_ENUM

[[noreturn]] void throwUnknownValue(const char* enumName, std::int64_t value);

// The value with this number; any other number raises std::invalid_argument
// "Unknown value for <Enum>: <n>". The number is taken as it was read, so a
// signed field must be read signed.
template <typename Enum>
Enum fromValue(std::int64_t value)
{
    for (const Enum candidate : EnumInfo<Enum>::values) {
        if (static_cast<std::int64_t>(static_cast<std::underlying_type_t<Enum>>(candidate)) ==
            value) {
            return candidate;
        }
    }
    throwUnknownValue(EnumInfo<Enum>::name, value);
}

// The typed fields of a device status record, read as their raw 32-bit numbers.
ConnectionStatus connectionStatusOf(const DeviceStatusEvent& event);
SyncError syncErrorOf(const DeviceStatusEvent& event);
SyncTracking syncTrackingOf(const DeviceStatusEvent& event);

// ---- Ownership across the boundary -------------------------------------------------------------

// Runs its action when the scope ends, on success and on exceptions alike.
class OnScopeExit
{
public:
    explicit OnScopeExit(std::function<void()> action) : m_action(std::move(action)) {}
    ~OnScopeExit()
    {
        if (m_action) {
            m_action();
        }
    }
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    std::function<void()> m_action;
};

// A NUL-terminated UTF-8 copy of a text for one call.
class NativeText
{
public:
    explicit NativeText(const QString& text);
    const char* get() const noexcept { return m_bytes.c_str(); }

private:
    std::string m_bytes;
};

// An ArrayOfStrings that the app builds for one call; an empty list has no array.
class NativeTextList
{
public:
    explicit NativeTextList(const QStringList& texts);
    NativeTextList(const NativeTextList&) = delete;
    NativeTextList& operator=(const NativeTextList&) = delete;

    ArrayOfStrings record() noexcept;

private:
    std::vector<std::string> m_bytes;
    std::vector<char*> m_pointers;
};

// The text of an F_String, read as F_String_cstr reads it. A length of 0 reads
// as the empty text without a call; bad UTF-8 writes an error line and reads
// as the empty text.
QString fStringToString(NativeOpenDAQSupportAppBindings& bindings, const F_String* text);

} // namespace bridge::native
