#include "sftp_leftovers.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <mutex>

namespace setups::detail {

namespace {

constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kKeyLength = 8;
constexpr qsizetype kTagLength = 8;

// The tags this process made: those of replaces still running, and those it
// is done with. Uploads run on several workers at once.
struct Tags
{
    std::mutex mutex;
    QSet<QString> running;
    QSet<QString> done;
};

Tags& tags()
{
    static Tags instance;
    return instance;
}

enum class Owner
{
    running,
    done,
    unknown,
};

Owner ownerOf(const QString& tag)
{
    auto& all = tags();
    const std::lock_guard lock(all.mutex);
    if (all.running.contains(tag))
        return Owner::running;
    return all.done.contains(tag) ? Owner::done : Owner::unknown;
}

bool isHex(const QString& text)
{
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace

QString hiddenPrefix(const QString& name)
{
    const auto key =
        QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(kKeyLength));
    // "." + stem + "." + key + "-" + tag + ".part"
    const qsizetype reserved = 1 + 1 + kKeyLength + 1 + kTagLength + kPartSuffix.size();
    QString stem = name;
    while (stem.toUtf8().size() > kMaxNameBytes - reserved)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return QLatin1Char('.') + stem + QLatin1Char('.') + key + QLatin1Char('-');
}

QString startTag()
{
    auto& all = tags();
    const std::lock_guard lock(all.mutex);
    QString tag;
    do {
        tag = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), kTagLength, 16,
                                       QLatin1Char('0'));
    } while (all.running.contains(tag) || all.done.contains(tag));
    all.running.insert(tag);
    return tag;
}

void finishTag(const QString& tag)
{
    auto& all = tags();
    const std::lock_guard lock(all.mutex);
    if (all.running.remove(tag))
        all.done.insert(tag);
}

bool isRunningHere(const QString& tag)
{
    return ownerOf(tag) == Owner::running;
}

std::optional<HiddenName> parseHiddenName(const QString& entry)
{
    const bool aside = entry.endsWith(kAsideSuffix);
    if (!aside && !entry.endsWith(kPartSuffix))
        return std::nullopt;
    const auto stemEnd = entry.size() - (aside ? kAsideSuffix : kPartSuffix).size();
    // ".x." + key + "-" + tag at the least
    if (!entry.startsWith(QLatin1Char('.')) || stemEnd < 3 + kKeyLength + 1 + kTagLength)
        return std::nullopt;
    const auto tag = entry.mid(stemEnd - kTagLength, kTagLength);
    const auto key = entry.mid(stemEnd - kTagLength - 1 - kKeyLength, kKeyLength);
    if (entry.at(stemEnd - kTagLength - 1) != QLatin1Char('-') ||
        entry.at(stemEnd - kTagLength - 2 - kKeyLength) != QLatin1Char('.') || !isHex(tag) ||
        !isHex(key))
        return std::nullopt;
    return HiddenName{entry.left(stemEnd - kTagLength), tag, aside};
}

bool needsServerClock(const std::vector<ListedEntry>& entries)
{
    for (const auto& entry : entries) {
        const auto hidden = entry.regularFile ? parseHiddenName(entry.name) : std::nullopt;
        if (hidden && !hidden->aside && ownerOf(hidden->tag) == Owner::unknown)
            return true;
    }
    return false;
}

bool partMayGo(const ListedEntry& part, const HiddenName& hidden, const LeftoverRules& rules)
{
    switch (ownerOf(hidden.tag)) {
    case Owner::running:
        return false;
    case Owner::done:
        return true;
    case Owner::unknown:
        break;
    }
    // Another client's, or one of an earlier run: a running upload writes it
    // at least once per stall timeout, or its stall watch ends it.
    return rules.serverNow && part.modified &&
           *rules.serverNow - *part.modified > rules.staleAfter.count();
}

std::vector<QString> leftoversToClear(const std::vector<ListedEntry>& entries,
                                      const LeftoverRules& rules)
{
    QSet<QString> present;
    for (const auto& entry : entries)
        present.insert(hiddenPrefix(entry.name));
    std::vector<QString> clear;
    for (const auto& entry : entries) {
        const auto hidden = entry.regularFile ? parseHiddenName(entry.name) : std::nullopt;
        if (!hidden)
            continue;
        if (hidden->aside ? present.contains(hidden->prefix) : partMayGo(entry, *hidden, rules))
            clear.push_back(entry.name);
    }
    return clear;
}

} // namespace setups::detail
