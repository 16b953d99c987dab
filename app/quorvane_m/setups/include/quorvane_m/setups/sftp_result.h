#pragma once

// What the SFTP operations hand back: failures are values, never thrown.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>
#include <variant>

namespace setups {

struct SftpAuthException
{};
struct SftpNoSuchFileException
{};
struct SftpPermissionException
{
    QString path;
};
struct SftpSocketException
{};
// The device answered with another host key than the one pinned for it: no
// connection is made until the operator trusts the new key.
struct SftpHostKeyChangedException
{
    QString host;
    // SHA-256 fingerprint of the key the device offers now.
    QString fingerprint;
};
struct SftpGeneralException
{
    std::exception_ptr cause;
    // The cause's message, for logs and notices; never holds a password.
    QString message() const;
};

using SftpException =
    std::variant<SftpAuthException, SftpNoSuchFileException, SftpPermissionException,
                 SftpSocketException, SftpGeneralException, SftpHostKeyChangedException>;

SftpGeneralException sftpGeneral(const QString& message);

template <typename T>
struct SftpSuccess
{
    T value;
};

struct SftpFailure
{
    SftpException exception;
};

template <typename T>
using SftpResult = std::variant<SftpSuccess<T>, SftpFailure>;

template <typename T>
bool isSuccess(const SftpResult<T>& result)
{
    return std::holds_alternative<SftpSuccess<T>>(result);
}

struct SftpFolder
{
    QString name;
    std::optional<QDateTime> modified;
    bool readOnly = false;
};

struct SftpFFile
{
    QString name;
    std::optional<QDateTime> modified;
    qint64 size = 0;
    bool readOnly = false;
};

using SftpItem = std::variant<SftpFolder, SftpFFile>;

QString sftpItemName(const SftpItem& item);

// The settings an operation runs with, taken when it is called.
struct SftpSnapshot
{
    QString host;
    int port = -1;
    QString username;
    QString password;
};

} // namespace setups
