#pragma once

// The default SFTP login: the name in the preferences, the password in the
// system keyring, both seeded from the shipped value on first use. The result
// is held in memory by the repository, since connecting is synchronous.

#include "quorvane_m/setups/sftp_repository.h"

#include <qcoro/qcorotask.h>

namespace platform {
class PreferencesStore;
class SecureStore;
} // namespace platform

namespace setups {

inline constexpr const char* kSftpDefaultUsernameKey = "sftp_default_username";
inline constexpr const char* kSftpDefaultPasswordKey = "sftp_default_password";

// The build's value (option QUORVANEM_SFTP_DEFAULT_LOGIN), the same word for
// the name and the password; empty unless the build sets it.
SftpDefaultLogin shippedSftpDefaultLogin();

// Without a keyring the shipped password serves for this run.
QCoro::Task<SftpDefaultLogin> loadSftpDefaultLogin(platform::PreferencesStore& preferences,
                                                   const platform::SecureStore& secrets,
                                                   SftpDefaultLogin shipped);
inline QCoro::Task<SftpDefaultLogin> loadSftpDefaultLogin(platform::PreferencesStore& preferences,
                                                          const platform::SecureStore& secrets)
{
    return loadSftpDefaultLogin(preferences, secrets, shippedSftpDefaultLogin());
}

} // namespace setups
