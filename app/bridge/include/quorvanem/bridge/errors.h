#pragma once

// The error kinds that the bridge raises and its callers tell apart. The
// fourth kind, the time limit of a request, is common::TimeoutError.

#include "quorvanem/bridge/opendaq_result.h"

#include <stdexcept>
#include <string>

namespace bridge {

// A message of the bridge's own, or a failure of the worker carried as it is;
// then the text is the carried exception's text.
class GenericException : public std::runtime_error
{
public:
    explicit GenericException(const std::string& message);
    explicit GenericException(OpenDAQExceptionPtr exception);

    // The carried failure, or null for a message of the bridge's own.
    const OpenDAQExceptionPtr& exception() const { return m_exception; }

private:
    OpenDAQExceptionPtr m_exception;
};

// The worker is in the wrong state for the call ("Closed" once it died).
class StateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The operation failed in a way the device side does not support.
class UnsupportedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The worker ended with an error that nothing caught.
class RemoteError : public std::runtime_error
{
public:
    RemoteError(const std::string& description, std::string stackText);

    const std::string& stackText() const { return m_stackText; }

private:
    std::string m_stackText;
};

} // namespace bridge
