/*
 * Ties error codes to exception classes, names and default texts through one table, and keeps the
 * latest error message for each thread. A failing function stores its message and returns a bare
 * code; the caller on the same thread can then fetch the message and raise the matching exception.
 * Taking a message consumes it, while getting it leaves it in place. Codes without a table entry
 * still work, with the base exception and generic text.
 */
#include <algorithm>
#include <array>
#include <coretypes/error_info.h>
#include <coretypes/exceptions.h>

namespace daq {

namespace {

using Raise = void (*)(const std::string&);

// Each instantiation is a plain function with the same signature, so the table can store the
// choice of exception class as a pointer. The object thrown has exactly that class, so handlers
// can catch it by its own type.
template <class Exception>
[[noreturn]] void raise(const std::string& message)
{
    throw Exception(message);
}

// One row per error code. A code without a row is raised as a plain DaqException, its default
// message is "Unknown error" and its name is empty, so a new code needs a row to be told apart.
struct ErrorEntry
{
    ErrCode code;
    const char* name;
    const char* message;
    Raise raise;
};

// The # operator takes the argument as written, before any macro expansion, so the stored name is
// the identifier, such as "OPENDAQ_ERR_FROZEN", and not its value.
#define DAQ_ERROR_ENTRY(code, exception, message)                                                  \
    {                                                                                              \
        code, #code, message, &raise<exception>                                                    \
    }

// Every code with its own exception class: the one place codes and exceptions meet.
constexpr ErrorEntry errorTable[] = {
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOMEMORY, NoMemoryException, "No memory"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALIDPARAMETER, InvalidParameterException, "Invalid parameter"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOINTERFACE, NoInterfaceException,
                    "Invalid cast. The object does not implement this interface."),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_SIZETOOSMALL, SizeTooSmallException, "Size too small"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CONVERSIONFAILED, ConversionFailedException, "Conversion failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_OUTOFRANGE, OutOfRangeException, "Out of range"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOTFOUND, NotFoundException, "Not found"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_ALREADYEXISTS, AlreadyExistsException, "Already exists"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOTASSIGNED, NotAssignedException, "Not assigned"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CALLFAILED, CallFailedException, "Call failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_PARSEFAILED, ParseFailedException, "Parse failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALIDVALUE, InvalidValueException, "Invalid value"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_RESOLVEFAILED, ResolveFailedException, "Resolve failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALIDTYPE, InvalidTypeException, "Invalid type"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_ACCESSDENIED, AccessDeniedException, "Access denied"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOTENABLED, NotEnabledException, "Not enabled"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_GENERALERROR, GeneralErrorException, "General error"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CALCFAILED, CalcFailedException, "Calculation failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOTIMPLEMENTED, NotImplementedException, "Not implemented"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_FROZEN, FrozenException, "Object frozen"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOT_SERIALIZABLE, NotSerializableException, "Not serializable"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_FACTORY_NOT_REGISTERED, FactoryNotRegisteredException,
                    "Factory not registered"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, DeserializeException,
                    "Error when parsing or deserializing"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_DESERIALIZE_UNKNOWN_TYPE, DeserializeUnknownTypeException,
                    "Unknown format of serialized type id"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_DESERIALIZE_NO_TYPE, DeserializeNoTypeException,
                    "Serialized type id not found"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALIDPROPERTY, InvalidPropertyException, "Invalid property"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_DUPLICATEITEM, DuplicateItemException, "Duplicate item"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_ARGUMENT_NULL, ArgumentNullException, "Argument must not be NULL."),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALID_OPERATION, InvalidOperationException,
                    "Operation is not valid for the current type or state."),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_UNINITIALIZED, UninitializedException,
                    "The operation requires initialization"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALIDSTATE, InvalidStateException, "Invalid state"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_VALIDATE_FAILED, ValidateFailedException, "Validate failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOT_UPDATABLE, NotUpdatableException, "Not updatable"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NO_COMPATIBLE_VERSION, NoCompatibleVersionException,
                    "Not compatible version"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_LOCKED, LockedException, "Locked"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_SIZETOOLARGE, SizeTooLargeException, "Size too large"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_BUFFERFULL, BufferFullException, "Buffer full"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CREATE_FAILED, CreateFailedException, "Failed to create object"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_COERCE_FAILED, CoerceFailedException, "Coercing failed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOT_SUPPORTED, NotSupportedException,
                    "The operation or type is not supported"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_LIST_NOT_HOMOGENEOUS, ListNotHomogeneousException,
                    "List is not homogeneous"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NOT_FROZEN, NotFrozenException, "Object is not frozen"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NO_DATA, NoDataException, "No data"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_INVALID_ARGUMENT, InvalidArgumentException, "Invalid argument."),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_DEVICE_LOCKED, DeviceLockedException, "Device locked"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CONNECTION_LOST, ConnectionLostException,
                    "Lost connection to the server."),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CONNECTION_LIMIT_REACHED, ConnectionLimitReachedException,
                    "Connection rejected - connections limit reached"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_SERVER_VERSION_TOO_LOW, ServerVersionTooLowException,
                    "The server's version is too low for this call"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_CONTROL_CLIENT_REJECTED, ControlClientRejectedException,
                    "Connection rejected - too many control clients"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_COMPONENT_REMOVED, ComponentRemovedException,
                    "The operation failed because component is removed"),
    DAQ_ERROR_ENTRY(OPENDAQ_ERR_NATIVE_CLIENT_CALL_NOT_AVAILABLE,
                    NativeClientCallNotAvailableException,
                    "The call is not available on a connected native server"),
};

#undef DAQ_ERROR_ENTRY

// Scans from the top, so the first row would win if a code were listed twice. Returns null for an
// unlisted code, which the callers have to handle.
const ErrorEntry* findEntry(ErrCode code)
{
    const auto* end = std::end(errorTable);
    const auto* found = std::find_if(std::begin(errorTable), end, [code](const ErrorEntry& entry) {
        return entry.code == code;
    });
    return found == end ? nullptr : found;
}

struct ThreadErrorInfo
{
    std::string message;
    // Tells an empty message that was set on purpose from no message at all.
    bool set = false;
};

ThreadErrorInfo& threadErrorInfo()
{
    // Each thread gets its own slot, created on first use. A message is therefore visible only on
    // the thread that stored it, and must be read there before another failure replaces it.
    thread_local ThreadErrorInfo info;
    return info;
}

} // namespace

DaqException::DaqException(ErrCode code, const std::string& message)
    : std::runtime_error(message), m_code(code)
{}

// The text is fixed per code and does not look at the message stored for the thread.
const char* defaultErrorMessage(ErrCode code)
{
    const ErrorEntry* entry = findEntry(code);
    return entry != nullptr ? entry->message : "Unknown error";
}

// An unlisted code gives an empty string, never null, so the result can be printed directly.
const char* errorCodeName(ErrCode code)
{
    const ErrorEntry* entry = findEntry(code);
    return entry != nullptr ? entry->name : "";
}

// Overwrites whatever was stored before; messages do not accumulate, so only the latest one can be
// read.
void setErrorInfoMessage(std::string message)
{
    auto& info = threadErrorInfo();
    info.message = std::move(message);
    info.set = true;
}

// Hands the message over once: a second call without a new message in between returns no value.
std::optional<std::string> takeErrorInfoMessage()
{
    auto& info = threadErrorInfo();
    if (!info.set)
        return std::nullopt;
    info.set = false;
    // Moving leaves the stored string in an unspecified but valid state. That does no harm,
    // because the flag is already down and the next message assigns the string anew.
    return std::move(info.message);
}

// Returns a copy and leaves the flag up, so a later take still finds the message.
std::optional<std::string> getErrorInfoMessage()
{
    const auto& info = threadErrorInfo();
    if (!info.set)
        return std::nullopt;
    return info.message;
}

void clearErrorInfo()
{
    auto& info = threadErrorInfo();
    info.set = false;
    info.message.clear();
}

// Lets a function store the message and return the code in one statement. With
// OPENDAQ_ERR_NOTFOUND, for example, the code travels back as the return value while the text
// waits in the thread's slot.
ErrCode makeErrorInfo(ErrCode code, std::string message)
{
    setErrorInfoMessage(std::move(message));
    return code;
}

// Throws whatever the code is, without testing for success, so call it only once a failure is
// established. The message is used as passed; neither the default text nor the thread's stored one
// is filled in for an empty string.
void throwExceptionFromErrorCode(ErrCode code, const std::string& message)
{
    if (const ErrorEntry* entry = findEntry(code))
        entry->raise(message);
    // Reached only for codes without a row, since raise does not return. The code is kept in the
    // exception, so a handler can still tell which one it was.
    throw DaqException(code, message);
}

} // namespace daq
