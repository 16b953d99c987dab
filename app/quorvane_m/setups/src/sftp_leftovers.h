#pragma once

// What a replace of a remote file leaves behind when it is cut short, and
// which of it may go without touching a replace still running elsewhere.
//
// While a target is replaced it has hidden names beside it: "." + the
// target's name + "." + a key of the whole name + "-" + a tag + ".part" (the
// new bytes) or ".old" (the old file set aside). The tag is the same for both
// names of one replace.

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace setups::detail {

inline const QString kPartSuffix = QStringLiteral(".part");
inline const QString kAsideSuffix = QStringLiteral(".old");

// What every hidden name of the target starts with; within the server's 255
// bytes whatever the name's length.
QString hiddenPrefix(const QString& name);

// A fresh tag, counted as a replace of this process in progress until
// `finishTag`.
QString startTag();
void finishTag(const QString& tag);
// Whether a replace of this process with that tag is running.
bool isRunningHere(const QString& tag);

struct HiddenName
{
    QString prefix;
    QString tag;
    bool aside = false;
};
std::optional<HiddenName> parseHiddenName(const QString& entry);

struct ListedEntry
{
    QString name;
    // Seconds since the epoch by the server's clock.
    std::optional<std::int64_t> modified;
    // Only regular files are ever taken for leftovers.
    bool regularFile = true;
};

struct LeftoverRules
{
    // The server's clock now, when it could be read.
    std::optional<std::int64_t> serverNow;
    // A ".part" of another client untouched for longer than this is dead.
    std::chrono::seconds staleAfter{600};
};

// Whether judging the entries needs the server's clock: a ".part" whose tag
// this process did not make.
bool needsServerClock(const std::vector<ListedEntry>& entries);

// A ".part" may go when this process made it and is done with it, or when it
// has not changed for longer than `staleAfter` by the server's clock. Never
// one of a replace still running.
bool partMayGo(const ListedEntry& part, const HiddenName& hidden, const LeftoverRules& rules);

// The hidden names of one listed folder that may go: every ".old" whose
// target is in place again (the replace is over, whoever ran it), and every
// ".part" that `partMayGo`. A ".old" whose target is missing is the only
// whole copy and stays, for the next upload or download of the target to put
// back.
std::vector<QString> leftoversToClear(const std::vector<ListedEntry>& entries,
                                      const LeftoverRules& rules);

} // namespace setups::detail
