#include "sftp_safe_replace.h"

#include "sftp_errors.h"
#include "sftp_leftovers.h"

#include <QDebug>
#include <fcntl.h>

namespace setups::detail {

namespace {

// The device's clock, read off a file made for the purpose: the clock of
// this computer may be far from it.
std::optional<std::int64_t> serverClock(const SftpConnection& connection, const QString& folder)
{
    const auto tag = startTag();
    const auto probe =
        besideFolder(folder, hiddenPrefix(QStringLiteral("clock")) + tag + kPartSuffix);
    std::optional<std::int64_t> now;
    if (auto* file =
            sftp_open(connection.sftp(), utf8(probe).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)) {
        const SftpAttributes stat(sftp_fstat(file));
        if (stat)
            now = modifiedSeconds(*stat);
        sftp_close(file);
        removeQuietly(connection, probe);
    }
    finishTag(tag);
    return now;
}

LeftoverRules rulesFor(const SftpConnection& connection, const QString& folder,
                       const std::vector<ListedEntry>& entries, const SftpClientSettings& settings)
{
    LeftoverRules rules;
    rules.staleAfter = settings.staleLeftoverAge;
    if (needsServerClock(entries))
        rules.serverNow = serverClock(connection, folder);
    return rules;
}

} // namespace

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

void removeQuietly(const SftpConnection& connection, const QString& path)
{
    try {
        connection.remove(path);
    } catch (const StatusError&) {
    }
}

QSet<QString> clearListedLeftovers(const SftpConnection& connection, const QString& folder,
                                   const std::vector<SftpAttributes>& entries,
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

void recoverLeftovers(const SftpConnection& connection, const QString& path,
                      const SftpClientSettings& settings)
{
    const auto [folder, name] = splitPath(path);
    const auto prefix = hiddenPrefix(name);
    std::vector<SftpAttributes> entries;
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

std::optional<QString> replaceSafely(const SftpConnection& connection, const QString& from,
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

QString stagingPathBeside(const QString& path)
{
    const auto [folder, name] = splitPath(path);
    return besideFolder(folder, hiddenPrefix(name) + startTag() + kPartSuffix);
}

} // namespace setups::detail
