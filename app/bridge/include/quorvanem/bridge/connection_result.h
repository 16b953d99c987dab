#pragma once

// What a connect request answers.

#include "quorvanem/bridge/opendaq_result.h"

#include <QList>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace bridge {

struct ConnectionInfo;

// Callers compare positions: anything after connectionLimitReached counts as
// a general connection error.
enum class ConnectionError
{
    noError,
    tooManyClients,
    connectionLimitReached,
    noDevicesConnected,
    undefined,
};

std::string_view connectionErrorName(ConnectionError error);
// "ConnectionError." and the name.
std::string connectionErrorText(ConnectionError error);

// The connection error that a failed connect stands for.
ConnectionError connectionErrorFor(const OpenDAQException& exception);

struct ConnectionSuccess
{
    // The devices that the connection added.
    QList<std::shared_ptr<const ConnectionInfo>> devices;
};

struct ConnectionFailure
{
    ConnectionError error = ConnectionError::undefined;
    // The failure's text form, with the plug-in's own message when it gave one.
    QString message;
};

using ConnectionResult = std::variant<ConnectionSuccess, ConnectionFailure>;

} // namespace bridge
