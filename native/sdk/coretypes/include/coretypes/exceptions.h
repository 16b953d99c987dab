/*
 * Gives error codes a C++ exception form, so that failures can cross between code-returning
 * interface methods and throwing smart-pointer calls. checkErrorInfo turns a failure code into an
 * exception, and daqTry turns a DaqException back into its code and message. The code is stored in
 * the common base, while the derived class only lets a catch clause select it by type. The named
 * classes are siblings, so catching one never catches another; code that wants them all catches
 * DaqException.
 */
#pragma once

#include <coretypes/common.h>
#include <coretypes/errors.h>
#include <stdexcept>
#include <string>

namespace daq {

// The error of a failed call, carrying its code. Each code has one class; codes without a
// class of their own come as a plain DaqException.
class DaqException : public std::runtime_error
{
public:
    // The message becomes what(), which daqTry copies into the thread's error info when the
    // exception reaches a code-returning boundary.
    DaqException(ErrCode code, const std::string& message);
    // Readable through the base, so daqTry needs a single catch clause for DaqException and no
    // list of the derived classes.
    ErrCode getErrCode() const noexcept { return m_code; }

private:
    ErrCode m_code;
};

// The default text of a code ("Not found"), or "Unknown error" for codes we do not know.
const char* defaultErrorMessage(ErrCode code);
// The symbolic name of a code ("OPENDAQ_ERR_NOTFOUND"), or an empty text.
const char* errorCodeName(ErrCode code);

// Ties a code to a type at compile time, so a thrower names the class and cannot pair it with the
// wrong code. The named classes below inherit the message constructor through their using
// declaration; their default constructor is generated implicitly and ends up in the one here.
template <ErrCode Code>
class DaqExceptionOf : public DaqException
{
public:
    // The same value getErrCode returns, available from the type alone without an exception
    // object.
    static constexpr ErrCode code = Code;
    // Without a message the code's default text is used, so what() still has something to say.
    DaqExceptionOf() : DaqException(Code, defaultErrorMessage(Code)) {}
    // Explicit, so a string never turns into an exception silently; the message replaces the
    // default text and is not appended to it.
    explicit DaqExceptionOf(const std::string& message) : DaqException(Code, message) {}
};

// clang-format off
class NoMemoryException : public DaqExceptionOf<OPENDAQ_ERR_NOMEMORY> { using DaqExceptionOf::DaqExceptionOf; };
// Thrown by detail::invokeSpread when the arguments of a call do not fit the number of parameters
// its handler takes. InvalidArgumentException is a separate class, and a catch of one misses the
// other.
class InvalidParameterException : public DaqExceptionOf<OPENDAQ_ERR_INVALIDPARAMETER> { using DaqExceptionOf::DaqExceptionOf; };
// Goes with the code that queryInterface and borrowInterface return when an object does not
// implement the requested id.
class NoInterfaceException : public DaqExceptionOf<OPENDAQ_ERR_NOINTERFACE> { using DaqExceptionOf::DaqExceptionOf; };
class SizeTooSmallException : public DaqExceptionOf<OPENDAQ_ERR_SIZETOOSMALL> { using DaqExceptionOf::DaqExceptionOf; };
class ConversionFailedException : public DaqExceptionOf<OPENDAQ_ERR_CONVERSIONFAILED> { using DaqExceptionOf::DaqExceptionOf; };
class OutOfRangeException : public DaqExceptionOf<OPENDAQ_ERR_OUTOFRANGE> { using DaqExceptionOf::DaqExceptionOf; };
// What DictPtr::get throws for a missing key; call hasKey first where absence is normal.
class NotFoundException : public DaqExceptionOf<OPENDAQ_ERR_NOTFOUND> { using DaqExceptionOf::DaqExceptionOf; };
class AlreadyExistsException : public DaqExceptionOf<OPENDAQ_ERR_ALREADYEXISTS> { using DaqExceptionOf::DaqExceptionOf; };
class NotAssignedException : public DaqExceptionOf<OPENDAQ_ERR_NOTASSIGNED> { using DaqExceptionOf::DaqExceptionOf; };
class CallFailedException : public DaqExceptionOf<OPENDAQ_ERR_CALLFAILED> { using DaqExceptionOf::DaqExceptionOf; };
class ParseFailedException : public DaqExceptionOf<OPENDAQ_ERR_PARSEFAILED> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidValueException : public DaqExceptionOf<OPENDAQ_ERR_INVALIDVALUE> { using DaqExceptionOf::DaqExceptionOf; };
class ResolveFailedException : public DaqExceptionOf<OPENDAQ_ERR_RESOLVEFAILED> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidTypeException : public DaqExceptionOf<OPENDAQ_ERR_INVALIDTYPE> { using DaqExceptionOf::DaqExceptionOf; };
class AccessDeniedException : public DaqExceptionOf<OPENDAQ_ERR_ACCESSDENIED> { using DaqExceptionOf::DaqExceptionOf; };
class NotEnabledException : public DaqExceptionOf<OPENDAQ_ERR_NOTENABLED> { using DaqExceptionOf::DaqExceptionOf; };
// Also where foreign exceptions end up: a std::logic_error("x") thrown inside daqTry becomes this
// code with the text "x", so its original type is lost to the caller.
class GeneralErrorException : public DaqExceptionOf<OPENDAQ_ERR_GENERALERROR> { using DaqExceptionOf::DaqExceptionOf; };
class CalcFailedException : public DaqExceptionOf<OPENDAQ_ERR_CALCFAILED> { using DaqExceptionOf::DaqExceptionOf; };
class NotImplementedException : public DaqExceptionOf<OPENDAQ_ERR_NOTIMPLEMENTED> { using DaqExceptionOf::DaqExceptionOf; };
// For a change to an object that is already frozen; NotFrozenException is the separate, opposite
// case.
class FrozenException : public DaqExceptionOf<OPENDAQ_ERR_FROZEN> { using DaqExceptionOf::DaqExceptionOf; };
class NotSerializableException : public DaqExceptionOf<OPENDAQ_ERR_NOT_SERIALIZABLE> { using DaqExceptionOf::DaqExceptionOf; };
class FactoryNotRegisteredException : public DaqExceptionOf<OPENDAQ_ERR_FACTORY_NOT_REGISTERED> { using DaqExceptionOf::DaqExceptionOf; };
// The three deserialization classes share no base below DaqException, so a handler for all of them
// has to name each one or compare getErrCode.
class DeserializeException : public DaqExceptionOf<OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR> { using DaqExceptionOf::DaqExceptionOf; };
class DeserializeUnknownTypeException : public DaqExceptionOf<OPENDAQ_ERR_DESERIALIZE_UNKNOWN_TYPE> { using DaqExceptionOf::DaqExceptionOf; };
class DeserializeNoTypeException : public DaqExceptionOf<OPENDAQ_ERR_DESERIALIZE_NO_TYPE> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidPropertyException : public DaqExceptionOf<OPENDAQ_ERR_INVALIDPROPERTY> { using DaqExceptionOf::DaqExceptionOf; };
class DuplicateItemException : public DaqExceptionOf<OPENDAQ_ERR_DUPLICATEITEM> { using DaqExceptionOf::DaqExceptionOf; };
// Goes with the code that OPENDAQ_PARAM_NOT_NULL and writeOut return for a null pointer. It does
// not derive from InvalidParameterException.
class ArgumentNullException : public DaqExceptionOf<OPENDAQ_ERR_ARGUMENT_NULL> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidOperationException : public DaqExceptionOf<OPENDAQ_ERR_INVALID_OPERATION> { using DaqExceptionOf::DaqExceptionOf; };
class UninitializedException : public DaqExceptionOf<OPENDAQ_ERR_UNINITIALIZED> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidStateException : public DaqExceptionOf<OPENDAQ_ERR_INVALIDSTATE> { using DaqExceptionOf::DaqExceptionOf; };
class ValidateFailedException : public DaqExceptionOf<OPENDAQ_ERR_VALIDATE_FAILED> { using DaqExceptionOf::DaqExceptionOf; };
class NotUpdatableException : public DaqExceptionOf<OPENDAQ_ERR_NOT_UPDATABLE> { using DaqExceptionOf::DaqExceptionOf; };
class NoCompatibleVersionException : public DaqExceptionOf<OPENDAQ_ERR_NO_COMPATIBLE_VERSION> { using DaqExceptionOf::DaqExceptionOf; };
// DeviceLockedException does not derive from this class, so a catch here does not cover it.
class LockedException : public DaqExceptionOf<OPENDAQ_ERR_LOCKED> { using DaqExceptionOf::DaqExceptionOf; };
class SizeTooLargeException : public DaqExceptionOf<OPENDAQ_ERR_SIZETOOLARGE> { using DaqExceptionOf::DaqExceptionOf; };
class BufferFullException : public DaqExceptionOf<OPENDAQ_ERR_BUFFERFULL> { using DaqExceptionOf::DaqExceptionOf; };
class CreateFailedException : public DaqExceptionOf<OPENDAQ_ERR_CREATE_FAILED> { using DaqExceptionOf::DaqExceptionOf; };
class CoerceFailedException : public DaqExceptionOf<OPENDAQ_ERR_COERCE_FAILED> { using DaqExceptionOf::DaqExceptionOf; };
class NotSupportedException : public DaqExceptionOf<OPENDAQ_ERR_NOT_SUPPORTED> { using DaqExceptionOf::DaqExceptionOf; };
class ListNotHomogeneousException : public DaqExceptionOf<OPENDAQ_ERR_LIST_NOT_HOMOGENEOUS> { using DaqExceptionOf::DaqExceptionOf; };
class NotFrozenException : public DaqExceptionOf<OPENDAQ_ERR_NOT_FROZEN> { using DaqExceptionOf::DaqExceptionOf; };
class NoDataException : public DaqExceptionOf<OPENDAQ_ERR_NO_DATA> { using DaqExceptionOf::DaqExceptionOf; };
class InvalidArgumentException : public DaqExceptionOf<OPENDAQ_ERR_INVALID_ARGUMENT> { using DaqExceptionOf::DaqExceptionOf; };
class DeviceLockedException : public DaqExceptionOf<OPENDAQ_ERR_DEVICE_LOCKED> { using DaqExceptionOf::DaqExceptionOf; };
class ConnectionLostException : public DaqExceptionOf<OPENDAQ_ERR_CONNECTION_LOST> { using DaqExceptionOf::DaqExceptionOf; };
class ConnectionLimitReachedException : public DaqExceptionOf<OPENDAQ_ERR_CONNECTION_LIMIT_REACHED> { using DaqExceptionOf::DaqExceptionOf; };
class ServerVersionTooLowException : public DaqExceptionOf<OPENDAQ_ERR_SERVER_VERSION_TOO_LOW> { using DaqExceptionOf::DaqExceptionOf; };
class ControlClientRejectedException : public DaqExceptionOf<OPENDAQ_ERR_CONTROL_CLIENT_REJECTED> { using DaqExceptionOf::DaqExceptionOf; };
class ComponentRemovedException : public DaqExceptionOf<OPENDAQ_ERR_COMPONENT_REMOVED> { using DaqExceptionOf::DaqExceptionOf; };
class NativeClientCallNotAvailableException : public DaqExceptionOf<OPENDAQ_ERR_NATIVE_CLIENT_CALL_NOT_AVAILABLE> { using DaqExceptionOf::DaqExceptionOf; };
// clang-format on

} // namespace daq
