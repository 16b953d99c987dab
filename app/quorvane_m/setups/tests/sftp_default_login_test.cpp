#include "quorvane/platform/preferences_store.h"
#include "quorvane/platform/secure_store.h"
#include "quorvane_m/setups/sftp_default_login.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace setups {
namespace {

TEST(SftpDefaultLogin, SeedsThePreferencesAndTheKeyringOnce)
{
    QTemporaryDir dir;
    platform::PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    // A service of this test's own, so that nothing of the app's keyring entries is touched.
    const platform::SecureStore secrets(QStringLiteral("quorvanem-test-") +
                                        QUuid::createUuid().toString(QUuid::WithoutBraces));
    const SftpDefaultLogin shipped{QStringLiteral("abcd"), QStringLiteral("abcd")};

    const auto first = QCoro::waitFor(loadSftpDefaultLogin(preferences, secrets, shipped));
    EXPECT_EQ(first.username, QStringLiteral("abcd"));
    EXPECT_EQ(first.password, QStringLiteral("abcd"));
    EXPECT_EQ(preferences.getString(QString::fromLatin1(kSftpDefaultUsernameKey)),
              QStringLiteral("abcd"));
    const auto stored = QCoro::waitFor(secrets.read(QString::fromLatin1(kSftpDefaultPasswordKey)));
    ASSERT_TRUE(stored.ok) << "the keyring of scripts/services.sh (start_keyring) is needed: "
                           << stored.error.toStdString();
    EXPECT_EQ(stored.value, QStringLiteral("abcd"));

    preferences.setString(QString::fromLatin1(kSftpDefaultUsernameKey), QStringLiteral("service"));
    ASSERT_TRUE(QCoro::waitFor(secrets.write(QString::fromLatin1(kSftpDefaultPasswordKey),
                                             QStringLiteral("changed")))
                    .ok);
    const auto changed = QCoro::waitFor(loadSftpDefaultLogin(preferences, secrets, shipped));
    EXPECT_EQ(changed.username, QStringLiteral("service"));
    EXPECT_EQ(changed.password, QStringLiteral("changed"));
    QCoro::waitFor(secrets.remove(QString::fromLatin1(kSftpDefaultPasswordKey)));
}

} // namespace
} // namespace setups
