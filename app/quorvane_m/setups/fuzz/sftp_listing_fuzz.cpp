// libFuzzer target: a folder listing as the device sends it, taken as the
// app takes it: the leftovers of cut-short replaces judged and picked for
// clearing, the entries turned into the browser's items, the browser's folder
// and the folders entered from it, the row texts, and the setup names the
// setup root lists.
//
// The input is text, one entry a line: the kind ("-" file, "d" folder, "l"
// link, "s" socket, "?" without permissions), four octal permission digits,
// the size, the modification time (each "-" when the device sent none) and
// the name, which runs to the end of the line (of the input, for the last).
// A first line "path <folder>" names the folder listed, a line "now <seconds>"
// the device's clock.
#include "../src/sftp_leftovers.h"
#include "../src/sftp_listing.h"
#include "quorvane_m/setups/file_formatter.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/sftp_repository.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using namespace setups;
using namespace setups::detail;

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

std::optional<std::uint64_t> number(const QByteArray& field, int base = 10)
{
    bool ok = false;
    const auto value = field.toULongLong(&ok, base);
    return ok ? std::optional(value) : std::nullopt;
}

SftpAttributes entryFrom(const QByteArray& line)
{
    auto fields = line.split(' ');
    while (fields.size() < 4)
        fields.append(QByteArray());
    SftpAttributes entry(
        static_cast<sftp_attributes>(std::calloc(1, sizeof(sftp_attributes_struct))));
    const QByteArray name = line.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3);
    entry->name = strndup(name.constData(), std::size_t(name.size()));
    const char kind = fields[0].isEmpty() ? '?' : fields[0][0];
    const std::uint32_t type = kind == 'd'   ? 0x4000
                               : kind == '-' ? 0x8000
                               : kind == 'l' ? 0xA000
                               : kind == 's' ? 0xC000
                                             : 0;
    if (kind != '?') {
        entry->flags |= SSH_FILEXFER_ATTR_PERMISSIONS;
        entry->permissions = type | std::uint32_t(number(fields[0].mid(1), 8).value_or(0) & 07777);
    }
    if (const auto size = number(fields[1])) {
        entry->flags |= SSH_FILEXFER_ATTR_SIZE;
        entry->size = *size;
    }
    if (const auto mtime = number(fields[2])) {
        entry->flags |= SSH_FILEXFER_ATTR_ACMODTIME;
        entry->mtime = std::uint32_t(*mtime);
    }
    return entry;
}

SftpRepository& repository()
{
    static SftpRepository instance(SftpRepositorySettings{});
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString path = QStringLiteral("/configurations");
    LeftoverRules rules;
    std::vector<SftpAttributes> entries;
    for (const auto& line : text.split('\n')) {
        if (line.startsWith("path ")) {
            path = QString::fromUtf8(line.mid(5));
        } else if (line.startsWith("now ")) {
            if (const auto now = number(line.mid(4)))
                rules.serverNow = std::int64_t(*now & 0xFFFFFFFF);
        } else if (!line.isEmpty()) {
            entries.push_back(entryFrom(line));
        }
    }

    // The leftovers, judged as a listing judges them before showing it.
    std::vector<ListedEntry> listed;
    for (const auto& entry : entries)
        listed.push_back({childName(*entry), modifiedSeconds(*entry), hasType(*entry, 0x8000)});
    needsServerClock(listed);
    QSet<QString> cleared;
    for (const auto& name : leftoversToClear(listed, rules)) {
        // Only a hidden name of a listed file may ever be deleted.
        bool listedFile = false;
        for (const auto& entry : listed)
            listedFile = listedFile || (entry.regularFile && entry.name == name);
        if (!listedFile || !parseHiddenName(name))
            __builtin_trap();
        cleared.insert(name);
    }

    auto items = sftpItemsFrom(path, entries, cleared);
    QStringList setupNames;
    for (const auto& item : items) {
        if (const auto* folder = std::get_if<SftpFolder>(&item)) {
            SftpRepository::removeDotSegments(path + QLatin1Char('/') + folder->name +
                                              QLatin1Char('/'));
            if (folder->name != QLatin1String(".") && folder->name != QLatin1String("..") &&
                isSafeSetupName(folder->name))
                setupNames << folder->name;
            if (folder->modified)
                FileFormatter::modifiedDate(*folder->modified);
        } else {
            const auto& file = std::get<SftpFFile>(item);
            FileFormatter::readableFileSize(file.size);
            if (file.modified)
                FileFormatter::modifiedDate(*file.modified);
        }
    }
    repository().presentListing(path, std::move(items));
    return 0;
}
