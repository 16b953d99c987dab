#include "sftp_client.h"

#include "quorvane_m/setups/qms_archive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setups::detail {

namespace {

constexpr std::uint32_t kDirPermissions0777 = 0777;
constexpr std::uint32_t kFilePermissions0666 = 0666;
constexpr std::size_t kChunk = 64 * 1024;

// Failures inside a connection, mapped to the repository's kinds per operation.
struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct AuthError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct StatusError : std::runtime_error
{
    StatusError(int code, const std::string& what) : std::runtime_error(what), status(code) {}
    int status;
};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

int connectTcp(const SftpSnapshot& login, std::chrono::milliseconds timeout)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto port = std::to_string(login.port);
    if (const int error = getaddrinfo(utf8(login.host).c_str(), port.c_str(), &hints, &found);
        error != 0)
        throw SocketError(std::string("cannot resolve the host: ") + gai_strerror(error));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    std::string lastError = "no address";
    for (auto* address = found; address; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int error = 0;
        if (connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd waiting{fd, POLLOUT, 0};
                const int ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
                socklen_t length = sizeof error;
                if (ready == 0)
                    error = ETIMEDOUT;
                else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        lastError = std::strerror(error);
        ::close(fd);
    }
    throw SocketError("cannot connect: " + lastError);
}

// One line per pinned key: "<host> <port> <key type> <base64 key>".
class KnownHosts
{
public:
    explicit KnownHosts(QString file) : m_file(std::move(file)) {}

    void check(const QString& host, int port, ssh_key key) const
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
            throw std::runtime_error("the known hosts file is locked");
        QStringList lines = readLines();
        for (const auto& line : lines) {
            const auto parts = line.split(QLatin1Char(' '));
            if (parts.size() != 4 || parts[0] != host || parts[1] != QString::number(port))
                continue;
            if (parts[2] == type && parts[3] == keyText)
                return;
            throw std::runtime_error("the host key of " + utf8(host) + " port " +
                                     std::to_string(port) +
                                     " does not match the pinned key; new key " + fingerprint(key));
        }
        lines << QStringLiteral("%1 %2 %3 %4").arg(host).arg(port).arg(type, keyText);
        writeLines(lines);
    }

    bool forget(const QString& host) const
    {
        QLockFile lock(m_file + QStringLiteral(".lock"));
        if (!QFileInfo::exists(m_file))
            return true;
        if (!lock.tryLock(10000))
            return false;
        QStringList kept;
        for (const auto& line : readLines())
            if (line.section(QLatin1Char(' '), 0, 0) != host)
                kept << line;
        return writeLines(kept);
    }

private:
    static std::string fingerprint(ssh_key key)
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

    QStringList readLines() const
    {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const auto& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        return lines;
    }

    bool writeLines(const QStringList& lines) const
    {
        QSaveFile file(m_file);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return file.commit();
    }

    QString m_file;
};

struct SessionFree
{
    void operator()(ssh_session session) const
    {
        ssh_disconnect(session);
        ssh_free(session);
    }
};

struct SftpFree
{
    void operator()(sftp_session sftp) const { sftp_free(sftp); }
};

struct AttributesFree
{
    void operator()(sftp_attributes attributes) const { sftp_attributes_free(attributes); }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesFree>;

class Connection
{
public:
    Connection(const SftpSnapshot& login, const SftpClientSettings& settings)
    {
        m_socket.fd = connectTcp(login, settings.timeout);
        const int fd = m_socket.fd;
        // A server that accepts but never greets is as good as absent.
        pollfd greeting{fd, POLLIN, 0};
        if (poll(&greeting, 1, static_cast<int>(settings.timeout.count())) <= 0)
            throw SocketError("the server did not answer");
        m_session.reset(ssh_new());
        if (!m_session)
            throw std::runtime_error("cannot create an SSH session");
        const auto host = utf8(login.host);
        const auto user = utf8(login.username);
        const long seconds = static_cast<long>(settings.timeout.count() / 1000);
        const long micros = static_cast<long>(settings.timeout.count() % 1000) * 1000;
        const int noConfig = 0;
        const unsigned int port = static_cast<unsigned int>(login.port);
        socket_t socket = fd;
        if (ssh_options_set(m_session.get(), SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
            ssh_options_set(m_session.get(), SSH_OPTIONS_FD, &socket) != SSH_OK)
            throw std::runtime_error("cannot set up the SSH session");
        if (ssh_options_set(m_session.get(), SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
            ssh_options_set(m_session.get(), SSH_OPTIONS_PORT, &port) != SSH_OK ||
            ssh_options_set(m_session.get(), SSH_OPTIONS_USER, user.c_str()) != SSH_OK ||
            ssh_options_set(m_session.get(), SSH_OPTIONS_TIMEOUT, &seconds) != SSH_OK ||
            ssh_options_set(m_session.get(), SSH_OPTIONS_TIMEOUT_USEC, &micros) != SSH_OK)
            throw std::runtime_error("cannot set up the SSH session");
        if (ssh_connect(m_session.get()) != SSH_OK)
            throw std::runtime_error(std::string("SSH connection failed: ") +
                                     ssh_get_error(m_session.get()));

        ssh_key key = nullptr;
        if (ssh_get_server_publickey(m_session.get(), &key) != SSH_OK)
            throw std::runtime_error("the server sent no host key");
        std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> keyHolder(key, &ssh_key_free);
        KnownHosts(settings.knownHostsFile).check(login.host, login.port, key);

        const auto password = utf8(login.password);
        const int auth = ssh_userauth_password(m_session.get(), nullptr, password.c_str());
        if (auth == SSH_AUTH_DENIED || auth == SSH_AUTH_PARTIAL)
            throw AuthError("the server refused the login");
        if (auth != SSH_AUTH_SUCCESS)
            throw std::runtime_error(std::string("SSH login failed: ") +
                                     ssh_get_error(m_session.get()));

        m_sftp.reset(sftp_new(m_session.get()));
        if (!m_sftp || sftp_init(m_sftp.get()) != SSH_OK)
            throw std::runtime_error(std::string("cannot start SFTP: ") +
                                     ssh_get_error(m_session.get()));
    }

    sftp_session sftp() const { return m_sftp.get(); }

    [[noreturn]] void fail(const char* what, const QString& path) const
    {
        const int status = sftp_get_error(m_sftp.get());
        std::string message = std::string(what) + " " + utf8(path) + ": ";
        message +=
            status > 0 ? "SFTP status " + std::to_string(status) : ssh_get_error(m_session.get());
        throw StatusError(status, message);
    }

    std::vector<Attributes> list(const QString& path) const
    {
        const auto name = utf8(path);
        auto* dir = sftp_opendir(m_sftp.get(), name.c_str());
        if (!dir)
            fail("cannot list", path);
        std::vector<Attributes> entries;
        while (auto* entry = sftp_readdir(m_sftp.get(), dir))
            entries.emplace_back(entry);
        const bool complete = sftp_dir_eof(dir);
        sftp_closedir(dir);
        if (!complete)
            fail("cannot list", path);
        return entries;
    }

    QByteArray readFile(const QString& path, Attributes* stat = nullptr,
                        const std::function<void(qint64)>& checkSize = {}) const
    {
        const auto name = utf8(path);
        auto* file = sftp_open(m_sftp.get(), name.c_str(), O_RDONLY, 0);
        if (!file)
            fail("cannot open", path);
        std::unique_ptr<sftp_file_struct, decltype(&sftp_close)> holder(file, &sftp_close);
        if (stat) {
            stat->reset(sftp_fstat(file));
            if (!*stat)
                fail("cannot read the attributes of", path);
            if ((*stat)->type != SSH_FILEXFER_TYPE_REGULAR)
                return {};
        }
        QByteArray bytes;
        char chunk[kChunk];
        while (true) {
            const auto got = sftp_read(file, chunk, sizeof chunk);
            if (got < 0)
                fail("cannot read", path);
            if (got == 0)
                break;
            if (checkSize)
                checkSize(got);
            bytes.append(chunk, static_cast<qsizetype>(got));
        }
        return bytes;
    }

    void writeFile(const QString& path, const QByteArray& bytes) const
    {
        const auto name = utf8(path);
        auto* file = sftp_open(m_sftp.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                               kFilePermissions0666);
        if (!file)
            fail("cannot open", path);
        std::unique_ptr<sftp_file_struct, decltype(&sftp_close)> holder(file, &sftp_close);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const auto part =
                std::min<qsizetype>(static_cast<qsizetype>(kChunk), bytes.size() - done);
            const auto wrote =
                sftp_write(file, bytes.constData() + done, static_cast<size_t>(part));
            if (wrote <= 0)
                fail("cannot write", path);
            done += wrote;
        }
        if (sftp_close(holder.release()) != SSH_OK)
            fail("cannot close", path);
    }

    void chmod(const QString& path, std::uint32_t mode) const
    {
        if (sftp_chmod(m_sftp.get(), utf8(path).c_str(), mode) != SSH_OK)
            fail("cannot change the permissions of", path);
    }

    void remove(const QString& path) const
    {
        if (sftp_unlink(m_sftp.get(), utf8(path).c_str()) != SSH_OK)
            fail("cannot remove", path);
    }

    void removeFolder(const QString& path) const
    {
        if (sftp_rmdir(m_sftp.get(), utf8(path).c_str()) != SSH_OK)
            fail("cannot remove the folder", path);
    }

    void rename(const QString& from, const QString& to) const
    {
        if (sftp_rename(m_sftp.get(), utf8(from).c_str(), utf8(to).c_str()) != SSH_OK)
            fail("cannot rename", from);
    }

    void makeFolder(const QString& path) const
    {
        if (sftp_mkdir(m_sftp.get(), utf8(path).c_str(), kDirPermissions0777) != SSH_OK)
            fail("cannot create the folder", path);
    }

private:
    // libssh leaves a socket it was handed open: closed here, after the session.
    struct OwnedSocket
    {
        int fd = -1;
        OwnedSocket() = default;
        OwnedSocket(const OwnedSocket&) = delete;
        OwnedSocket& operator=(const OwnedSocket&) = delete;
        ~OwnedSocket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    OwnedSocket m_socket;
    std::unique_ptr<ssh_session_struct, SessionFree> m_session;
    std::unique_ptr<sftp_session_struct, SftpFree> m_sftp;
};

bool hasType(const sftp_attributes_struct& entry, std::uint32_t type)
{
    return (entry.flags & SSH_FILEXFER_ATTR_PERMISSIONS) && (entry.permissions & 0xF000) == type;
}

QString childName(const sftp_attributes_struct& entry)
{
    return QString::fromUtf8(entry.name ? entry.name : "");
}

std::optional<QDateTime> modifiedOf(const sftp_attributes_struct& entry)
{
    if (!(entry.flags & SSH_FILEXFER_ATTR_ACMODTIME))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(entry.mtime);
}

enum class Status3
{
    general,
    permission,
};

struct Mapping
{
    bool authAsGeneral = false;
    bool statusAsGeneral = false;
    Status3 status3 = Status3::general;
};

// Runs the work on a fresh connection and maps its failures.
template <typename T, typename Work>
SftpResult<T> run(const SftpSnapshot& login, const SftpClientSettings& settings,
                  const QString& path, const Mapping& mapping, Work&& work)
{
    try {
        Connection connection(login, settings);
        return SftpSuccess<T>{work(connection)};
    } catch (const SocketError&) {
        return SftpFailure{SftpSocketException{}};
    } catch (const AuthError&) {
        if (mapping.authAsGeneral)
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        return SftpFailure{SftpAuthException{}};
    } catch (const StatusError& error) {
        if (!mapping.statusAsGeneral && error.status == SSH_FX_NO_SUCH_FILE)
            return SftpFailure{SftpNoSuchFileException{}};
        if (!mapping.statusAsGeneral && error.status == SSH_FX_PERMISSION_DENIED &&
            mapping.status3 == Status3::permission)
            return SftpFailure{SftpPermissionException{path}};
        return SftpFailure{SftpGeneralException{std::current_exception()}};
    } catch (...) {
        return SftpFailure{SftpGeneralException{std::current_exception()}};
    }
}

bool safeEntryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar::Null);
}

void addFolderToArchive(const Connection& connection, const QString& folder, const QString& prefix,
                        QmsArchive& archive, std::int64_t& total, std::int64_t cap)
{
    for (const auto& entry : connection.list(folder)) {
        const auto name = childName(*entry);
        if (!safeEntryName(name))
            continue;
        const auto child = folder + QLatin1Char('/') + name;
        const auto relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        if (hasType(*entry, 0x4000)) {
            addFolderToArchive(connection, child, relative, archive, total, cap);
            continue;
        }
        // Links and special files are never read: they may point anywhere.
        if (!hasType(*entry, 0x8000))
            continue;
        QByteArray bytes;
        try {
            bytes = connection.readFile(child, nullptr, [&](qint64 got) {
                total += got;
                if (total > cap)
                    throw std::length_error("the folder holds more than " + std::to_string(cap) +
                                            " bytes");
            });
        } catch (const std::length_error&) {
            throw;
        } catch (...) {
            continue; // an unreadable file is left out
        }
        archive.addFile(relative, std::move(bytes));
    }
}

void deleteRecursive(const Connection& connection, const QString& folder)
{
    for (const auto& entry : connection.list(folder)) {
        const auto name = childName(*entry);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const auto child = folder + QLatin1Char('/') + name;
        if (hasType(*entry, 0x4000))
            deleteRecursive(connection, child);
        else
            connection.remove(child);
    }
    connection.removeFolder(folder);
}

QString temporaryNameBeside(const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QStringLiteral(".") + path.mid(slash + 1) + QStringLiteral(".") +
           QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part");
}

void logChmodSkipped(const QString& path, const std::exception& error)
{
    qDebug().noquote() << QStringLiteral(
                              "SftpRepository.upload: chmod (setStat) skipped for \"%1\": %2")
                              .arg(path, QString::fromUtf8(error.what()));
}

} // namespace

SftpResult<std::vector<SftpItem>> sftpList(const SftpSnapshot& login,
                                           const SftpClientSettings& settings, const QString& path)
{
    return run<std::vector<SftpItem>>(login, settings, path, {}, [&](const Connection& connection) {
        std::vector<SftpItem> items;
        for (const auto& entry : connection.list(path)) {
            if (!(entry->flags & SSH_FILEXFER_ATTR_PERMISSIONS))
                continue;
            const auto name = childName(*entry);
            const bool readOnly = (entry->permissions & 0200) == 0;
            if (hasType(*entry, 0x8000)) {
                items.push_back(SftpFFile{
                    name, modifiedOf(*entry),
                    (entry->flags & SSH_FILEXFER_ATTR_SIZE) ? static_cast<qint64>(entry->size) : 0,
                    readOnly});
            } else if (hasType(*entry, 0x4000)) {
                if (name == QLatin1String(".") ||
                    (name == QLatin1String("..") && path == QLatin1String("/")))
                    continue;
                items.push_back(SftpFolder{name, modifiedOf(*entry), readOnly});
            }
        }
        return items;
    });
}

SftpResult<bool> sftpCreateFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path)
{
    return run<bool>(login, settings, path, {false, false, Status3::permission},
                     [&](const Connection& connection) {
                         connection.makeFolder(path);
                         return true;
                     });
}

SftpResult<bool> sftpUpload(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path, const QByteArray& bytes)
{
    return run<bool>(login, settings, path, {false, false, Status3::permission},
                     [&](const Connection& connection) {
                         // The new bytes go to a name beside the target first, so a broken
                         // transfer leaves the old file whole.
                         const auto temporary = temporaryNameBeside(path);
                         try {
                             connection.writeFile(temporary, bytes);
                         } catch (const StatusError& error) {
                             try {
                                 connection.remove(temporary);
                             } catch (const StatusError&) {
                             }
                             if (error.status != SSH_FX_PERMISSION_DENIED &&
                                 error.status != SSH_FX_FAILURE)
                                 throw;
                             // A folder that takes no new files may still let the target be
                             // rewritten.
                             connection.writeFile(path, bytes);
                             try {
                                 connection.chmod(path, kFilePermissions0666);
                             } catch (const StatusError& chmodError) {
                                 logChmodSkipped(path, chmodError);
                             }
                             return true;
                         }
                         try {
                             connection.chmod(temporary, kFilePermissions0666);
                         } catch (const StatusError& chmodError) {
                             logChmodSkipped(path, chmodError);
                         }
                         try {
                             connection.remove(path);
                         } catch (const StatusError& error) {
                             if (error.status != SSH_FX_NO_SUCH_FILE) {
                                 connection.remove(temporary);
                                 throw;
                             }
                         }
                         connection.rename(temporary, path);
                         return true;
                     });
}

SftpResult<QByteArray> sftpDownload(const SftpSnapshot& login, const SftpClientSettings& settings,
                                    const QString& path)
{
    return run<QByteArray>(login, settings, path, {}, [&](const Connection& connection) {
        Attributes stat;
        auto bytes = connection.readFile(path, &stat);
        if (stat->type == SSH_FILEXFER_TYPE_REGULAR)
            return bytes;
        if (stat->type == SSH_FILEXFER_TYPE_DIRECTORY) {
            QmsArchive archive;
            std::int64_t total = 0;
            addFolderToArchive(connection, path, QString(), archive, total,
                               settings.maxFolderZipBytes);
            return encodeZip(archive);
        }
        throw std::runtime_error("Can download only files & directories: type " +
                                 std::to_string(stat->type) + ", permissions " +
                                 QString::number(stat->permissions, 8).toStdString());
    });
}

SftpResult<bool> sftpDelete(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path)
{
    return run<bool>(login, settings, path, {}, [&](const Connection& connection) {
        connection.remove(path);
        return true;
    });
}

SftpResult<bool> sftpDeleteFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path)
{
    return run<bool>(login, settings, path, {}, [&](const Connection& connection) {
        deleteRecursive(connection, path);
        return true;
    });
}

SftpResult<bool> sftpReplaceWith(const SftpSnapshot& login, const SftpClientSettings& settings,
                                 const QString& from, const QString& to)
{
    return run<bool>(login, settings, to, {false, false, Status3::permission},
                     [&](const Connection& connection) {
                         try {
                             connection.remove(to);
                         } catch (const StatusError& error) {
                             if (error.status != SSH_FX_NO_SUCH_FILE)
                                 throw;
                         }
                         connection.rename(from, to);
                         return true;
                     });
}

SftpResult<bool> sftpSetDirPermissions(const SftpSnapshot& login,
                                       const SftpClientSettings& settings, const QString& path)
{
    return run<bool>(login, settings, path, {true, true}, [&](const Connection& connection) {
        connection.chmod(path, kDirPermissions0777);
        return true;
    });
}

struct SftpBatchConnection::State
{
    std::optional<Connection> connection;
};

SftpBatchConnection::SftpBatchConnection() : m_state(std::make_unique<State>()) {}

SftpBatchConnection::~SftpBatchConnection() = default;

std::optional<SftpFailure> SftpBatchConnection::open(const SftpSnapshot& login,
                                                     const SftpClientSettings& settings)
{
    try {
        m_state->connection.emplace(login, settings);
    } catch (const SocketError&) {
        return SftpFailure{SftpSocketException{}};
    } catch (const AuthError&) {
        return SftpFailure{SftpAuthException{}};
    } catch (...) {
        return SftpFailure{SftpGeneralException{std::current_exception()}};
    }
    return std::nullopt;
}

SftpResult<QByteArray> SftpBatchConnection::read(const QString& path,
                                                 std::optional<SftpFailure>& broken)
{
    try {
        return SftpSuccess<QByteArray>{m_state->connection->readFile(path)};
    } catch (const StatusError& error) {
        if (error.status == SSH_FX_NO_SUCH_FILE)
            return SftpFailure{SftpNoSuchFileException{}};
        if (error.status > 0)
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        broken = SftpFailure{SftpGeneralException{std::current_exception()}};
        return *broken;
    } catch (...) {
        broken = SftpFailure{SftpGeneralException{std::current_exception()}};
        return *broken;
    }
}

bool forgetPinnedHostKey(const QString& knownHostsFile, const QString& host)
{
    return KnownHosts(knownHostsFile).forget(host);
}

} // namespace setups::detail
