#pragma once

// Secrets in the system keyring (the desktop's Secret Service), filed under
// the app identifier. Nothing is ever kept in a plain file: without a keyring
// every operation fails, and the failure comes back as a value. Secrets never
// appear in the failure texts.

#include "quorvane/platform/app_identifier.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace platform {

struct SecureStoreResult
{
    bool ok = false;
    // For a read: the secret, or nothing when none is stored under the key.
    std::optional<QString> value;
    // For a failure: what went wrong, without the secret.
    QString error;
};

class SecureStore
{
public:
    explicit SecureStore(QString service = QString::fromLatin1(kAppIdentifier));

    const QString& service() const { return m_service; }

    QCoro::Task<SecureStoreResult> read(QString key) const;
    QCoro::Task<SecureStoreResult> write(QString key, QString secret) const;
    // Deleting a key that holds nothing succeeds.
    QCoro::Task<SecureStoreResult> remove(QString key) const;

private:
    QString m_service;
};

} // namespace platform
