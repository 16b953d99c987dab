#include "sftp_connection.h"

#include "sftp_errors.h"
#include "sftp_known_hosts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setups::detail {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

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

} // namespace

SftpConnection::SftpConnection(const SftpSnapshot& login, const SftpClientSettings& settings,
                               StallWatch& watch)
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

void SftpConnection::fail(const char* what, const QString& path) const
{
    const int status = sftp_get_error(m_sftp.get());
    std::string message = std::string(what) + " " + utf8(path) + ": ";
    message +=
        status > 0 ? "SFTP status " + std::to_string(status) : ssh_get_error(m_session.get());
    throw StatusError(status, message);
}

std::vector<SftpAttributes> SftpConnection::list(const QString& path) const
{
    const auto name = utf8(path);
    auto* dir = sftp_opendir(m_sftp.get(), name.c_str());
    if (!dir)
        fail("cannot list", path);
    std::vector<SftpAttributes> entries;
    while (auto* entry = sftp_readdir(m_sftp.get(), dir))
        entries.emplace_back(entry);
    const bool complete = sftp_dir_eof(dir);
    sftp_closedir(dir);
    if (!complete)
        fail("cannot list", path);
    return entries;
}

SftpAttributes SftpConnection::attributesOf(const QString& path) const
{
    SftpAttributes attributes(sftp_stat(m_sftp.get(), utf8(path).c_str()));
    if (!attributes)
        fail("cannot read the attributes of", path);
    return attributes;
}

QByteArray SftpConnection::readFile(const QString& path, SftpAttributes* stat,
                                    const std::function<void(qint64)>& checkSize) const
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

void SftpConnection::writeFile(const QString& path, const QByteArray& bytes, bool& opened) const
{
    const auto name = utf8(path);
    opened = false;
    auto* file =
        sftp_open(m_sftp.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kFilePermissions0666);
    if (!file)
        fail("cannot open", path);
    opened = true;
    std::unique_ptr<sftp_file_struct, decltype(&sftp_close)> holder(file, &sftp_close);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const auto part = std::min<qsizetype>(static_cast<qsizetype>(kChunk), bytes.size() - done);
        const auto wrote = sftp_write(file, bytes.constData() + done, static_cast<size_t>(part));
        if (wrote <= 0)
            fail("cannot write", path);
        done += wrote;
    }
    if (sftp_close(holder.release()) != SSH_OK)
        fail("cannot close", path);
}

void SftpConnection::chmod(const QString& path, std::uint32_t mode) const
{
    if (sftp_chmod(m_sftp.get(), utf8(path).c_str(), mode) != SSH_OK)
        fail("cannot change the permissions of", path);
}

void SftpConnection::remove(const QString& path) const
{
    if (sftp_unlink(m_sftp.get(), utf8(path).c_str()) != SSH_OK)
        fail("cannot remove", path);
}

void SftpConnection::removeFolder(const QString& path) const
{
    if (sftp_rmdir(m_sftp.get(), utf8(path).c_str()) != SSH_OK)
        fail("cannot remove the folder", path);
}

void SftpConnection::rename(const QString& from, const QString& to) const
{
    if (sftp_rename(m_sftp.get(), utf8(from).c_str(), utf8(to).c_str()) != SSH_OK)
        fail("cannot rename", from);
}

void SftpConnection::makeFolder(const QString& path) const
{
    if (sftp_mkdir(m_sftp.get(), utf8(path).c_str(), kDirPermissions0777) != SSH_OK)
        fail("cannot create the folder", path);
}

SftpConnection::OwnedSocket::~OwnedSocket()
{
    if (watch)
        watch->stop();
    if (fd >= 0)
        ::close(fd);
}

std::length_error SftpConnection::tooLarge(const QString& path) const
{
    return std::length_error(utf8(path) + " holds more than " + std::to_string(m_maxFileBytes) +
                             " bytes, the most one download takes");
}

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

std::optional<std::int64_t> modifiedSeconds(const sftp_attributes_struct& entry)
{
    if (!(entry.flags & SSH_FILEXFER_ATTR_ACMODTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(entry.mtime);
}

} // namespace setups::detail
