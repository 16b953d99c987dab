#pragma once

// Reading a ".qvmap" archive: the manifest at opening, then the tile entries
// one at a time in archive order. Bytes are counted as they are decompressed,
// so a hostile archive is refused whatever its headers claim.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace map {

struct ArchiveManifest
{
    std::string storeName;
    std::int64_t tileCount = 0;
    std::int64_t tileSource = 0;
};

struct ArchiveTile
{
    std::int64_t z = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    QByteArray bytes;
};

struct TileEntryName
{
    std::int64_t z = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;

    friend bool operator==(const TileEntryName&, const TileEntryName&) = default;
};

// "tiles/<z>/<x>/<y>[.png]" with decimal numbers; anything else has no tile.
std::optional<TileEntryName> parseTileEntryName(std::string_view name);

struct ArchiveLimits
{
    std::int64_t maxManifestBytes = 1 << 20;
    std::int64_t maxTileBytes = 4 << 20;
    // Everything read out may not exceed this many times the archive's size.
    std::int64_t maxExpansion = 10;
};

class ArchiveReader
{
public:
    // Open the archive and read its manifest. FormatError for anything that
    // is not a valid archive, MapError when the file cannot be read.
    static ArchiveReader openFile(const std::string& path, ArchiveLimits limits = {});
    // The bytes must outlive the reader.
    static ArchiveReader openMemory(std::span<const std::byte> bytes, ArchiveLimits limits = {});

    ArchiveReader(ArchiveReader&&) noexcept;
    ArchiveReader& operator=(ArchiveReader&&) noexcept;
    ~ArchiveReader();

    const ArchiveManifest& manifest() const;
    // The next tile entry whose name forms a tile key; none at the end. An
    // unreadable entry or one beyond the limits throws FormatError.
    std::optional<ArchiveTile> next();

    struct State;

private:
    explicit ArchiveReader(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace map
