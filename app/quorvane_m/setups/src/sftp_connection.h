#pragma once

// One libssh connection with SFTP started on it: the requests the client's
// operations are made of, each throwing on a failure.

#include "quorvane_m/setups/sftp_result.h"
#include "sftp_client.h"
#include "sftp_stall_watch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace setups::detail {

inline constexpr std::uint32_t kDirPermissions0777 = 0777;
inline constexpr std::uint32_t kFilePermissions0666 = 0666;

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
using SftpAttributes = std::unique_ptr<sftp_attributes_struct, AttributesFree>;

class SftpConnection
{
public:
    // Connects, checks the host key against the pinned one, logs in and
    // starts SFTP; the watch follows the socket from the first byte.
    SftpConnection(const SftpSnapshot& login, const SftpClientSettings& settings,
                   StallWatch& watch);

    sftp_session sftp() const { return m_sftp.get(); }

    [[noreturn]] void fail(const char* what, const QString& path) const;
    std::vector<SftpAttributes> list(const QString& path) const;
    // What the path names, links followed as an open would follow them.
    SftpAttributes attributesOf(const QString& path) const;
    // A file is read whole, up to the settings' cap for one file.
    QByteArray readFile(const QString& path, SftpAttributes* stat = nullptr,
                        const std::function<void(qint64)>& checkSize = {}) const;
    // `opened` tells a refusal to open or create the file from a failure
    // while writing it.
    void writeFile(const QString& path, const QByteArray& bytes, bool& opened) const;
    void chmod(const QString& path, std::uint32_t mode) const;
    void remove(const QString& path) const;
    void removeFolder(const QString& path) const;
    void rename(const QString& from, const QString& to) const;
    void makeFolder(const QString& path) const;

private:
    std::length_error tooLarge(const QString& path) const;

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
        ~OwnedSocket();
    };

    OwnedSocket m_socket;
    std::unique_ptr<ssh_session_struct, SessionFree> m_session;
    std::unique_ptr<sftp_session_struct, SftpFree> m_sftp;
};

bool hasType(const sftp_attributes_struct& entry, std::uint32_t type);
QString childName(const sftp_attributes_struct& entry);
std::optional<QDateTime> modifiedOf(const sftp_attributes_struct& entry);
// Seconds since the epoch by the server's clock.
std::optional<std::int64_t> modifiedSeconds(const sftp_attributes_struct& entry);

} // namespace setups::detail
