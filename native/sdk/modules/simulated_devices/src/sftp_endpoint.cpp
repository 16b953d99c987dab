#include "sftp_endpoint.h"

#define WITH_SERVER 1
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace daq::sim {

namespace {

constexpr uint32_t kMaxRead = 64 * 1024;
constexpr int kReaddirBatch = 64;
constexpr int kMaxLoginFailures = 3;
constexpr std::chrono::seconds kLeaveTime{5};

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A failed file request: the SFTP status it answers with.
struct Refusal
{
    uint32_t status;
    const char* message;
};

Refusal fromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {SSH_FX_NO_SUCH_FILE, "No such file"};
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return {SSH_FX_PERMISSION_DENIED, "Permission denied"};
    default:
        return {SSH_FX_FAILURE, "Failure"};
    }
}

const Refusal kOutside{SSH_FX_PERMISSION_DENIED, "Outside the device's folder"};
// Links are never followed here, so none are made: one could point past the device's folder.
const Refusal kNoLinks{SSH_FX_PERMISSION_DENIED, "Links are not made on this device"};

// A request's path below the served root: the folder that holds it (opened without following
// links) and its last segment; an empty name is the root itself.
struct Place
{
    Fd folder;
    std::string name;
};

// Dot segments are resolved by name, "/" and "" are the root; a ".." above the root and any
// symbolic link on the way are refused, so nothing outside the root is ever reached.
std::optional<Refusal> resolve(int rootFd, const char* requested, Place& place)
{
    std::vector<std::string> segments;
    const std::string path = requested ? requested : "";
    size_t at = 0;
    while (at <= path.size()) {
        const auto next = path.find('/', at);
        const auto end = next == std::string::npos ? path.size() : next;
        const auto segment = path.substr(at, end - at);
        if (segment == "..") {
            if (segments.empty())
                return kOutside;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    Fd folder(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fromErrno(errno);
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        Fd inner(::openat(folder.get(), segments[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.valid()) {
            const int error = errno;
            struct stat st
            {};
            if (::fstatat(folder.get(), segments[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return kOutside;
            return fromErrno(error);
        }
        folder = std::move(inner);
    }
    place.folder = std::move(folder);
    place.name = segments.empty() ? std::string() : segments.back();
    return std::nullopt;
}

const char* nameOrDot(const Place& place)
{
    return place.name.empty() ? "." : place.name.c_str();
}

// A user's or group's name by its id, or the number where the system has no name for it.
template <typename Entry, typename Id>
std::string nameOf(Id id, int (*lookup)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name)
{
    Entry entry{};
    Entry* found = nullptr;
    char buffer[1024];
    if (lookup(id, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->*name;
    return std::to_string(id);
}

// An entry's long name, laid out as `ls -l` does: OpenSSH's client prints it as it stands for its
// own `ls -l`. Month names are English whatever the process's locale.
std::string longName(const struct stat& st, const char* name, time_t now)
{
    std::string mode = "----------";
    static const std::pair<mode_t, char> kTypes[] = {{S_IFDIR, 'd'}, {S_IFLNK, 'l'},
                                                     {S_IFCHR, 'c'}, {S_IFBLK, 'b'},
                                                     {S_IFIFO, 'p'}, {S_IFSOCK, 's'}};
    for (const auto& [type, letter] : kTypes)
        if ((st.st_mode & S_IFMT) == type)
            mode[0] = letter;
    for (int bit = 0; bit < 9; ++bit)
        if (st.st_mode & (0400 >> bit))
            mode[1 + bit] = "rwxrwxrwx"[bit];
    const auto special = [&](mode_t flag, size_t at, char set, char unset) {
        if (st.st_mode & flag)
            mode[at] = mode[at] == '-' ? unset : set;
    };
    special(S_ISUID, 3, 's', 'S');
    special(S_ISGID, 6, 's', 'S');
    special(S_ISVTX, 9, 't', 'T');

    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local
    {};
    const time_t modified = st.st_mtime;
    ::localtime_r(&modified, &local);
    // A time within the last half year shows its clock time, an older or a future one its year.
    constexpr time_t kHalfYear = 182 * 24 * 3600;
    char when[32];
    if (modified <= now && now - modified < kHalfYear)
        std::snprintf(when, sizeof when, "%s %2d %02d:%02d", kMonths[local.tm_mon % 12],
                      local.tm_mday, local.tm_hour, local.tm_min);
    else
        std::snprintf(when, sizeof when, "%s %2d  %d", kMonths[local.tm_mon % 12], local.tm_mday,
                      local.tm_year + 1900);

    const auto ownerName = nameOf<struct passwd>(st.st_uid, ::getpwuid_r, &passwd::pw_name);
    const auto groupName = nameOf<struct group>(st.st_gid, ::getgrgid_r, &group::gr_name);
    const int ownerWidth = static_cast<int>(std::max<size_t>(ownerName.size(), 8));
    const int groupWidth = static_cast<int>(std::max<size_t>(groupName.size(), 8));
    std::vector<char> line(mode.size() + ownerName.size() + groupName.size() + std::strlen(name) +
                           96);
    std::snprintf(line.data(), line.size(), "%s %3u %-*s %-*s %8llu %s %s", mode.c_str(),
                  static_cast<unsigned>(st.st_nlink), ownerWidth, ownerName.c_str(), groupWidth,
                  groupName.c_str(), static_cast<unsigned long long>(st.st_size), when, name);
    return line.data();
}

void fillAttributes(const struct stat& st, struct sftp_attributes_struct& attr)
{
    attr.flags = SSH_FILEXFER_ATTR_SIZE | SSH_FILEXFER_ATTR_UIDGID | SSH_FILEXFER_ATTR_PERMISSIONS |
                 SSH_FILEXFER_ATTR_ACMODTIME;
    attr.size = static_cast<uint64_t>(st.st_size);
    attr.uid = st.st_uid;
    attr.gid = st.st_gid;
    attr.permissions = st.st_mode;
    attr.atime = static_cast<uint32_t>(st.st_atime);
    attr.mtime = static_cast<uint32_t>(st.st_mtime);
}

struct Handle
{
    Fd fd;
    DIR* dir = nullptr;
    bool atRoot = false;
    bool listed = false;

    ~Handle()
    {
        if (dir)
            ::closedir(dir);
    }
};

// One SFTP session: the requests of one connection against the root.
class SftpRequests
{
public:
    SftpRequests(sftp_session sftp, int rootFd) : m_sftp(sftp), m_root(rootFd) {}
    ~SftpRequests()
    {
        for (auto* handle : m_handles) {
            sftp_handle_remove(m_sftp, handle);
            delete handle;
        }
    }
    SftpRequests(const SftpRequests&) = delete;
    SftpRequests& operator=(const SftpRequests&) = delete;

    void answer(sftp_client_message msg)
    {
        switch (sftp_client_message_get_type(msg)) {
        case SSH_FXP_OPEN:
            return open(msg);
        case SSH_FXP_CLOSE:
            return close(msg);
        case SSH_FXP_READ:
            return read(msg);
        case SSH_FXP_WRITE:
            return write(msg);
        case SSH_FXP_FSTAT:
            return fstat(msg);
        case SSH_FXP_LSTAT:
        case SSH_FXP_STAT:
            return stat(msg);
        case SSH_FXP_SETSTAT:
            return setstat(msg);
        case SSH_FXP_FSETSTAT:
            return fsetstat(msg);
        case SSH_FXP_OPENDIR:
            return opendir(msg);
        case SSH_FXP_READDIR:
            return readdir(msg);
        case SSH_FXP_REMOVE:
            return remove(msg);
        case SSH_FXP_MKDIR:
            return mkdir(msg);
        case SSH_FXP_RMDIR:
            return rmdir(msg);
        case SSH_FXP_REALPATH:
            return realpath(msg);
        case SSH_FXP_RENAME:
            return rename(msg, RENAME_NOREPLACE);
        case SSH_FXP_SYMLINK:
            return refuse(msg, kNoLinks);
        case SSH_FXP_EXTENDED:
            return extended(msg);
        default:
            sftp_reply_status(msg, SSH_FX_OP_UNSUPPORTED, "Unsupported");
        }
    }

private:
    static void refuse(sftp_client_message msg, const Refusal& refusal)
    {
        sftp_reply_status(msg, refusal.status, refusal.message);
    }
    static void refuseErrno(sftp_client_message msg) { refuse(msg, fromErrno(errno)); }
    static void ok(sftp_client_message msg) { sftp_reply_status(msg, SSH_FX_OK, "Success"); }

    Handle* handleOf(sftp_client_message msg) const
    {
        if (!msg->handle || ssh_string_len(msg->handle) != sizeof(uint32_t))
            return nullptr;
        auto* handle = static_cast<Handle*>(sftp_handle(m_sftp, msg->handle));
        return m_handles.count(handle) ? handle : nullptr;
    }

    void replyHandle(sftp_client_message msg, std::unique_ptr<Handle> handle)
    {
        ssh_string id = sftp_handle_alloc(m_sftp, handle.get());
        if (!id) {
            sftp_reply_status(msg, SSH_FX_FAILURE, "Too many open handles");
            return;
        }
        m_handles.insert(handle.get());
        handle.release();
        sftp_reply_handle(msg, id);
        ssh_string_free(id);
    }

    void open(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        if (place.name.empty())
            return refuse(msg, {SSH_FX_FAILURE, "A folder"});
        const uint32_t flags = msg->flags;
        int mode = O_CLOEXEC | O_NOFOLLOW;
        if ((flags & SSH_FXF_READ) && (flags & SSH_FXF_WRITE))
            mode |= O_RDWR;
        else if (flags & SSH_FXF_WRITE)
            mode |= O_WRONLY;
        else
            mode |= O_RDONLY;
        if (flags & SSH_FXF_CREAT)
            mode |= O_CREAT;
        if (flags & SSH_FXF_TRUNC)
            mode |= O_TRUNC;
        if (flags & SSH_FXF_EXCL)
            mode |= O_EXCL;
        if (flags & SSH_FXF_APPEND)
            mode |= O_APPEND;
        mode_t permissions = 0666;
        if (msg->attr && (msg->attr->flags & SSH_FILEXFER_ATTR_PERMISSIONS))
            permissions = msg->attr->permissions & 07777;
        Fd fd(::openat(place.folder.get(), place.name.c_str(), mode, permissions));
        if (!fd.valid())
            return refuseErrno(msg);
        struct stat st
        {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return refuse(msg, {SSH_FX_FAILURE, "Not a regular file"});
        auto handle = std::make_unique<Handle>();
        handle->fd = std::move(fd);
        replyHandle(msg, std::move(handle));
    }

    void close(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle)
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        m_handles.erase(handle);
        sftp_handle_remove(m_sftp, handle);
        delete handle;
        ok(msg);
    }

    void read(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle || !handle->fd.valid())
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        std::vector<char> buffer(std::min(msg->len, kMaxRead));
        const auto got = ::pread(handle->fd.get(), buffer.data(), buffer.size(),
                                 static_cast<off_t>(msg->offset));
        if (got < 0)
            return refuseErrno(msg);
        if (got == 0)
            return refuse(msg, {SSH_FX_EOF, "End of file"});
        sftp_reply_data(msg, buffer.data(), static_cast<int>(got));
    }

    void write(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle || !handle->fd.valid() || !msg->data)
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        const auto* data = static_cast<const char*>(ssh_string_data(msg->data));
        const size_t length = ssh_string_len(msg->data);
        size_t done = 0;
        while (done < length) {
            const auto wrote = ::pwrite(handle->fd.get(), data + done, length - done,
                                        static_cast<off_t>(msg->offset + done));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return refuseErrno(msg);
            }
            done += static_cast<size_t>(wrote);
        }
        ok(msg);
    }

    void fstat(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle)
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        struct stat st
        {};
        const int fd = handle->fd.valid() ? handle->fd.get() : ::dirfd(handle->dir);
        if (::fstat(fd, &st) != 0)
            return refuseErrno(msg);
        struct sftp_attributes_struct attr
        {};
        fillAttributes(st, attr);
        sftp_reply_attr(msg, &attr);
    }

    // The named place, resolved below the root, and its attributes; a link is outside. On
    // false the request has had its refusal.
    bool statPlace(sftp_client_message msg, Place& place, struct stat& st)
    {
        if (auto refusal = resolve(m_root, msg->filename, place)) {
            refuse(msg, *refusal);
            return false;
        }
        if (::fstatat(place.folder.get(), nameOrDot(place), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            refuseErrno(msg);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            refuse(msg, kOutside);
            return false;
        }
        return true;
    }

    void stat(sftp_client_message msg)
    {
        Place place;
        struct stat st
        {};
        if (!statPlace(msg, place, st))
            return;
        struct sftp_attributes_struct attr
        {};
        fillAttributes(st, attr);
        sftp_reply_attr(msg, &attr);
    }

    static bool applyAttributes(int fd, const sftp_attributes attr)
    {
        if (!attr)
            return true;
        if ((attr->flags & SSH_FILEXFER_ATTR_PERMISSIONS) &&
            ::fchmod(fd, attr->permissions & 07777) != 0)
            return false;
        if ((attr->flags & SSH_FILEXFER_ATTR_SIZE) &&
            ::ftruncate(fd, static_cast<off_t>(attr->size)) != 0)
            return false;
        if (attr->flags & SSH_FILEXFER_ATTR_ACMODTIME) {
            const struct timespec times[2] = {{static_cast<time_t>(attr->atime), 0},
                                              {static_cast<time_t>(attr->mtime), 0}};
            if (::futimens(fd, times) != 0)
                return false;
        }
        return true;
    }

    void setstat(sftp_client_message msg)
    {
        Place place;
        struct stat st
        {};
        if (!statPlace(msg, place, st))
            return;
        const bool folder = S_ISDIR(st.st_mode);
        const bool resize = msg->attr && (msg->attr->flags & SSH_FILEXFER_ATTR_SIZE);
        Fd fd(::openat(place.folder.get(), nameOrDot(place),
                       (folder   ? O_RDONLY | O_DIRECTORY
                        : resize ? O_WRONLY
                                 : O_RDONLY) |
                           O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return refuseErrno(msg);
        if (!applyAttributes(fd.get(), msg->attr))
            return refuseErrno(msg);
        ok(msg);
    }

    void fsetstat(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle)
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        const int fd = handle->fd.valid() ? handle->fd.get() : ::dirfd(handle->dir);
        if (!applyAttributes(fd, msg->attr))
            return refuseErrno(msg);
        ok(msg);
    }

    void opendir(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        Fd fd(::openat(place.folder.get(), nameOrDot(place),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            const int error = errno;
            struct stat st
            {};
            if (::fstatat(place.folder.get(), nameOrDot(place), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return refuse(msg, kOutside);
            return refuse(msg, fromErrno(error));
        }
        DIR* dir = ::fdopendir(fd.get());
        if (!dir)
            return refuseErrno(msg);
        fd.release();
        auto handle = std::make_unique<Handle>();
        handle->dir = dir;
        // The root's parent is outside: its ".." is not listed.
        handle->atRoot = place.name.empty();
        replyHandle(msg, std::move(handle));
    }

    void readdir(sftp_client_message msg)
    {
        auto* handle = handleOf(msg);
        if (!handle || !handle->dir)
            return refuse(msg, {SSH_FX_INVALID_HANDLE, "Invalid handle"});
        int count = 0;
        const time_t now = ::time(nullptr);
        while (count < kReaddirBatch) {
            errno = 0;
            const auto* entry = ::readdir(handle->dir);
            if (!entry)
                break;
            if (handle->atRoot && std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct stat st
            {};
            if (::fstatat(::dirfd(handle->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            struct sftp_attributes_struct attr
            {};
            fillAttributes(st, attr);
            const auto line = longName(st, entry->d_name, now);
            sftp_reply_names_add(msg, entry->d_name, line.c_str(), &attr);
            ++count;
        }
        if (count == 0)
            return refuse(msg, {SSH_FX_EOF, "End of folder"});
        sftp_reply_names(msg);
    }

    void remove(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        if (place.name.empty())
            return refuse(msg, {SSH_FX_FAILURE, "A folder"});
        struct stat st
        {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuseErrno(msg);
        if (S_ISDIR(st.st_mode))
            return refuse(msg, {SSH_FX_FAILURE, "A folder"});
        if (::unlinkat(place.folder.get(), place.name.c_str(), 0) != 0)
            return refuseErrno(msg);
        ok(msg);
    }

    void mkdir(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        if (place.name.empty())
            return refuse(msg, {SSH_FX_FAILURE, "Exists"});
        mode_t permissions = 0777;
        if (msg->attr && (msg->attr->flags & SSH_FILEXFER_ATTR_PERMISSIONS))
            permissions = msg->attr->permissions & 07777;
        if (::mkdirat(place.folder.get(), place.name.c_str(), permissions) != 0)
            return refuseErrno(msg);
        ok(msg);
    }

    void rmdir(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        if (place.name.empty())
            return refuse(msg, kOutside);
        if (::unlinkat(place.folder.get(), place.name.c_str(), AT_REMOVEDIR) != 0)
            return refuseErrno(msg);
        ok(msg);
    }

    void realpath(sftp_client_message msg)
    {
        Place place;
        if (auto refusal = resolve(m_root, msg->filename, place))
            return refuse(msg, *refusal);
        // Rebuilt from the segments the resolution kept.
        std::string path = "/";
        const std::string requested = msg->filename ? msg->filename : "";
        std::vector<std::string> segments;
        size_t at = 0;
        while (at <= requested.size()) {
            const auto next = requested.find('/', at);
            const auto end = next == std::string::npos ? requested.size() : next;
            const auto segment = requested.substr(at, end - at);
            if (segment == "..")
                segments.pop_back();
            else if (!segment.empty() && segment != ".")
                segments.push_back(segment);
            at = end + 1;
        }
        for (size_t i = 0; i < segments.size(); ++i)
            path += (i ? "/" : "") + segments[i];
        struct sftp_attributes_struct attr
        {};
        sftp_reply_name(msg, path.c_str(), &attr);
    }

    // The extensions libssh's server announces: an atomic replace is served, links are not.
    void extended(sftp_client_message msg)
    {
        const char* name = sftp_client_message_get_submessage(msg);
        if (name && std::strcmp(name, "posix-rename@openssh.com") == 0)
            return rename(msg, 0);
        if (name && std::strcmp(name, "hardlink@openssh.com") == 0)
            return refuse(msg, kNoLinks);
        sftp_reply_status(msg, SSH_FX_OP_UNSUPPORTED, "Unsupported");
    }

    // `flags` are renameat2's: RENAME_NOREPLACE keeps an existing target, as OpenSSH's server
    // does for a plain rename; none replaces it in one step.
    void rename(sftp_client_message msg, unsigned int flags)
    {
        Place from;
        Place to;
        if (auto refusal = resolve(m_root, msg->filename, from))
            return refuse(msg, *refusal);
        const char* target = sftp_client_message_get_data(msg);
        if (auto refusal = resolve(m_root, target, to))
            return refuse(msg, *refusal);
        if (from.name.empty() || to.name.empty())
            return refuse(msg, kOutside);
        if (::renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(),
                        flags) != 0)
            return refuseErrno(msg);
        ok(msg);
    }

    sftp_session m_sftp;
    int m_root;
    std::set<Handle*> m_handles;
};

bool sameText(const char* given, const std::string& wanted)
{
    if (!given)
        return false;
    const size_t length = std::strlen(given);
    // Every byte compared, so the answer's time tells nothing of where a guess went wrong.
    unsigned char difference = length == wanted.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(given[i]) ^
                      static_cast<unsigned char>(wanted.empty() ? 0 : wanted[i % wanted.size()]);
    return difference == 0;
}

} // namespace

struct SftpEndpoint::Bind
{
    std::mutex mutex;
    ssh_bind bind = nullptr;
    ~Bind()
    {
        if (bind)
            ssh_bind_free(bind);
    }
};

struct SftpEndpoint::Connection
{
    int fd = -1; // -1 once the session owns no live socket any more
    bool finished = false;
    // Until SFTP runs: the client is cut off when it has not got there by then.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::thread thread;
};

SftpEndpoint::SftpEndpoint(SftpEndpointConfig config)
    : m_config(std::move(config)), m_bind(std::make_unique<Bind>())
{
    if (m_config.login.username.empty() || m_config.login.password.empty())
        throw std::runtime_error("an SFTP endpoint needs a login");
    m_bind->bind = ssh_bind_new();
    if (!m_bind->bind)
        throw std::runtime_error("cannot make an SSH server");
    const auto keyFile = m_config.hostKeyFile.string();
    if (ssh_bind_options_set(m_bind->bind, SSH_BIND_OPTIONS_HOSTKEY, keyFile.c_str()) != SSH_OK)
        throw std::runtime_error("cannot use the host key " + keyFile);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_config.port));
    if (::inet_pton(AF_INET, m_config.address.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error("an SFTP endpoint listens on loopback only, not " +
                                 m_config.address);
    Fd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening.valid())
        throw std::runtime_error("cannot open a socket");
    const int yes = 1;
    ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening.get(), 16) != 0)
        throw std::runtime_error("cannot listen on " + m_config.address + ":" +
                                 std::to_string(m_config.port) + ": " + std::strerror(errno));
    socklen_t length = sizeof address;
    ::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    m_listen = listening.release();
    m_acceptor = std::thread([this] { acceptLoop(); });
}

SftpEndpoint::~SftpEndpoint()
{
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto& connection : m_connections)
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
    }
    wakeAcceptor();
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (const auto& connection : connections)
        if (connection->thread.joinable())
            connection->thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void SftpEndpoint::reapFinished()
{
    std::list<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->finished) {
                finished.push_back(*it);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : finished)
        connection->thread.join();
}

void SftpEndpoint::wakeAcceptor()
{
    const char wake = 'w';
    [[maybe_unused]] const auto written = ::write(m_wake[1], &wake, 1);
}

int SftpEndpoint::cutOverdue()
{
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    std::lock_guard lock(m_mutex);
    for (const auto& connection : m_connections) {
        if (!connection->deadline || connection->fd < 0)
            continue;
        if (*connection->deadline <= now) {
            // The serving thread's blocking read ends and it closes the session.
            ::shutdown(connection->fd, SHUT_RDWR);
            connection->deadline.reset();
        } else if (!next || *connection->deadline < *next) {
            next = connection->deadline;
        }
    }
    if (!next)
        return -1;
    return static_cast<int>(std::max<std::int64_t>(
        1, std::chrono::ceil<std::chrono::milliseconds>(*next - now).count()));
}

void SftpEndpoint::acceptLoop()
{
    while (true) {
        pollfd waits[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, cutOverdue()) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0) {
            char drained[64];
            [[maybe_unused]] const auto got = ::read(m_wake[0], drained, sizeof drained);
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            continue; // a new deadline to keep
        }
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        reapFinished();
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->deadline = std::chrono::steady_clock::now() + m_config.loginGraceTime;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        const auto open = std::count_if(m_connections.begin(), m_connections.end(),
                                        [](const auto& other) { return !other->finished; });
        if (open >= m_config.maxConnections) {
            ::close(fd);
            continue;
        }
        m_connections.push_back(connection);
        connection->thread = std::thread([this, connection] { serve(connection); });
    }
}

void SftpEndpoint::serve(const std::shared_ptr<Connection>& connection)
{
    ssh_session session = ssh_new();
    const auto done = [&] {
        std::lock_guard lock(m_mutex);
        connection->fd = -1;
        connection->finished = true;
    };
    if (!session) {
        ::close(connection->fd);
        done();
        return;
    }
    // From here the session owns the socket and closes it when freed. The bind is shared by
    // the connections and may load its key on first use.
    int accepted = SSH_ERROR;
    {
        std::lock_guard lock(m_bind->mutex);
        accepted = ssh_bind_accept_fd(m_bind->bind, session, connection->fd);
    }
    if (accepted != SSH_OK || ssh_handle_key_exchange(session) != SSH_OK) {
        {
            std::lock_guard lock(m_mutex);
            connection->fd = -1;
        }
        ssh_disconnect(session);
        ssh_free(session);
        done();
        return;
    }
    ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);

    bool authenticated = false;
    int failures = 0;
    ssh_channel channel = nullptr;
    bool subsystem = false;
    while (!subsystem && failures < kMaxLoginFailures) {
        ssh_message message = ssh_message_get(session);
        if (!message)
            break;
        const int type = ssh_message_type(message);
        const int subtype = ssh_message_subtype(message);
        if (!authenticated) {
            if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_PASSWORD) {
                // Both compared, so a known name with a wrong password takes as long.
                const bool name = sameText(ssh_message_auth_user(message), m_config.login.username);
                // The message road of libssh's server, kept for its one-thread blocking flow;
                // its password getter is marked deprecated in favour of the callbacks.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
                const char* typed = ssh_message_auth_password(message);
#pragma clang diagnostic pop
                const bool word = sameText(typed, m_config.login.password);
                if (name && word) {
                    ssh_message_auth_reply_success(message, 0);
                    authenticated = true;
                } else {
                    ++failures;
                    ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
                    ssh_message_reply_default(message);
                }
            } else {
                ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
                ssh_message_reply_default(message);
            }
        } else if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && !channel) {
            channel = ssh_message_channel_request_open_reply_accept(message);
        } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SUBSYSTEM &&
                   channel && ssh_message_channel_request_subsystem(message) &&
                   std::strcmp(ssh_message_channel_request_subsystem(message), "sftp") == 0) {
            ssh_message_channel_request_reply_success(message);
            subsystem = true;
            std::lock_guard lock(m_mutex);
            connection->deadline.reset();
        } else {
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
    }

    bool served = false;
    if (subsystem) {
        Fd root(::open(m_config.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        sftp_session sftp = root.valid() ? sftp_server_new(session, channel) : nullptr;
        if (sftp && sftp_server_init(sftp) == 0) {
            served = true;
            SftpRequests requests(sftp, root.get());
            while (sftp_client_message message = sftp_get_client_message(sftp)) {
                requests.answer(message);
                sftp_client_message_free(message);
            }
        }
        if (sftp)
            sftp_server_free(sftp);
    }
    if (channel) {
        // As sshd's subsystems: the client learns how the session ended.
        if (subsystem)
            ssh_channel_request_send_exit_status(channel, served ? 0 : 1);
        ssh_channel_send_eof(channel);
        ssh_channel_close(channel);
        // A client leaves once its channel is closed; cut off before that, OpenSSH's reports
        // a connection closed by the remote host. It gets a moment, and no more.
        {
            std::lock_guard lock(m_mutex);
            connection->deadline = std::chrono::steady_clock::now() + kLeaveTime;
        }
        wakeAcceptor();
        while (ssh_message message = ssh_message_get(session)) {
            ssh_message_reply_default(message);
            ssh_message_free(message);
        }
        ssh_channel_free(channel);
    }
    {
        std::lock_guard lock(m_mutex);
        connection->fd = -1;
    }
    ssh_disconnect(session);
    ssh_free(session);
    done();
}

void loadOrMakeSftpHostKey(const std::filesystem::path& file)
{
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        ssh_key key = nullptr;
        const bool readable =
            ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK;
        ssh_key_free(key);
        if (readable)
            return;
        // A broken key would stay where a new one is linked.
        std::filesystem::remove(file, ec);
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
        throw std::runtime_error("cannot make an SSH host key");
    auto temp = file;
    temp += ".tmp" + std::to_string(::getpid());
    std::filesystem::remove(temp, ec);
    const int written = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, temp.c_str());
    ssh_key_free(key);
    if (written != SSH_OK)
        throw std::runtime_error("cannot write the SSH host key " + file.string());
    ::chmod(temp.c_str(), 0600);
    // Linked, not renamed: a key another process wrote first stays, so every endpoint of the
    // folder serves the same one.
    if (::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot store the SSH host key " + file.string());
    }
    std::filesystem::remove(temp, ec);
}

} // namespace daq::sim
