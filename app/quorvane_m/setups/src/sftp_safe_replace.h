#pragma once

// Replacing a remote file so that it is never lost: the new bytes beside the
// target, the old file set aside, and the recovery of what a replace cut
// short left behind.

#include "sftp_client.h"
#include "sftp_connection.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace setups::detail {

struct PathParts
{
    QString folder; // "/" for the root, else without the final "/"
    QString name;
};

PathParts splitPath(const QString& path);
QString besideFolder(const QString& folder, const QString& name);
// Removes the file, as far as the server lets it.
void removeQuietly(const SftpConnection& connection, const QString& path);

// Clears what cut replaces left in a listed folder, as far as no replace
// still running can need it; gives the names that went. Quiet: it only tidies up.
QSet<QString> clearListedLeftovers(const SftpConnection& connection, const QString& folder,
                                   const std::vector<SftpAttributes>& entries,
                                   const SftpClientSettings& settings);

// What an earlier replace of the target left behind: with the target missing,
// the old file set aside is put back, unless a replace still running holds it
// (a leftover ".part" may be partial and is never taken); then what may go goes.
void recoverLeftovers(const SftpConnection& connection, const QString& path,
                      const SftpClientSettings& settings);

// Puts the whole file `from` in the place of `to`: at every instant `to` or
// its aside name holds a whole version. Gives the aside name when the session
// broke before the old file could go.
std::optional<QString> replaceSafely(const SftpConnection& connection, const QString& from,
                                     const QString& to, const QString& tag);

} // namespace setups::detail
