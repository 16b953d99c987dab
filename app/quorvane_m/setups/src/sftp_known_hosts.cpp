#include "sftp_known_hosts.h"

#include "sftp_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <stdexcept>

namespace setups::detail {

void KnownHosts::check(const QString& host, int port, ssh_key key) const
{
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        throw std::runtime_error("cannot read the host key");
    const QString keyText = QString::fromLatin1(base64);
    ssh_string_free_char(base64);
    const QString type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));

    QDir().mkpath(QFileInfo(m_file).path());
    QLockFile lock(m_file + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        throw std::runtime_error(lock.error() == QLockFile::LockFailedError
                                     ? "the known hosts file is locked"
                                     : "cannot pin the host key: cannot lock the known hosts "
                                       "file " +
                                           utf8(m_file));
    QStringList lines = readLines();
    for (const auto& line : lines) {
        const auto parts = line.split(QLatin1Char(' '));
        if (parts.size() != 4 || parts[0] != host || parts[1] != QString::number(port))
            continue;
        if (parts[2] == type && parts[3] == keyText)
            return;
        const std::string newKey = fingerprint(key);
        throw HostKeyChangedError("the host key of " + utf8(host) + " port " +
                                      std::to_string(port) +
                                      " does not match the pinned key; new key " + newKey,
                                  host, QString::fromStdString(newKey));
    }
    lines << QStringLiteral("%1 %2 %3 %4").arg(host).arg(port).arg(type, keyText);
    // Unpinned, every later key would pass: no connection without the pin.
    if (!writeLines(lines))
        throw std::runtime_error("cannot pin the host key of " + utf8(host) +
                                 ": the known hosts file " + utf8(m_file) + " cannot be written");
}

bool KnownHosts::forget(const QString& host) const
{
    QLockFile lock(m_file + QStringLiteral(".lock"));
    if (!QFileInfo::exists(m_file))
        return true;
    if (!lock.tryLock(10000))
        return false;
    QStringList kept;
    try {
        for (const auto& line : readLines())
            if (line.section(QLatin1Char(' '), 0, 0) != host)
                kept << line;
    } catch (const std::runtime_error&) {
        return false;
    }
    return writeLines(kept);
}

std::string KnownHosts::fingerprint(ssh_key key)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0)
        return "(unknown)";
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    std::string result = text ? text : "(unknown)";
    ssh_string_free_char(text);
    return result;
}

QStringList KnownHosts::readLines() const
{
    QFile file(m_file);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the known hosts file " + utf8(m_file) + ": " +
                                 utf8(file.errorString()));
    QStringList lines;
    for (const auto& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

bool KnownHosts::writeLines(const QStringList& lines) const
{
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace setups::detail
