#pragma once

// How a failure inside a connection becomes one of the repository's kinds,
// and the run of one operation on a fresh connection that maps it.

#include "quorvane_m/setups/sftp_result.h"
#include "sftp_client.h"
#include "sftp_connection.h"
#include "sftp_stall_watch.h"

#include <exception>
#include <optional>
#include <utility>

namespace setups::detail {

enum class Status3
{
    general,
    permission,
};

struct FailureMapping
{
    bool authAsGeneral = false;
    bool statusAsGeneral = false;
    Status3 status3 = Status3::general;
};

SftpFailure stallFailure(const StallWatch& watch);
// No connection or no greeting: never a stall, even when the stall watch fired first.
bool isSocketError(const std::exception_ptr& error);
// Maps a failure inside a connection to the repository's kinds.
SftpFailure mappedFailure(const std::exception_ptr& error, const QString& path,
                          const FailureMapping& mapping);

// Runs the work on a fresh connection and maps its failures.
template <typename T, typename Work>
SftpResult<T> runOnFreshConnection(const SftpSnapshot& login, const SftpClientSettings& settings,
                                   const QString& path, const FailureMapping& mapping, Work&& work)
{
    // Outlives the connection: its goodbye may stall too.
    StallWatch watch(settings.timeout);
    std::exception_ptr error;
    std::optional<T> value;
    try {
        SftpConnection connection(login, settings, watch);
        value.emplace(work(connection));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        return SftpSuccess<T>{std::move(*value)};
    if (watch.stalled() && !isSocketError(error))
        return stallFailure(watch);
    return mappedFailure(error, path, mapping);
}

} // namespace setups::detail
