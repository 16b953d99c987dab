#pragma once

// Which SFTP failures are the server's answer about a path, and which are the
// connection itself failing. Only an answer says something about the path:
// after a lost, stalled or refused connection the next path fares no better.

#include "quorvane_m/setups/sftp_result.h"

#include <stdexcept>
#include <string>

namespace setups {

// A request that failed inside a session. With a status above 0 the server
// answered with that SFTP status code; otherwise the session broke first.
struct SftpStatusError : std::runtime_error
{
    SftpStatusError(int code, const std::string& what) : std::runtime_error(what), status(code) {}
    int status;
};

// No such file, no permission, any other status, or a file too large to take.
bool isAnswerAboutPath(const SftpFailure& failure);

} // namespace setups
