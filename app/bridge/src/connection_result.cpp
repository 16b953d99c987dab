/*
 * Names connection errors and derives them from engine exceptions. Only the client-count and
 * connection-limit exceptions have a code of their own; any other, OpenDAQFailedToConnectException
 * with its error text included, becomes undefined, and none maps to noError.
 */
#include "quorvanem/bridge/connection_result.h"

namespace bridge {

std::string_view connectionErrorName(ConnectionError error)
{
    switch (error) {
    case ConnectionError::noError:
        return "noError";
    case ConnectionError::tooManyClients:
        return "tooManyClients";
    case ConnectionError::connectionLimitReached:
        return "connectionLimitReached";
    case ConnectionError::noDevicesConnected:
        return "noDevicesConnected";
    case ConnectionError::undefined:
        return "undefined";
    }
    // Reached only by a number outside the enumeration.
    return "undefined";
}

std::string connectionErrorText(ConnectionError error)
{
    std::string text = "ConnectionError.";
    text += connectionErrorName(error);
    return text;
}

ConnectionError connectionErrorFor(const OpenDAQException& exception)
{
    if (dynamic_cast<const OpenDAQTooManyClientsException*>(&exception))
        return ConnectionError::tooManyClients;
    if (dynamic_cast<const OpenDAQConnectionLimitException*>(&exception))
        return ConnectionError::connectionLimitReached;
    return ConnectionError::undefined;
}

} // namespace bridge
