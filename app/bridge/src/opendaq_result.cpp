/*
 * Defines how a request's outcome is carried: an OpenDAQResult holds either a value or an
 * exception object. The exception classes give a readable text through toString and a bare type
 * name through className. Results are built through the factory functions, and generalFailure goes
 * through failure, so its null check covers both.
 */
#include "quorvanem/bridge/opendaq_result.h"

#include <stdexcept>
#include <utility>

namespace bridge {

OpenDAQGeneralException::OpenDAQGeneralException(std::string message)
    : m_message(std::move(message))
{}

std::string OpenDAQGeneralException::toString() const
{
    // The prefix is added here, so messages should come without it: "timeout" reads as
    // "OpenDAQGeneralException: timeout".
    return "OpenDAQGeneralException: " + m_message;
}

std::string_view OpenDAQGeneralException::className() const
{
    // The view refers to a string literal, so it stays valid after the exception object is gone.
    return "OpenDAQGeneralException";
}

std::string OpenDAQInstanceNotAssignedException::toString() const
{
    return std::string(className());
}

std::string_view OpenDAQInstanceNotAssignedException::className() const
{
    return "OpenDAQInstanceNotAssignedException";
}

std::string OpenDAQTooManyClientsException::toString() const
{
    return "OpenDAQTooManyClientsException: Too many clients connected to the device.";
}

std::string_view OpenDAQTooManyClientsException::className() const
{
    return "OpenDAQTooManyClientsException";
}

std::string OpenDAQConnectionLimitException::toString() const
{
    return "OpenDAQConnectionLimitException: The device's connection limit is reached.";
}

std::string_view OpenDAQConnectionLimitException::className() const
{
    return "OpenDAQConnectionLimitException";
}

OpenDAQFailedToConnectException::OpenDAQFailedToConnectException(std::string error)
    : m_error(std::move(error))
{}

std::string OpenDAQFailedToConnectException::toString() const
{
    return "OpenDAQFailedToConnectException: Failed to connect to the device. Error: " + m_error;
}

std::string_view OpenDAQFailedToConnectException::className() const
{
    return "OpenDAQFailedToConnectException";
}

OpenDAQResult OpenDAQResult::success(QVariant value)
{
    OpenDAQResult result;
    result.m_value = std::move(value);
    return result;
}

// Throws on a null exception, because readers of a failed result, such as readFailure, dereference
// the exception without testing it.
OpenDAQResult OpenDAQResult::failure(OpenDAQExceptionPtr exception)
{
    if (!exception)
        throw std::invalid_argument("a failure needs an exception");
    OpenDAQResult result;
    result.m_exception = std::move(exception);
    return result;
}

OpenDAQResult OpenDAQResult::generalFailure(std::string message)
{
    return failure(std::make_shared<OpenDAQGeneralException>(std::move(message)));
}

} // namespace bridge
