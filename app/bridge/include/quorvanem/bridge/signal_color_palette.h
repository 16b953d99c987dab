#pragma once

// The colours the signal catalogue hands out, one per signal by position.

#include <array>
#include <cstddef>
#include <cstdint>

namespace bridge {

inline constexpr std::size_t signalColorPaletteSize = 500;

// 32-bit ARGB colours, all opaque and all different, readable on the dark theme;
// neighbouring entries lie far apart in hue, so that signals listed together are
// told apart at a glance.
extern const std::array<std::uint32_t, signalColorPaletteSize> signalColorPalette;

} // namespace bridge
