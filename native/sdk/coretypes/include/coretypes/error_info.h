#pragma once

#include <coretypes/exceptions.h>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace daq {

// The calling thread's error message: a call that fails leaves its text here, so that a caller
// that only sees the code still learns why. The next failure replaces it.
void setErrorInfoMessage(std::string message);
// The message, removed from the thread; empty when no failure left one.
std::optional<std::string> takeErrorInfoMessage();
// The message without removing it.
std::optional<std::string> getErrorInfoMessage();
void clearErrorInfo();

// Leaves message as the thread's error info and returns code, for `return makeErrorInfo(...)`.
ErrCode makeErrorInfo(ErrCode code, std::string message);

// Throws the exception class of code, with the thread's message or the code's default text.
[[noreturn]] void throwExceptionFromErrorCode(ErrCode code, const std::string& message);

// For smart-pointer calls over raw ones: throws on a failure code, returns a success code as is.
inline ErrCode checkErrorInfo(ErrCode code)
{
    if (OPENDAQ_FAILED(code)) {
        auto message = takeErrorInfoMessage();
        throwExceptionFromErrorCode(code, message ? *message : defaultErrorMessage(code));
    }
    return code;
}

// Runs f at a code-returning boundary: an exception becomes its code and message.
template <class F>
ErrCode daqTry(F&& f) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            f();
            return OPENDAQ_SUCCESS;
        } else {
            return static_cast<ErrCode>(f());
        }
    } catch (const DaqException& e) {
        return makeErrorInfo(e.getErrCode(), e.what());
    } catch (const std::bad_alloc&) {
        return makeErrorInfo(OPENDAQ_ERR_NOMEMORY, defaultErrorMessage(OPENDAQ_ERR_NOMEMORY));
    } catch (const std::exception& e) {
        return makeErrorInfo(OPENDAQ_ERR_GENERALERROR, e.what());
    } catch (...) {
        return makeErrorInfo(OPENDAQ_ERR_GENERALERROR,
                             defaultErrorMessage(OPENDAQ_ERR_GENERALERROR));
    }
}

#define OPENDAQ_PARAM_NOT_NULL(param)                                                              \
    do {                                                                                           \
        if ((param) == nullptr)                                                                    \
            return ::daq::makeErrorInfo(OPENDAQ_ERR_ARGUMENT_NULL,                                 \
                                        "Parameter " #param " must not be null.");                 \
    } while (false)

} // namespace daq
