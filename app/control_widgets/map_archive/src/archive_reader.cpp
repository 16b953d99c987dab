/*
 * Reads an offline map archive through libzip, first its manifest and then its tiles one by one.
 * openFile and openMemory obtain the archive handle and pass it to prepare, which gives it to the
 * State, sets the byte budget and reads the manifest. next() then walks the entries by index and
 * depends on the manifest, because its tile source decides which tile keys exist. The manifest and
 * the tiles are decompressed by the same readEntry and draw on one shared budget.
 */
#include "quorvane/map/archive_reader.h"

#include "quorvane/map/map_errors.h"
#include "quorvane/map/tile_key.h"
#include "quorvanem/common/json.h"

#include <charconv>
#include <cmath>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace map {

namespace {

constexpr std::string_view kInvalid = "Not a valid .qvmap file: ";

[[noreturn]] void invalid(std::string_view why)
{
    throw FormatError(std::string(kInvalid) + std::string(why));
}

// Accepts digits only, and the whole text must be used up: "007" gives 7, while "12a", an empty
// text or a number beyond 64 bits gives none. The check for a minus sign also refuses "-0", which
// would otherwise parse as 0.
std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || text.front() == '-')
        return std::nullopt;
    return value;
}

// Copies the text, since libzip's string belongs to the error object and is gone once that is
// finished or its file closed.
std::string zipErrorText(zip_error_t* error)
{
    return zip_error_strerror(error);
}

// Discarding closes the archive without writing anything back, which suits handles opened
// read-only.
struct ZipDeleter
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct FileDeleter
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// "tiles/5/16/10.png" splits into four parts and gives 5, 16 and 10. A doubled slash leaves an
// empty part, which parseDecimal refuses. Ranges are not checked here; next() does that through
// tileKey.
std::optional<TileEntryName> parseTileEntryName(std::string_view name)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = name.find('/', start);
        parts.push_back(
            name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (parts.size() != 4 || parts[0] != "tiles")
        return std::nullopt;
    std::string last(parts[3]);
    if (const auto suffix = last.find(".png"); suffix != std::string::npos)
        last.erase(suffix, 4);
    const auto z = parseDecimal(parts[1]);
    const auto x = parseDecimal(parts[2]);
    const auto y = parseDecimal(last);
    if (!z || !x || !y)
        return std::nullopt;
    return TileEntryName{*z, *x, *y};
}

struct ArchiveReader::State
{
    std::unique_ptr<zip_t, ZipDeleter> archive;
    ArchiveLimits limits;
    // Decompressed bytes that may still be read, over the reader's whole life; it is never
    // refilled between entries.
    std::int64_t budget = 0;
    std::int64_t entryCount = 0;
    std::int64_t nextIndex = 0;
    ArchiveManifest manifest;

    // Reads in chunks and checks both limits before a chunk is appended, so the result never grows
    // past cap. The sizes stated in the archive's headers are not consulted.
    QByteArray readEntry(std::int64_t index, std::string_view name, std::int64_t cap)
    {
        std::unique_ptr<zip_file_t, FileDeleter> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            invalid("unreadable entry " + std::string(name) + " (" +
                    zipErrorText(zip_get_error(archive.get())) + ")");
        QByteArray bytes;
        char chunk[64 * 1024];
        while (true) {
            const auto got = zip_fread(file.get(), chunk, sizeof chunk);
            if (got < 0)
                invalid("unreadable entry " + std::string(name) + " (" +
                        zipErrorText(zip_file_get_error(file.get())) + ")");
            if (got == 0)
                break;
            if (bytes.size() + got > cap)
                invalid("entry " + std::string(name) + " is larger than " + std::to_string(cap) +
                        " bytes");
            budget -= got;
            if (budget < 0)
                invalid("its entries expand to more than " + std::to_string(limits.maxExpansion) +
                        " times the file's size");
            bytes.append(chunk, static_cast<qsizetype>(got));
        }
        return bytes;
    }

    void readManifest()
    {
        entryCount = zip_get_num_entries(archive.get(), 0);
        std::int64_t index = -1;
        for (std::int64_t i = 0; i < entryCount; ++i) {
            const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
            if (name && std::string_view(name) == "manifest.json") {
                index = i;
                break;
            }
        }
        if (index < 0)
            invalid("missing manifest.json");
        const QByteArray text = readEntry(index, "manifest.json", limits.maxManifestBytes);
        const auto json = common::tryParseJson(std::string_view(text.constData(), text.size()));
        if (!json || !json->is_object())
            invalid("manifest.json is not a JSON object");

        const auto name = json->find("storeName");
        if (name == json->end() || !name->is_string())
            invalid("\"storeName\" must be a text");
        manifest.storeName = name->get<std::string>();

        if (const auto count = json->find("tileCount"); count != json->end() && !count->is_null()) {
            // Signed and unsigned values take separate branches because an unsigned one above
            // INT64_MAX does not fit the field. A missing or null count leaves 0.
            if (count->is_number_integer() && !count->is_number_unsigned())
                manifest.tileCount = count->get<std::int64_t>();
            else if (count->is_number_unsigned() &&
                     count->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
                manifest.tileCount = static_cast<std::int64_t>(count->get<std::uint64_t>());
            else
                invalid("\"tileCount\" must be an integer");
        }

        if (const auto source = json->find("tileSource");
            source != json->end() && !source->is_null()) {
            if (!source->is_number())
                invalid("\"tileSource\" must be a number");
            // Checked before conversion: a double far out of range has no integer.
            const double value = std::trunc(source->get<double>());
            // The fraction is already cut off, so 8191.7 passes as 8191 while 8192 is refused. The
            // negated form refuses NaN as well.
            if (!(value >= 0 && value <= double(kMaxTileSource)))
                invalid("\"tileSource\" must be between 0 and " + std::to_string(kMaxTileSource));
            manifest.tileSource = static_cast<std::int64_t>(value);
        }
    }
};

ArchiveReader::ArchiveReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;
// The destructor and the moves are defined here because unique_ptr needs the complete State to
// delete it. A reader that was moved from holds no State, so manifest() and next() must not be
// called on it.
ArchiveReader::~ArchiveReader() = default;

namespace {

// Takes ownership of the archive first, so that it is released if the manifest is refused. Limits
// and budget must be set before readManifest, which already spends from them: a file of 1,000
// bytes with an expansion of 10 may yield 10,000 bytes, manifest included.
ArchiveReader::State* prepare(ArchiveReader::State& state, zip_t* archive, std::int64_t size,
                              const ArchiveLimits& limits)
{
    state.archive.reset(archive);
    state.limits = limits;
    state.budget = std::max<std::int64_t>(size, 0) * limits.maxExpansion;
    state.readManifest();
    state.nextIndex = 0;
    return &state;
}

// Separates data that is no proper ZIP, a FormatError, from failures to open or read it, a plain
// MapError.
[[noreturn]] void openFailed(const std::string& where, zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
        invalid("not a ZIP archive");
    throw MapError("Cannot open " + where + ": " + zipErrorText(error));
}

} // namespace

ArchiveReader ArchiveReader::openFile(const std::string& path, ArchiveLimits limits)
{
    struct stat info
    {};
    // Besides giving clearer messages, this supplies the file size from which the budget is
    // computed.
    if (::stat(path.c_str(), &info) != 0)
        throw MapError("Cannot open " + path + ": no such file");
    if (!S_ISREG(info.st_mode))
        throw MapError("Cannot open " + path + ": not a file");
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // openFailed copies the error's text into its exception, so the error can be released only
        // after the throw; hence the catch and rethrow.
        try {
            openFailed(path, &error);
        } catch (...) {
            zip_error_fini(&error);
            throw;
        }
    }
    auto state = std::make_unique<State>();
    prepare(*state, archive, info.st_size, limits);
    return ArchiveReader(std::move(state));
}

ArchiveReader ArchiveReader::openMemory(std::span<const std::byte> bytes, ArchiveLimits limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw MapError("Cannot read the archive");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // libzip takes over the source only when opening succeeds; after a failure it still
        // belongs to this function.
        zip_source_free(source);
        try {
            openFailed("the archive", &error);
        } catch (...) {
            zip_error_fini(&error);
            throw;
        }
    }
    zip_error_fini(&error);
    auto state = std::make_unique<State>();
    prepare(*state, archive, static_cast<std::int64_t>(bytes.size()), limits);
    return ArchiveReader(std::move(state));
}

const ArchiveManifest& ArchiveReader::manifest() const
{
    return m_state->manifest;
}

// Folders, foreign names and tiles outside the key ranges, such as zoom 32, are skipped without
// being decompressed and cost no budget.
std::optional<ArchiveTile> ArchiveReader::next()
{
    auto& state = *m_state;
    while (state.nextIndex < state.entryCount) {
        // Advanced before the entry is read, so a call after an exception goes on with the
        // following entry.
        const std::int64_t index = state.nextIndex++;
        const char* raw = zip_get_name(state.archive.get(), static_cast<zip_uint64_t>(index), 0);
        if (!raw)
            continue;
        const std::string_view name(raw);
        if (!name.starts_with("tiles/") || name.ends_with('/'))
            continue;
        const auto parsed = parseTileEntryName(name);
        if (!parsed)
            continue;
        if (!tileKey(state.manifest.tileSource, parsed->z, parsed->x, parsed->y))
            continue;
        ArchiveTile tile{parsed->z, parsed->x, parsed->y, {}};
        tile.bytes = state.readEntry(index, name, state.limits.maxTileBytes);
        return tile;
    }
    return std::nullopt;
}

} // namespace map
