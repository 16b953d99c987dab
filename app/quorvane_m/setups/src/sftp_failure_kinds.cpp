#include "quorvane_m/setups/sftp_failure_kinds.h"

namespace setups {

bool isAnswerAboutPath(const SftpFailure& failure)
{
    if (std::holds_alternative<SftpNoSuchFileException>(failure.exception) ||
        std::holds_alternative<SftpPermissionException>(failure.exception))
        return true;
    const auto* general = std::get_if<SftpGeneralException>(&failure.exception);
    if (!general || !general->cause)
        return false;
    try {
        std::rethrow_exception(general->cause);
    } catch (const SftpStatusError& error) {
        return error.status > 0;
    } catch (const std::length_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace setups
