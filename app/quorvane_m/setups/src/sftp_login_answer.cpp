#include "quorvane_m/setups/sftp_login_answer.h"

#include "quorvane_m/setups/sftp_repository.h"

namespace setups {

SftpLoginAnswer SftpLoginAnswer::typed(const QString& username, const QString& password)
{
    return SftpLoginAnswer{password, false, username.trimmed()};
}

SftpLoginAnswer SftpLoginAnswer::defaultUser()
{
    return SftpLoginAnswer{QString(), true, QString()};
}

QString SftpLoginAnswer::toString() const
{
    return QStringLiteral("SftpLoginAnswer(username: %1, password: ***, useDefault: %2)")
        .arg(username, useDefault ? QStringLiteral("true") : QStringLiteral("false"));
}

void applySftpLoginAnswer(SftpRepository& repository, const QString& host,
                          const std::optional<SftpLoginAnswer>& answer)
{
    if (!answer)
        return;
    if (answer->useDefault) {
        repository.clearCredentials();
        repository.connectTo(host, true);
        return;
    }
    repository.signIn(host, answer->password, answer->username);
}

} // namespace setups
