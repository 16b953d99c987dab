#pragma once

#include <QString>
#include <QStringList>
#include <libssh/libssh.h>
#include <string>

namespace setups::detail {

// One line per pinned key: "<host> <port> <key type> <base64 key>".
class KnownHosts
{
public:
    explicit KnownHosts(QString file) : m_file(std::move(file)) {}

    // Passes a key pinned for the host and port, pins the first one seen,
    // and throws on any other.
    void check(const QString& host, int port, ssh_key key) const;
    bool forget(const QString& host) const;

private:
    static std::string fingerprint(ssh_key key);
    QStringList readLines() const;
    bool writeLines(const QStringList& lines) const;

    QString m_file;
};

} // namespace setups::detail
