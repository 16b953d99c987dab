#pragma once

// The setup archive ".qms": a ZIP archive in memory, its writer, the in-place
// rewrite and the tolerant readers. Plain functions over bytes, so the fuzzer
// can drive them without a screen.

#include "quorvane_m/setups/qms_origin.h"
#include "quorvane_m/setups/qms_parse_exception.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace setups {

enum class QmsEntryKind
{
    file,
    folder,
    symlink,
};

// ZIP compression methods kept by a rewrite.
enum class QmsCompression
{
    store,
    deflate,
};

struct QmsEntry
{
    QString name;
    QByteArray data; // a link's target for links, empty for folders
    QmsEntryKind kind = QmsEntryKind::file;
    QmsCompression compression = QmsCompression::deflate;
    std::time_t modified = 0;
};

// Archives come from devices and other machines: these caps hold while
// inflating, so a small archive cannot unpack into all of memory.
struct QmsLimits
{
    std::size_t maxEntries = 10000;
    std::int64_t maxEntryBytes = std::int64_t{512} << 20;
    std::int64_t maxTotalBytes = std::int64_t{1} << 30;
};

// An ordered list of entries with a name index. Adding a name that is already
// there replaces that entry in its place.
class QmsArchive
{
public:
    void add(QmsEntry entry);
    // A file entry, Deflate, written now.
    void addFile(const QString& name, QByteArray data);
    const QmsEntry* find(const QString& name) const;
    const std::vector<QmsEntry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<QmsEntry> m_entries;
    std::unordered_map<QString, std::size_t> m_index;
};

// Throws QmsParseException(readError) with the cause when the bytes are no
// readable ZIP archive or pass a cap.
QmsArchive openQms(const QByteArray& bytes, const QmsLimits& limits = {});

// The ZIP file of the archive: every entry 0644, "/" separators, UTF-8 names.
// Throws std::runtime_error when libzip fails.
QByteArray encodeZip(const QmsArchive& archive);

using QmsReplacements = std::vector<std::pair<QString, QByteArray>>;
QByteArray rebuildQmsArchive(const QmsArchive& archive, const QmsReplacements& replacements,
                             const QSet<QString>& removals = {});

QString memberConfigEntry(const QString& serialNumber);

// The entry's text up to its first zero byte, as UTF-8; bytes that are not
// UTF-8 are read one character per byte.
std::string qmsEntryText(const QmsEntry& entry);

// The deepest nesting of lists and objects meta.json may hold: its records
// need four levels; copying or writing it again recurses once per level.
constexpr int kQmsMaxMetaNesting = 64;

// Nothing when meta.json is missing, unreadable, no object or nested deeper
// than kQmsMaxMetaNesting.
std::optional<common::Json> readQmsMeta(const QmsArchive& archive);
std::optional<QmsOrigin> findQmsOrigin(const QmsArchive& archive);
std::optional<QmsGroup> findQmsGroup(const QmsArchive& archive);
std::vector<QmsSetupMember> findQmsMembers(const QmsArchive& archive);
std::optional<QString> findQmsConfig(const QmsArchive& archive);
// The deepest nesting of lists and objects views.json may hold: far above any
// real view, well below what the recursive JSON routines survive.
constexpr int kQmsMaxViewsNesting = 256;

// Throws QmsParseException: invalidFile without views.json, `errorCode` when
// it is unreadable or nests deeper than kQmsMaxViewsNesting.
std::vector<common::Json> readQmsViewMaps(const QmsArchive& archive, QmsParseErrorCode errorCode);

struct QmsSetupPicture
{
    bool hasIcon = false;
    std::optional<QByteArray> image;
};

// Never throws.
QmsSetupPicture extractSetupThumbnail(const QByteArray& archiveBytes, const QmsLimits& limits = {});

// The archive's meta.json text with "members" set to the origins' objects:
// {"version": 1}, every key of the current meta.json in its order, then
// "members" in its place or last. Throws common::JsonError when the current
// meta.json nests deeper than kQmsMaxMetaNesting, so a rewrite never drops
// what it could not read.
QByteArray qmsMetaWithMembers(const QmsArchive& archive, const std::vector<QmsOrigin>& origins);

// meta.json of a setup, or nothing when it has no origin, group or members.
std::optional<common::Json> qmsMetaJson(const std::optional<QmsOrigin>& origin,
                                        const std::optional<QmsGroup>& group,
                                        const std::vector<QmsSetupMember>& members);

} // namespace setups
