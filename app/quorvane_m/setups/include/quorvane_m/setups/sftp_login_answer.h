#pragma once

// The answer of the SFTP login dialog, and the one way its callers apply it.

#include <QString>
#include <optional>

namespace setups {

class SftpRepository;

struct SftpLoginAnswer
{
    QString password; // as typed
    bool useDefault = false;
    QString username; // trimmed

    // "LOGIN": the login name trimmed, the password as typed.
    static SftpLoginAnswer typed(const QString& username, const QString& password);
    // "USE DEFAULT USER": the repository knows the default login itself, so
    // the answer carries none of it.
    static SftpLoginAnswer defaultUser();

    // For logs: the password shows as "***".
    QString toString() const;
};

// No answer: nothing. The default user: forget typed credentials and connect
// again. Otherwise sign in with the typed login.
void applySftpLoginAnswer(SftpRepository& repository, const QString& host,
                          const std::optional<SftpLoginAnswer>& answer);

} // namespace setups
