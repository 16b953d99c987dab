#pragma once

// The SFTP test server of scripts/services.sh, with a folder of each test's
// own below its "data" folder, and the helpers that read SFTP results.

#include "quorvane_m/setups/sftp_repository.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setups::testing {

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

template <typename T>
const T& valueOf(const SftpResult<T>& result)
{
    if (const auto* failure = std::get_if<SftpFailure>(&result)) {
        const auto* general = std::get_if<SftpGeneralException>(&failure->exception);
        ADD_FAILURE() << "failed with kind " << failure->exception.index() << ": "
                      << (general ? general->message().toStdString() : std::string());
        static const T none{};
        return none;
    }
    return std::get<SftpSuccess<T>>(result).value;
}

template <typename Kind, typename T>
bool failedWith(const SftpResult<T>& result)
{
    const auto* failure = std::get_if<SftpFailure>(&result);
    return failure && std::holds_alternative<Kind>(failure->exception);
}

template <typename T>
QString generalMessage(const SftpResult<T>& result)
{
    const auto* failure = std::get_if<SftpFailure>(&result);
    const auto* general =
        failure ? std::get_if<SftpGeneralException>(&failure->exception) : nullptr;
    return general ? general->message() : QString();
}

// Every file below `root` with its bytes, and every folder (with no bytes).
inline std::map<QString, QByteArray> treeOf(const QString& root)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString key = path.mid(root.size());
        if (it.fileInfo().isDir())
            tree[key + QLatin1Char('/')] = {};
        else if (file.open(QIODevice::ReadOnly))
            tree[key] = file.readAll();
    }
    return tree;
}

class SftpServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host = qEnvironmentVariable("QUORVANEM_SFTP_HOST");
        m_root = qEnvironmentVariable("QUORVANEM_SFTP_ROOT");
        m_user = qEnvironmentVariable("QUORVANEM_SFTP_USER");
        m_password = qEnvironmentVariable("QUORVANEM_SFTP_PASSWORD");
        m_port = qEnvironmentVariableIntValue("QUORVANEM_SFTP_PORT");
        // A run without its server must not pass: every SFTP test fails here.
        ASSERT_FALSE(m_host.isEmpty() || m_root.isEmpty())
            << "the SFTP test server is not set up: scripts/services.sh start_sftp_server "
               "exports QUORVANEM_SFTP_HOST/PORT/USER/PASSWORD/ROOT";
        ASSERT_TRUE(reachable(m_port)) << "the SFTP test server does not answer on port " << m_port
                                       << " (scripts/services.sh start_sftp_server)";
        const auto* account = getpwnam(m_user.toUtf8().constData());
        ASSERT_TRUE(account) << "no such user " << m_user.toStdString();
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
        m_name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_remote = QStringLiteral("/data/") + m_name;
        makeDir(QString());
        m_repository =
            std::make_unique<SftpRepository>(settings(), SftpDefaultLogin{m_user, m_password});
        m_repository->connectTo(m_host);
    }

    void TearDown() override
    {
        if (!m_name.isEmpty())
            QDir(local(QString())).removeRecursively();
    }

    // Pins a key that is not the server's for its host and port, as if the device had changed.
    void pinForeignHostKey() const
    {
        QFile pinned(settings().knownHostsFile);
        ASSERT_TRUE(pinned.open(QIODevice::WriteOnly));
        pinned.write(
            QStringLiteral("%1 %2 ssh-ed25519 "
                           "AAAAC3NzaC1lZDI1NTE5AAAAIPoBVPN8kKSdBKRp0Ji2LZLy5xAHbmz8nBpShLEa0YUL\n")
                .arg(m_host)
                .arg(m_port)
                .toUtf8());
        pinned.close();
    }

    SftpRepositorySettings settings() const
    {
        SftpRepositorySettings settings;
        settings.knownHostsFile = m_keys.filePath(QStringLiteral("known_hosts"));
        settings.port = m_port;
        settings.timeout = std::chrono::milliseconds(2000);
        return settings;
    }

    static bool reachable(int port)
    {
        if (port <= 0)
            return false;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    QString local(const QString& relative) const
    {
        return m_root + m_remote + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    void own(const QString& path, mode_t mode) const
    {
        ASSERT_EQ(::lchown(path.toUtf8().constData(), m_uid, m_gid), 0);
        if (mode) {
            ASSERT_EQ(::chmod(path.toUtf8().constData(), mode), 0);
        }
    }

    void makeDir(const QString& relative, mode_t mode = 0755) const
    {
        QDir().mkpath(local(relative));
        // Every folder made on the way belongs to the server's user too.
        QString part;
        for (const auto& segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            part += (part.isEmpty() ? QString() : QStringLiteral("/")) + segment;
            own(local(part), 0755);
        }
        own(local(relative), mode);
    }

    void makeFile(const QString& relative, const QByteArray& bytes, mode_t mode = 0644) const
    {
        QFile file(local(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        own(local(relative), mode);
    }

    unsigned modeOf(const QString& relative) const
    {
        struct stat info
        {};
        ::lstat(local(relative).toUtf8().constData(), &info);
        return info.st_mode & 07777;
    }

    QByteArray readLocal(const QString& relative) const
    {
        QFile file(local(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Browses into this test's folder.
    void enter()
    {
        m_repository->resetPath();
        ASSERT_TRUE(isSuccess(wait(m_repository->browse(m_remote.mid(1), false))));
    }

    QTemporaryDir m_keys;
    QString m_host, m_root, m_user, m_password, m_name, m_remote;
    int m_port = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<SftpRepository> m_repository;
};

} // namespace setups::testing
