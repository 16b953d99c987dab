#pragma once

// The failures inside one SFTP connection, before they are mapped to the
// repository's kinds per operation.

#include "quorvane_m/setups/sftp_failure_kinds.h"

#include <QString>
#include <stdexcept>
#include <string>

namespace setups::detail {

struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct AuthError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct HostKeyChangedError : std::runtime_error
{
    HostKeyChangedError(const std::string& what, QString host, QString fingerprint)
        : std::runtime_error(what), host(std::move(host)), fingerprint(std::move(fingerprint))
    {}
    QString host;
    QString fingerprint;
};
using StatusError = SftpStatusError;

// libssh takes and gives UTF-8 C strings.
inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace setups::detail
