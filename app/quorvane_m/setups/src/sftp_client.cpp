#include "sftp_client.h"

#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/setups/sftp_failure_kinds.h"
#include "sftp_leftovers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <linux/tcp.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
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
struct HostKeyChangedError : std::runtime_error
{
    HostKeyChangedError(const std::string& what, QString host, QString fingerprint)
        : std::runtime_error(what), host(std::move(host)), fingerprint(std::move(fingerprint))
    {}
    QString host;
    QString fingerprint;
};
using StatusError = SftpStatusError;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// libssh waits without end for a reply inside a transfer. This watch gives
// every request a deadline: while armed, a connection that moves no byte
// either way for the timeout is shut down, which ends libssh's wait with an
// error.
class StallWatch
{
public:
    explicit StallWatch(std::chrono::milliseconds timeout) : m_timeout(timeout) {}
    ~StallWatch() { stop(); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Starts watching the connected socket, armed.
    void watch(int fd)
    {
        m_fd = fd;
        m_armed = true;
        m_thread = std::thread([this] { run(); });
    }

    void setArmed(bool armed)
    {
        const std::lock_guard lock(m_mutex);
        m_armed = armed;
        m_wake.notify_all();
    }

    // Before the socket is closed: its number may be reused at once.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool stalled() const
    {
        const std::lock_guard lock(m_mutex);
        return m_stalled;
    }

    std::string message() const
    {
        return "the SFTP server stopped responding: nothing moved for " +
               QString::number(static_cast<double>(m_timeout.count()) / 1000.0).toStdString() +
               " s, so the session was closed";
    }

private:
    // Bytes the peer acknowledged plus bytes received: any change is progress.
    std::uint64_t moved() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return 0;
        return info.tcpi_bytes_acked + info.tcpi_bytes_received;
    }

    void run()
    {
        const auto tick = std::clamp(m_timeout / 8, std::chrono::milliseconds(10),
                                     std::chrono::milliseconds(250));
        std::unique_lock lock(m_mutex);
        auto lastMoved = moved();
        auto lastProgress = std::chrono::steady_clock::now();
        while (!m_stop) {
            m_wake.wait_for(lock, tick);
            if (m_stop)
                break;
            const auto now = std::chrono::steady_clock::now();
            const auto current = moved();
            if (!m_armed || current != lastMoved) {
                lastMoved = current;
                lastProgress = now;
                continue;
            }
            if (now - lastProgress >= m_timeout) {
                m_stalled = true;
                ::shutdown(m_fd, SHUT_RDWR);
                break;
            }
        }
    }

    std::chrono::milliseconds m_timeout;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_stop = false;
    bool m_stalled = false;
    std::thread m_thread;
};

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
            // SFTP's small requests would otherwise wait for the peer's delayed ack at every
            // round trip (about 40 ms each).
            const int noDelay = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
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
                                     ": the known hosts file " + utf8(m_file) +
                                     " cannot be written");
    }

    bool forget(const QString& host) const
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

    bool writeLines(const QStringList& lines) const
    {
        QSaveFile file(m_file);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const auto bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        return file.write(bytes) == bytes.size() && file.commit();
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
    Connection(const SftpSnapshot& login, const SftpClientSettings& settings, StallWatch& watch)
        : m_maxFileBytes(settings.maxFileBytes)
    {
        m_socket.fd = connectTcp(login, settings.timeout);
        const int fd = m_socket.fd;
        m_socket.watch = &watch;
        watch.watch(fd);
        // A server that accepts but never greets is as good as absent.
        // The stall watch has the same deadline and may shut the socket first.
        pollfd greeting{fd, POLLIN, 0};
        if (poll(&greeting, 1, static_cast<int>(settings.timeout.count())) <= 0 || watch.stalled())
            throw SocketError("the server did not answer");
        // libssh refuses an empty user name as a bad option; to the operator it is a login
        // the device will not take, so the login dialog is offered.
        if (login.username.trimmed().isEmpty())
            throw AuthError("no login user");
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

    // A file is read whole, up to the settings' cap for one file.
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
            if (((*stat)->flags & SSH_FILEXFER_ATTR_SIZE) &&
                (*stat)->size > static_cast<std::uint64_t>(m_maxFileBytes))
                throw tooLarge(path);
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
            if (bytes.size() + got > m_maxFileBytes)
                throw tooLarge(path);
            bytes.append(chunk, static_cast<qsizetype>(got));
        }
        return bytes;
    }

    // `opened` tells a refusal to open or create the file from a failure
    // while writing it.
    void writeFile(const QString& path, const QByteArray& bytes, bool& opened) const
    {
        const auto name = utf8(path);
        opened = false;
        auto* file = sftp_open(m_sftp.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                               kFilePermissions0666);
        if (!file)
            fail("cannot open", path);
        opened = true;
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
    std::length_error tooLarge(const QString& path) const
    {
        return std::length_error(utf8(path) + " holds more than " + std::to_string(m_maxFileBytes) +
                                 " bytes, the most one download takes");
    }

    std::int64_t m_maxFileBytes;
    // libssh leaves a socket it was handed open: closed here, after the session.
    // The watch of the socket stops before it closes.
    struct OwnedSocket
    {
        int fd = -1;
        StallWatch* watch = nullptr;
        OwnedSocket() = default;
        OwnedSocket(const OwnedSocket&) = delete;
        OwnedSocket& operator=(const OwnedSocket&) = delete;
        ~OwnedSocket()
        {
            if (watch)
                watch->stop();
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

SftpFailure stallFailure(const StallWatch& watch)
{
    return SftpFailure{
        SftpGeneralException{std::make_exception_ptr(std::runtime_error(watch.message()))}};
}

// No connection or no greeting: never a stall, even when the stall watch fired first.
bool isSocketError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Maps a failure inside a connection to the repository's kinds.
SftpFailure mapped(const std::exception_ptr& error, const QString& path, const Mapping& mapping)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketError&) {
        return SftpFailure{SftpSocketException{}};
    } catch (const HostKeyChangedError& changed) {
        return SftpFailure{SftpHostKeyChangedException{changed.host, changed.fingerprint}};
    } catch (const AuthError&) {
        if (mapping.authAsGeneral)
            return SftpFailure{SftpGeneralException{error}};
        return SftpFailure{SftpAuthException{}};
    } catch (const StatusError& status) {
        if (!mapping.statusAsGeneral && status.status == SSH_FX_NO_SUCH_FILE)
            return SftpFailure{SftpNoSuchFileException{}};
        if (!mapping.statusAsGeneral && status.status == SSH_FX_PERMISSION_DENIED &&
            mapping.status3 == Status3::permission)
            return SftpFailure{SftpPermissionException{path}};
        return SftpFailure{SftpGeneralException{error}};
    } catch (...) {
        return SftpFailure{SftpGeneralException{error}};
    }
}

// Runs the work on a fresh connection and maps its failures.
template <typename T, typename Work>
SftpResult<T> run(const SftpSnapshot& login, const SftpClientSettings& settings,
                  const QString& path, const Mapping& mapping, Work&& work)
{
    // Outlives the connection: its goodbye may stall too.
    StallWatch watch(settings.timeout);
    std::exception_ptr error;
    std::optional<T> value;
    try {
        Connection connection(login, settings, watch);
        value.emplace(work(connection));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        return SftpSuccess<T>{std::move(*value)};
    if (watch.stalled() && !isSocketError(error))
        return stallFailure(watch);
    return mapped(error, path, mapping);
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

struct PathParts
{
    QString folder; // "/" for the root, else without the final "/"
    QString name;
};

PathParts splitPath(const QString& path)
{
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QString besideFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void removeQuietly(const Connection& connection, const QString& path)
{
    try {
        connection.remove(path);
    } catch (const StatusError&) {
    }
}

std::optional<std::int64_t> modifiedSeconds(const sftp_attributes_struct& entry)
{
    if (!(entry.flags & SSH_FILEXFER_ATTR_ACMODTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(entry.mtime);
}

// The device's clock, read off a file made for the purpose: the clock of
// this computer may be far from it.
std::optional<std::int64_t> serverClock(const Connection& connection, const QString& folder)
{
    const auto tag = startTag();
    const auto probe =
        besideFolder(folder, hiddenPrefix(QStringLiteral("clock")) + tag + kPartSuffix);
    std::optional<std::int64_t> now;
    if (auto* file =
            sftp_open(connection.sftp(), utf8(probe).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)) {
        const Attributes stat(sftp_fstat(file));
        if (stat)
            now = modifiedSeconds(*stat);
        sftp_close(file);
        removeQuietly(connection, probe);
    }
    finishTag(tag);
    return now;
}

LeftoverRules rulesFor(const Connection& connection, const QString& folder,
                       const std::vector<ListedEntry>& entries, const SftpClientSettings& settings)
{
    LeftoverRules rules;
    rules.staleAfter = settings.staleLeftoverAge;
    if (needsServerClock(entries))
        rules.serverNow = serverClock(connection, folder);
    return rules;
}

// Clears what cut replaces left in a listed folder, as far as no replace
// still running can need it; gives the names that went. Quiet: it only tidies up.
QSet<QString> clearListedLeftovers(const Connection& connection, const QString& folder,
                                   const std::vector<Attributes>& entries,
                                   const SftpClientSettings& settings)
{
    std::vector<ListedEntry> listed;
    bool anyHidden = false;
    for (const auto& entry : entries) {
        const auto name = childName(*entry);
        const bool regular = hasType(*entry, 0x8000);
        anyHidden = anyHidden || (regular && parseHiddenName(name));
        listed.push_back({name, modifiedSeconds(*entry), regular});
    }
    QSet<QString> gone;
    if (!anyHidden)
        return gone;
    for (const auto& name :
         leftoversToClear(listed, rulesFor(connection, folder, listed, settings))) {
        try {
            connection.remove(besideFolder(folder, name));
            gone.insert(name);
        } catch (const StatusError&) {
        }
    }
    if (!gone.isEmpty())
        qDebug().noquote() << QStringLiteral("SftpRepository: cleared %1 leftover(s) in \"%2\"")
                                  .arg(gone.size())
                                  .arg(folder);
    return gone;
}

// What an earlier replace of the target left behind: with the target missing,
// the old file set aside is put back, unless a replace still running holds it
// (a leftover ".part" may be partial and is never taken); then what may go goes.
void recoverLeftovers(const Connection& connection, const QString& path,
                      const SftpClientSettings& settings)
{
    const auto [folder, name] = splitPath(path);
    const auto prefix = hiddenPrefix(name);
    std::vector<Attributes> entries;
    try {
        entries = connection.list(folder);
    } catch (const StatusError&) {
        return;
    }
    bool present = false;
    std::vector<std::pair<const sftp_attributes_struct*, HiddenName>> asides;
    std::vector<std::pair<ListedEntry, HiddenName>> parts;
    for (const auto& entry : entries) {
        const auto entryName = childName(*entry);
        if (entryName == name) {
            present = true;
            continue;
        }
        const auto hidden = hasType(*entry, 0x8000) ? parseHiddenName(entryName) : std::nullopt;
        if (!hidden || hidden->prefix != prefix)
            continue;
        if (hidden->aside)
            asides.emplace_back(entry.get(), *hidden);
        else
            parts.push_back({{entryName, modifiedSeconds(*entry), true}, *hidden});
    }
    std::vector<ListedEntry> partEntries;
    for (const auto& part : parts)
        partEntries.push_back(part.first);
    const auto rules = rulesFor(connection, folder, partEntries, settings);
    QSet<QString> runningTags;
    std::vector<QString> clear;
    for (const auto& [part, hidden] : parts) {
        if (partMayGo(part, hidden, rules))
            clear.push_back(part.name);
        else
            runningTags.insert(hidden.tag);
    }
    const sftp_attributes_struct* restored = nullptr;
    if (!present) {
        const sftp_attributes_struct* newest = nullptr;
        // Between its two renames a replace has the target aside and its new
        // bytes under the same tag.
        for (const auto& [aside, hidden] : asides)
            if (!runningTags.contains(hidden.tag) && !isRunningHere(hidden.tag) &&
                (!newest || aside->mtime > newest->mtime))
                newest = aside;
        if (newest) {
            const auto asideName = childName(*newest);
            try {
                connection.rename(besideFolder(folder, asideName), path);
                qDebug().noquote() << QStringLiteral("SftpRepository: restored \"%1\" from \"%2\"")
                                          .arg(path, asideName);
                present = true;
                restored = newest;
            } catch (const StatusError&) {
                return;
            }
        }
    }
    // Once the target is in place the copies set aside are of no more use;
    // the one just put back is the target now.
    if (present)
        for (const auto& [aside, hidden] : asides)
            if (aside != restored)
                clear.push_back(childName(*aside));
    for (const auto& leftover : clear)
        removeQuietly(connection, besideFolder(folder, leftover));
}

// Puts the whole file `from` in the place of `to`: at every instant `to` or
// its aside name holds a whole version. Gives the aside name when the session
// broke before the old file could go.
std::optional<QString> replaceSafely(const Connection& connection, const QString& from,
                                     const QString& to, const QString& tag)
{
    const auto [folder, name] = splitPath(to);
    const auto aside = besideFolder(folder, hiddenPrefix(name) + tag + kAsideSuffix);
    bool hadOld = true;
    try {
        connection.rename(to, aside);
    } catch (const StatusError& error) {
        if (error.status != SSH_FX_NO_SUCH_FILE)
            throw;
        hadOld = false;
    }
    try {
        connection.rename(from, to);
    } catch (const StatusError&) {
        if (hadOld) {
            try {
                connection.rename(aside, to);
            } catch (const StatusError&) {
            }
        }
        throw;
    }
    if (!hadOld)
        return std::nullopt;
    try {
        connection.remove(aside);
    } catch (const StatusError& error) {
        if (error.status <= 0)
            return aside;
    }
    return std::nullopt;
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
        const auto entries = connection.list(path);
        const auto cleared = clearListedLeftovers(connection, path, entries, settings);
        for (const auto& entry : entries) {
            if (!(entry->flags & SSH_FILEXFER_ATTR_PERMISSIONS))
                continue;
            const auto name = childName(*entry);
            if (cleared.contains(name))
                continue;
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

// A tag of this process counts as running until the operation is over.
struct TagTurn
{
    QString tag;
    ~TagTurn() { finishTag(tag); }
};

// The old file set aside stays only until the new one is in place: when the
// session broke in between, a fresh one removes it.
template <typename T>
SftpResult<T> removeStrandedAside(SftpResult<T> result, const SftpSnapshot& login,
                                  const SftpClientSettings& settings,
                                  const std::optional<QString>& aside)
{
    if (aside && isSuccess(result))
        run<bool>(login, settings, *aside, {}, [&](const Connection& connection) {
            connection.remove(*aside);
            return true;
        });
    return result;
}

SftpResult<bool> sftpUpload(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path, const QByteArray& bytes)
{
    const TagTurn turn{startTag()};
    std::optional<QString> stranded;
    auto result = run<bool>(login, settings, path, {false, false, Status3::permission},
                            [&](const Connection& connection) {
                                recoverLeftovers(connection, path, settings);
                                // The new bytes go to a name beside the target first, so a broken
                                // transfer or a full disk leaves the old file whole.
                                const auto [folder, name] = splitPath(path);
                                const auto temporary = besideFolder(
                                    folder, hiddenPrefix(name) + turn.tag + kPartSuffix);
                                bool opened = false;
                                try {
                                    connection.writeFile(temporary, bytes, opened);
                                } catch (const StatusError& error) {
                                    if (opened) {
                                        removeQuietly(connection, temporary);
                                        throw;
                                    }
                                    if (error.status != SSH_FX_PERMISSION_DENIED)
                                        throw;
                                    // A folder that takes no new files may still let the target be
                                    // rewritten in place.
                                    connection.writeFile(path, bytes, opened);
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
                                    stranded = replaceSafely(connection, temporary, path, turn.tag);
                                } catch (const StatusError&) {
                                    removeQuietly(connection, temporary);
                                    throw;
                                }
                                return true;
                            });
    return removeStrandedAside(std::move(result), login, settings, stranded);
}

SftpResult<QByteArray> sftpDownload(const SftpSnapshot& login, const SftpClientSettings& settings,
                                    const QString& path)
{
    return run<QByteArray>(login, settings, path, {}, [&](const Connection& connection) {
        Attributes stat;
        QByteArray bytes;
        try {
            bytes = connection.readFile(path, &stat);
        } catch (const StatusError& error) {
            // A replace cut short may have left the file under its aside name.
            if (error.status != SSH_FX_NO_SUCH_FILE)
                throw;
            recoverLeftovers(connection, path, settings);
            bytes = connection.readFile(path, &stat);
        }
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
    // A staged file gives its tag to the aside name, so that the pair shows
    // one replace.
    const auto staged = parseHiddenName(splitPath(from).name);
    const TagTurn turn{staged ? staged->tag : startTag()};
    std::optional<QString> stranded;
    auto result = run<bool>(login, settings, to, {false, false, Status3::permission},
                            [&](const Connection& connection) {
                                stranded = replaceSafely(connection, from, to, turn.tag);
                                return true;
                            });
    return removeStrandedAside(std::move(result), login, settings, stranded);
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
    explicit State(std::chrono::milliseconds timeout) : watch(timeout) {}
    // The goodbye may stall as well.
    ~State() { watch.setArmed(true); }

    StallWatch watch;
    std::optional<Connection> connection;
};

SftpBatchConnection::SftpBatchConnection() = default;

SftpBatchConnection::~SftpBatchConnection() = default;

std::optional<SftpFailure> SftpBatchConnection::open(const SftpSnapshot& login,
                                                     const SftpClientSettings& settings)
{
    m_state = std::make_unique<State>(settings.timeout);
    try {
        m_state->connection.emplace(login, settings, m_state->watch);
    } catch (...) {
        if (m_state->watch.stalled() && !isSocketError(std::current_exception()))
            return stallFailure(m_state->watch);
        try {
            throw;
        } catch (const SocketError&) {
            return SftpFailure{SftpSocketException{}};
        } catch (const HostKeyChangedError& changed) {
            return SftpFailure{SftpHostKeyChangedException{changed.host, changed.fingerprint}};
        } catch (const AuthError&) {
            return SftpFailure{SftpAuthException{}};
        } catch (...) {
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        }
    }
    // Between files the batch waits for its callback, not for the server.
    m_state->watch.setArmed(false);
    return std::nullopt;
}

SftpResult<QByteArray> SftpBatchConnection::read(const QString& path,
                                                 std::optional<SftpFailure>& broken)
{
    auto& watch = m_state->watch;
    watch.setArmed(true);
    struct Disarm
    {
        StallWatch& watch;
        ~Disarm() { watch.setArmed(false); }
    } disarm{watch};
    try {
        return SftpSuccess<QByteArray>{m_state->connection->readFile(path)};
    } catch (...) {
        if (watch.stalled()) {
            broken = stallFailure(watch);
            return *broken;
        }
        try {
            throw;
        } catch (const StatusError& error) {
            if (error.status == SSH_FX_NO_SUCH_FILE)
                return SftpFailure{SftpNoSuchFileException{}};
            if (error.status > 0)
                return SftpFailure{SftpGeneralException{std::current_exception()}};
            broken = SftpFailure{SftpGeneralException{std::current_exception()}};
            return *broken;
        } catch (const std::length_error&) {
            // Too large: this file's own failure, the batch goes on.
            return SftpFailure{SftpGeneralException{std::current_exception()}};
        } catch (...) {
            broken = SftpFailure{SftpGeneralException{std::current_exception()}};
            return *broken;
        }
    }
}

QString stagingPathBeside(const QString& path)
{
    const auto [folder, name] = splitPath(path);
    return besideFolder(folder, hiddenPrefix(name) + startTag() + kPartSuffix);
}

bool forgetPinnedHostKey(const QString& knownHostsFile, const QString& host)
{
    return KnownHosts(knownHostsFile).forget(host);
}

} // namespace setups::detail
