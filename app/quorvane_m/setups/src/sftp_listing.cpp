#include "sftp_listing.h"

namespace setups::detail {

std::vector<SftpItem> sftpItemsFrom(const QString& path, const std::vector<SftpAttributes>& entries,
                                    const QSet<QString>& cleared)
{
    std::vector<SftpItem> items;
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
}

} // namespace setups::detail
