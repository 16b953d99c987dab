#pragma once

// What the app takes of a folder listing the device sends: the pure half of
// a listing, apart from the connection that fetched it.

#include "quorvane_m/setups/sftp_result.h"
#include "sftp_connection.h"

#include <QSet>
#include <QString>
#include <vector>

namespace setups::detail {

// The regular files and folders of the listing of `path`, in listing order:
// entries without permissions, other kinds, ".", ".." at the root and the
// names in `cleared` are left out.
std::vector<SftpItem> sftpItemsFrom(const QString& path, const std::vector<SftpAttributes>& entries,
                                    const QSet<QString>& cleared);

} // namespace setups::detail
