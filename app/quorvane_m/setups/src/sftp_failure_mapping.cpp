#include "sftp_failure_mapping.h"

#include "sftp_errors.h"

#include <stdexcept>

namespace setups::detail {

SftpFailure stallFailure(const StallWatch& watch)
{
    return SftpFailure{
        SftpGeneralException{std::make_exception_ptr(std::runtime_error(watch.message()))}};
}

bool isSocketError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Maps a failure inside a connection to the repository's kinds.
SftpFailure mappedFailure(const std::exception_ptr& error, const QString& path,
                          const FailureMapping& mapping)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketError&) {
        return SftpFailure{SftpSocketException{}};
    } catch (const HostKeyChangedError& changed) {
        return SftpFailure{SftpHostKeyChangedException{changed.host, changed.fingerprint}};
    } catch (const AuthError&) {
        if (mapping.authAsGeneral)
            return SftpFailure{SftpGeneralException{error}};
        return SftpFailure{SftpAuthException{}};
    } catch (const StatusError& status) {
        if (!mapping.statusAsGeneral && status.status == SSH_FX_NO_SUCH_FILE)
            return SftpFailure{SftpNoSuchFileException{}};
        if (!mapping.statusAsGeneral && status.status == SSH_FX_PERMISSION_DENIED &&
            mapping.status3 == Status3::permission)
            return SftpFailure{SftpPermissionException{path}};
        return SftpFailure{SftpGeneralException{error}};
    } catch (...) {
        return SftpFailure{SftpGeneralException{error}};
    }
}

} // namespace setups::detail
