#include "quorvanem/bridge/errors.h"

#include <utility>

namespace bridge {

GenericException::GenericException(const std::string& message) : std::runtime_error(message) {}

GenericException::GenericException(OpenDAQExceptionPtr exception)
    : std::runtime_error(exception ? exception->toString() : std::string("unknown failure")),
      m_exception(std::move(exception))
{}

RemoteError::RemoteError(const std::string& description, std::string stackText)
    : std::runtime_error(description), m_stackText(std::move(stackText))
{}

} // namespace bridge
