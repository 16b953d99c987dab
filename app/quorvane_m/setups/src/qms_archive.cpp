#include "quorvane_m/setups/qms_archive.h"

#include "quorvanem/common/json_access.h"
#include "quorvanem/common/json_nesting.h"
#include "quorvanem/common/utf8.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <zip.h>

namespace setups {

namespace {

constexpr std::int64_t kReadChunk = 256 * 1024;
constexpr zip_uint32_t kFileMode = 0644;

struct ZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct ZipFileClose
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

struct ZipSourceFree
{
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

class ZipError
{
public:
    ZipError() { zip_error_init(&m_error); }
    ~ZipError() { zip_error_fini(&m_error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &m_error; }
    std::string text() { return zip_error_strerror(&m_error); }

private:
    zip_error_t m_error;
};

[[noreturn]] void throwReadError(const std::string& why)
{
    throw QmsParseException(QmsParseErrorCode::readError,
                            std::make_exception_ptr(std::runtime_error(why)));
}

[[noreturn]] void throwZip(zip_t* archive, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + zip_strerror(archive));
}

QmsEntryKind kindOf(zip_t* archive, zip_uint64_t index, const QString& name)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const auto type = (attributes >> 16) & S_IFMT;
        if (type == S_IFDIR)
            return QmsEntryKind::folder;
        if (type == S_IFLNK)
            return QmsEntryKind::symlink;
        if (type != 0)
            return QmsEntryKind::file;
    }
    return name.endsWith(QLatin1Char('/')) ? QmsEntryKind::folder : QmsEntryKind::file;
}

QByteArray inflate(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                   const QmsLimits& limits, std::int64_t& total)
{
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
    if (!file)
        throwReadError(std::string("cannot open entry: ") + zip_strerror(archive));
    QByteArray data;
    if ((stat.valid & ZIP_STAT_SIZE) && (stat.valid & ZIP_STAT_COMP_SIZE)) {
        // A declared size is only a hint: Deflate cannot grow beyond ~1032:1.
        const auto plausible = std::min<std::uint64_t>(stat.size, stat.comp_size * 1032 + 64);
        data.reserve(static_cast<qsizetype>(std::min<std::uint64_t>(
            plausible, static_cast<std::uint64_t>(
                           std::min(limits.maxEntryBytes, limits.maxTotalBytes - total)))));
    }
    char chunk[kReadChunk];
    while (true) {
        const auto got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            throwReadError(std::string("cannot read entry: ") + zip_file_strerror(file.get()));
        if (got == 0)
            break;
        if (data.size() + got > limits.maxEntryBytes)
            throwReadError("an entry unpacks to more than the allowed size");
        total += got;
        if (total > limits.maxTotalBytes)
            throwReadError("the archive unpacks to more than the allowed size");
        data.append(chunk, static_cast<qsizetype>(got));
    }
    return data;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || ptr != end)
        return std::nullopt;
    return value;
}

// The end record of an archive without entries: libzip writes no file then.
QByteArray emptyZip()
{
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

} // namespace

void QmsArchive::add(QmsEntry entry)
{
    if (const auto found = m_index.find(entry.name); found != m_index.end()) {
        m_entries[found->second] = std::move(entry);
        return;
    }
    m_index.emplace(entry.name, m_entries.size());
    m_entries.push_back(std::move(entry));
}

void QmsArchive::addFile(const QString& name, QByteArray data)
{
    add(QmsEntry{name, std::move(data), QmsEntryKind::file, QmsCompression::deflate,
                 std::time(nullptr)});
}

const QmsEntry* QmsArchive::find(const QString& name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_entries[found->second];
}

QmsArchive openQms(const QByteArray& bytes, const QmsLimits& limits)
{
    ZipError error;
    std::unique_ptr<zip_source_t, ZipSourceFree> source(zip_source_buffer_create(
        bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, error.get()));
    if (!source)
        throwReadError(error.text());
    std::unique_ptr<zip_t, ZipDiscard> zip(
        zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
    if (!zip)
        throwReadError(error.text());
    source.release(); // the archive owns it now

    const auto count = zip_get_num_entries(zip.get(), 0);
    if (count < 0)
        throwReadError(zip_strerror(zip.get()));
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        throwReadError("the archive holds more than the allowed number of entries");
    QmsArchive archive;
    std::int64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throwReadError(std::string("cannot read entry: ") + zip_strerror(zip.get()));
        QmsEntry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.kind = kindOf(zip.get(), index, entry.name);
        entry.compression = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE
                                ? QmsCompression::store
                                : QmsCompression::deflate;
        entry.modified = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
        if (entry.kind != QmsEntryKind::folder)
            entry.data = inflate(zip.get(), index, stat, limits, total);
        archive.add(std::move(entry));
    }
    return archive;
}

QByteArray encodeZip(const QmsArchive& archive)
{
    if (archive.empty())
        return emptyZip();
    ZipError error;
    std::unique_ptr<zip_source_t, ZipSourceFree> out(
        zip_source_buffer_create(nullptr, 0, 0, error.get()));
    if (!out)
        throw std::runtime_error("cannot create a ZIP buffer: " + error.text());
    zip_source_keep(out.get()); // kept past zip_close, to read the bytes back
    std::unique_ptr<zip_t, ZipDiscard> zip(
        zip_open_from_source(out.get(), ZIP_TRUNCATE, error.get()));
    if (!zip) {
        zip_source_free(out.get());
        throw std::runtime_error("cannot create a ZIP archive: " + error.text());
    }
    for (const auto& entry : archive.entries()) {
        const auto name = entry.name.toUtf8();
        zip_int64_t index = -1;
        zip_uint32_t type = S_IFREG;
        if (entry.kind == QmsEntryKind::folder) {
            index = zip_dir_add(zip.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            type = S_IFDIR;
        } else {
            // The entry's bytes outlive zip_close: the source only points at them.
            auto* data = zip_source_buffer(zip.get(), entry.data.constData(),
                                           static_cast<zip_uint64_t>(entry.data.size()), 0);
            if (!data)
                throwZip(zip.get(), "cannot add an entry");
            index = zip_file_add(zip.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(data);
            else if (zip_set_file_compression(
                         zip.get(), static_cast<zip_uint64_t>(index),
                         entry.compression == QmsCompression::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                         0) != 0)
                throwZip(zip.get(), "cannot set the compression");
            if (entry.kind == QmsEntryKind::symlink)
                type = S_IFLNK;
        }
        if (index < 0)
            throwZip(zip.get(), "cannot add an entry");
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_file_set_external_attributes(zip.get(), at, 0, ZIP_OPSYS_UNIX,
                                             (type | kFileMode) << 16) != 0 ||
            zip_file_set_mtime(zip.get(), at, entry.modified, 0) != 0)
            throwZip(zip.get(), "cannot set the entry attributes");
    }
    if (zip_close(zip.get()) != 0)
        throwZip(zip.get(), "cannot write the ZIP archive");
    zip.release(); // closed

    if (zip_source_open(out.get()) != 0)
        throw std::runtime_error("cannot read the ZIP buffer");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(out.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        zip_source_close(out.get());
        throw std::runtime_error("cannot read the ZIP buffer");
    }
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const auto got = zip_source_read(out.get(), bytes.data(), stat.size);
    zip_source_close(out.get());
    if (got != static_cast<zip_int64_t>(stat.size))
        throw std::runtime_error("cannot read the ZIP buffer");
    return bytes;
}

QByteArray rebuildQmsArchive(const QmsArchive& archive, const QmsReplacements& replacements,
                             const QSet<QString>& removals)
{
    QHash<QString, const QByteArray*> byName;
    for (const auto& [name, bytes] : replacements)
        byName.insert(name, &bytes);
    QSet<QString> used;
    QmsArchive rebuilt;
    for (const auto& entry : archive.entries()) {
        if (removals.contains(entry.name))
            continue;
        QmsEntry copy = entry;
        if (copy.kind == QmsEntryKind::file) {
            if (const auto found = byName.constFind(entry.name); found != byName.cend()) {
                copy.data = **found;
                copy.compression = QmsCompression::deflate;
                used.insert(entry.name);
            }
        }
        rebuilt.add(std::move(copy));
    }
    for (const auto& [name, bytes] : replacements)
        if (!used.contains(name))
            rebuilt.addFile(name, bytes);
    return encodeZip(rebuilt);
}

QString memberConfigEntry(const QString& serialNumber)
{
    return QStringLiteral("configs/") + serialNumber + QStringLiteral(".json");
}

std::string qmsEntryText(const QmsEntry& entry)
{
    const auto bytes =
        std::string_view(entry.data.constData(), static_cast<std::size_t>(entry.data.size()));
    const auto text = bytes.substr(0, bytes.find('\0'));
    if (common::isValidUtf8(text))
        return std::string(text);
    const auto latin =
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    return latin.toStdString();
}

namespace {

bool metaTooDeep(const QmsEntry& entry)
{
    return common::jsonNestsDeeperThan(qmsEntryText(entry), kQmsMaxMetaNesting);
}

} // namespace

std::optional<common::Json> readQmsMeta(const QmsArchive& archive)
{
    const auto* entry = archive.find(QStringLiteral("meta.json"));
    if (!entry || metaTooDeep(*entry))
        return std::nullopt;
    auto meta = common::tryParseJson(qmsEntryText(*entry));
    if (!meta || !meta->is_object())
        return std::nullopt;
    return meta;
}

QByteArray qmsMetaWithMembers(const QmsArchive& archive, const std::vector<QmsOrigin>& origins)
{
    if (const auto* entry = archive.find(QStringLiteral("meta.json")); entry && metaTooDeep(*entry))
        throw common::JsonError("meta.json nests deeper than " +
                                std::to_string(kQmsMaxMetaNesting) + " levels");
    common::Json meta = common::Json::object();
    meta["version"] = 1;
    if (auto current = readQmsMeta(archive))
        for (auto& [key, value] : current->items())
            meta[key] = std::move(value);
    common::Json members = common::Json::array();
    for (const auto& origin : origins)
        members.push_back(origin.toJson());
    meta["members"] = std::move(members);
    return QByteArray::fromStdString(common::writeJson(meta));
}

std::optional<QmsOrigin> findQmsOrigin(const QmsArchive& archive)
{
    const auto meta = readQmsMeta(archive);
    const auto* origin = meta ? common::findMember(*meta, "origin") : nullptr;
    return origin ? QmsOrigin::fromJson(*origin) : std::nullopt;
}

std::optional<QmsGroup> findQmsGroup(const QmsArchive& archive)
{
    const auto meta = readQmsMeta(archive);
    const auto* group = meta ? common::findMember(*meta, "group") : nullptr;
    return group ? QmsGroup::fromJson(*group) : std::nullopt;
}

std::vector<QmsSetupMember> findQmsMembers(const QmsArchive& archive)
{
    std::vector<QmsSetupMember> members;
    const auto meta = readQmsMeta(archive);
    const auto* list = meta ? common::findMember(*meta, "members") : nullptr;
    if (!list || !list->is_array())
        return members;
    for (const auto& element : *list) {
        auto origin = QmsOrigin::fromJson(element);
        if (!origin || !origin->serialNumber)
            continue;
        const auto* config = archive.find(memberConfigEntry(*origin->serialNumber));
        if (!config)
            continue;
        members.push_back(
            QmsSetupMember{std::move(*origin), QString::fromStdString(qmsEntryText(*config))});
    }
    return members;
}

std::optional<QString> findQmsConfig(const QmsArchive& archive)
{
    const auto* entry = archive.find(QStringLiteral("config.json"));
    if (!entry)
        return std::nullopt;
    return QString::fromStdString(qmsEntryText(*entry));
}

std::vector<common::Json> readQmsViewMaps(const QmsArchive& archive, QmsParseErrorCode errorCode)
{
    const auto* entry = archive.find(QStringLiteral("views.json"));
    if (!entry)
        throw QmsParseException(QmsParseErrorCode::invalidFile);
    try {
        const auto text = qmsEntryText(*entry);
        if (common::jsonNestsDeeperThan(text, kQmsMaxViewsNesting))
            throw common::JsonError("views.json nests deeper than " +
                                    std::to_string(kQmsMaxViewsNesting) + " levels");
        auto views = common::parseJson(text);
        if (!views.is_array())
            throw common::JsonError("views.json is not a list");
        std::vector<common::Json> maps;
        maps.reserve(views.size());
        for (auto& view : views) {
            if (!view.is_object())
                throw common::JsonError("a view in views.json is not an object");
            maps.push_back(std::move(view));
        }
        return maps;
    } catch (const std::exception&) {
        throw QmsParseException(errorCode, std::current_exception());
    }
}

QmsSetupPicture extractSetupThumbnail(const QByteArray& archiveBytes, const QmsLimits& limits)
{
    try {
        const auto archive = openQms(archiveBytes, limits);
        if (const auto* icon = archive.find(QStringLiteral("icon.png")))
            return {true, icon->data};
        const QmsEntry* best = nullptr;
        std::int64_t bestNumber = 0;
        for (const auto& entry : archive.entries()) {
            if (!entry.name.startsWith(QLatin1String("thumbnails/")) ||
                !entry.name.endsWith(QLatin1String(".png")))
                continue;
            const auto segment = entry.name.mid(entry.name.lastIndexOf(QLatin1Char('/')) + 1);
            const auto number = parseInteger(segment.chopped(4).toStdString());
            if (number && (!best || *number < bestNumber)) {
                best = &entry;
                bestNumber = *number;
            }
        }
        if (best)
            return {false, best->data};
    } catch (...) {
    }
    return {};
}

std::optional<common::Json> qmsMetaJson(const std::optional<QmsOrigin>& origin,
                                        const std::optional<QmsGroup>& group,
                                        const std::vector<QmsSetupMember>& members)
{
    if (!origin && !group && members.empty())
        return std::nullopt;
    common::Json meta = common::Json::object();
    meta["version"] = 1;
    if (origin)
        meta["origin"] = origin->toJson();
    if (group)
        meta["group"] = group->toJson();
    if (!members.empty()) {
        common::Json list = common::Json::array();
        for (const auto& member : members)
            if (member.origin.serialNumber)
                list.push_back(member.origin.toJson());
        meta["members"] = std::move(list);
    }
    return meta;
}

} // namespace setups
