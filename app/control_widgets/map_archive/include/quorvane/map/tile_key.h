#pragma once

// One 64-bit key names a tile across all stores: source id, zoom, column and
// row packed side by side. Numbers outside a field's range have no key, so
// they can never fold into another tile's.

#include <cstdint>
#include <optional>

namespace map {

inline constexpr std::int64_t kMaxTileSource = 8191;
inline constexpr std::int64_t kMaxZoom = 31;
inline constexpr std::int64_t kMaxTileCoordinate = (std::int64_t{1} << 22) - 1;

struct TileAddress
{
    std::int64_t source = 0;
    std::int64_t z = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;

    friend bool operator==(const TileAddress&, const TileAddress&) = default;
};

constexpr bool isTileSourceInRange(std::int64_t source)
{
    return source >= 0 && source <= kMaxTileSource;
}

constexpr std::optional<std::int64_t> tileKey(std::int64_t source, std::int64_t z, std::int64_t x,
                                              std::int64_t y)
{
    if (!isTileSourceInRange(source) || z < 0 || z > kMaxZoom || x < 0 || x > kMaxTileCoordinate ||
        y < 0 || y > kMaxTileCoordinate)
        return std::nullopt;
    return (source << 49) | (z << 44) | (x << 22) | y;
}

constexpr TileAddress decomposeTileKey(std::int64_t key)
{
    return TileAddress{key >> 49, (key >> 44) & kMaxZoom, (key >> 22) & kMaxTileCoordinate,
                       key & kMaxTileCoordinate};
}

} // namespace map
