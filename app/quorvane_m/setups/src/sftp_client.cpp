#include "sftp_client.h"

#include "quorvane_m/setups/qms_archive.h"
#include "sftp_connection.h"
#include "sftp_errors.h"
#include "sftp_failure_mapping.h"
#include "sftp_known_hosts.h"
#include "sftp_leftovers.h"
#include "sftp_listing.h"
#include "sftp_safe_replace.h"

#include <QDebug>
#include <stdexcept>

namespace setups::detail {

namespace {

bool safeEntryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar::Null);
}

void addFolderToArchive(const SftpConnection& connection, const QString& folder,
                        const QString& prefix, QmsArchive& archive, std::int64_t& total,
                        std::int64_t cap)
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

void deleteRecursive(const SftpConnection& connection, const QString& folder)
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
    return runOnFreshConnection<std::vector<SftpItem>>(
        login, settings, path, {}, [&](const SftpConnection& connection) {
            const auto entries = connection.list(path);
            const auto cleared = clearListedLeftovers(connection, path, entries, settings);
            return sftpItemsFrom(path, entries, cleared);
        });
}

SftpResult<bool> sftpCreateFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path)
{
    return runOnFreshConnection<bool>(login, settings, path, {false, false, Status3::permission},
                                      [&](const SftpConnection& connection) {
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
        runOnFreshConnection<bool>(login, settings, *aside, {},
                                   [&](const SftpConnection& connection) {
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
    auto result = runOnFreshConnection<bool>(
        login, settings, path, {false, false, Status3::permission},
        [&](const SftpConnection& connection) {
            recoverLeftovers(connection, path, settings);
            // The new bytes go to a name beside the target first, so a broken
            // transfer or a full disk leaves the old file whole.
            const auto [folder, name] = splitPath(path);
            const auto temporary =
                besideFolder(folder, hiddenPrefix(name) + turn.tag + kPartSuffix);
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
    return runOnFreshConnection<QByteArray>(
        login, settings, path, {}, [&](const SftpConnection& connection) {
            // Asked before anything is opened: a server need not open a folder as a file.
            SftpAttributes stat;
            try {
                stat = connection.attributesOf(path);
            } catch (const StatusError& error) {
                // A replace cut short may have left the file under its aside name.
                if (error.status != SSH_FX_NO_SUCH_FILE)
                    throw;
                recoverLeftovers(connection, path, settings);
                stat = connection.attributesOf(path);
            }
            if (stat->type == SSH_FILEXFER_TYPE_DIRECTORY) {
                QmsArchive archive;
                std::int64_t total = 0;
                addFolderToArchive(connection, path, QString(), archive, total,
                                   settings.maxFolderZipBytes);
                return encodeZip(archive);
            }
            if (stat->type == SSH_FILEXFER_TYPE_REGULAR) {
                // The open file's own attributes, in case the name changed hands meanwhile.
                auto bytes = connection.readFile(path, &stat);
                if (stat->type == SSH_FILEXFER_TYPE_REGULAR)
                    return bytes;
            }
            throw std::runtime_error("Can download only files & directories: type " +
                                     std::to_string(stat->type) + ", permissions " +
                                     QString::number(stat->permissions, 8).toStdString());
        });
}

SftpResult<bool> sftpDelete(const SftpSnapshot& login, const SftpClientSettings& settings,
                            const QString& path)
{
    return runOnFreshConnection<bool>(login, settings, path, {},
                                      [&](const SftpConnection& connection) {
                                          connection.remove(path);
                                          return true;
                                      });
}

SftpResult<bool> sftpDeleteFolder(const SftpSnapshot& login, const SftpClientSettings& settings,
                                  const QString& path)
{
    return runOnFreshConnection<bool>(login, settings, path, {},
                                      [&](const SftpConnection& connection) {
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
    auto result =
        runOnFreshConnection<bool>(login, settings, to, {false, false, Status3::permission},
                                   [&](const SftpConnection& connection) {
                                       stranded = replaceSafely(connection, from, to, turn.tag);
                                       return true;
                                   });
    return removeStrandedAside(std::move(result), login, settings, stranded);
}

SftpResult<bool> sftpSetDirPermissions(const SftpSnapshot& login,
                                       const SftpClientSettings& settings, const QString& path)
{
    return runOnFreshConnection<bool>(login, settings, path, {true, true},
                                      [&](const SftpConnection& connection) {
                                          connection.chmod(path, kDirPermissions0777);
                                          return true;
                                      });
}

bool forgetPinnedHostKey(const QString& knownHostsFile, const QString& host)
{
    return KnownHosts(knownHostsFile).forget(host);
}

} // namespace setups::detail
