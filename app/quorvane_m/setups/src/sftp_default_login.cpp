#include "quorvane_m/setups/sftp_default_login.h"

#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/secure_store.h"

#include <QDebug>

namespace setups {

SftpDefaultLogin shippedSftpDefaultLogin()
{
    const auto word = QStringLiteral(QUORVANEM_SFTP_DEFAULT_LOGIN);
    return SftpDefaultLogin{word, word};
}

QCoro::Task<SftpDefaultLogin> loadSftpDefaultLogin(platform::PreferencesStore& preferences,
                                                   const platform::SecureStore& secrets,
                                                   SftpDefaultLogin shipped)
{
    SftpDefaultLogin login = shipped;
    const auto nameKey = QString::fromLatin1(kSftpDefaultUsernameKey);
    if (const auto stored = preferences.getString(nameKey); stored && !stored->isEmpty())
        login.username = *stored;
    else
        preferences.setString(nameKey, shipped.username);

    const auto passwordKey = QString::fromLatin1(kSftpDefaultPasswordKey);
    auto read = co_await secrets.read(passwordKey);
    if (!read.ok) {
        qDebug().noquote() << "SFTP default login: no keyring, the shipped password serves:"
                           << read.error;
        co_return login;
    }
    // An empty stored password (seeded by a build without a login word) cannot log in.
    if (read.value && !read.value->isEmpty()) {
        login.password = *read.value;
        co_return login;
    }
    auto written = co_await secrets.write(passwordKey, shipped.password);
    if (!written.ok)
        qDebug().noquote() << "SFTP default login: cannot store the password:" << written.error;
    co_return login;
}

} // namespace setups
