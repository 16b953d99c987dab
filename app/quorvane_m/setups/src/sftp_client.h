#pragma once

// The blocking half of the SFTP repository: one libssh connection per call,
// run on a worker thread. Host keys are pinned in the app's own file.

#include "quorvane_m/setups/sftp_result.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace setups::detail {

struct SftpClientSettings
{
    QString knownHostsFile;
    // Also the longest a request may go without progress.
    std::chrono::milliseconds timeout{10000};
    std::int64_t maxFolderZipBytes = std::int64_t{1} << 30;
    std::int64_t maxFileBytes = std::int64_t{1} << 30;
    // A leftover upload of another client untouched for this long is dead.
    std::chrono::seconds staleLeftoverAge{600};
};

SftpResult<std::vector<SftpItem>> sftpList(const SftpSnapshot& login,
                                           const SftpClientSettings& settings, const QString& path);
SftpResult<bool> sftpCreateFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path);
SftpResult<bool> sftpUpload(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path, const QByteArray& bytes);
SftpResult<QByteArray> sftpDownload(const SftpSnapshot& login, const SftpClientSettings& settings,
                                    const QString& path);
SftpResult<bool> sftpDelete(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path);
SftpResult<bool> sftpDeleteFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path);
SftpResult<bool> sftpReplaceWith(const SftpSnapshot& login, const SftpClientSettings& settings,
                                 const QString& from, const QString& to);
SftpResult<bool> sftpSetDirPermissions(const SftpSnapshot& login,
                                       const SftpClientSettings& settings, const QString& path);

// One connection kept over several reads (the batch download).
class SftpBatchConnection
{
public:
    SftpBatchConnection();
    ~SftpBatchConnection();
    SftpBatchConnection(const SftpBatchConnection&) = delete;
    SftpBatchConnection& operator=(const SftpBatchConnection&) = delete;

    // Connects and starts SFTP; a failure as the batch maps it.
    std::optional<SftpFailure> open(const SftpSnapshot& login, const SftpClientSettings& settings);
    // A failed request of this file is its own failure; a broken connection
    // sets `broken` with the batch's failure.
    SftpResult<QByteArray> read(const QString& path, std::optional<SftpFailure>& broken);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A hidden name beside `path` for staging a file bound for it, counted as a
// replace in progress until `sftpReplaceWith` puts it in place; within the
// server's 255 bytes whatever the name's length.
QString stagingPathBeside(const QString& path);

// Removes the pinned keys of the host (every port).
bool forgetPinnedHostKey(const QString& knownHostsFile, const QString& host);

} // namespace setups::detail
