/*
 * Checks a shared table of 500 packed ARGB colours for its size and first eight entries, opacity,
 * uniqueness, contrast on a dark background and hue distance between consecutive entries. The
 * helpers above the tests turn one packed colour into a linear-light luminance or a hue angle,
 * which the contrast and hue tests then compare. The tests only read the table, so they can run in
 * any order.
 */
#include "quorvanem/bridge/signal_color_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

using bridge::signalColorPalette;

double linearChannel(std::uint32_t argb, int shift)
{
    const double c = static_cast<double>((argb >> shift) & 0xFFu) / 255.0;
    // The sRGB curve is undone first, because the luminance weights hold only for linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(std::uint32_t argb)
{
    return 0.2126 * linearChannel(argb, 16) + 0.7152 * linearChannel(argb, 8) +
           0.0722 * linearChannel(argb, 0);
}

// Hue in degrees, as HSV has it.
double hue(std::uint32_t argb)
{
    const double r = static_cast<double>((argb >> 16) & 0xFFu);
    const double g = static_cast<double>((argb >> 8) & 0xFFu);
    const double b = static_cast<double>(argb & 0xFFu);
    const double high = std::max({r, g, b});
    const double range = high - std::min({r, g, b});
    if (range == 0.0)
        return 0.0;
    double h = 0.0;
    if (high == r)
        h = std::fmod((g - b) / range, 6.0);
    else if (high == g)
        h = (b - r) / range + 2.0;
    else
        h = (r - g) / range + 4.0;
    // When red is highest and blue exceeds green, h is negative. For 0xFFFF0080, -128/255 gives
    // about -30 degrees, which the added 360 turns into 330.
    return std::fmod(h * 60.0 + 360.0, 360.0);
}

TEST(SignalColorPalette, HoldsFiveHundredColoursBeginningWithTheFixedEight)
{
    ASSERT_EQ(signalColorPalette.size(), 500u);
    const std::array<std::uint32_t, 8> first = {0xFFF47171, 0xFF74FB9B, 0xFFBB7DE8, 0xFFFFF18F,
                                                0xFF6CD9EF, 0xFFF75FB1, 0xFFAAE996, 0xFF8580FF};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), signalColorPalette.begin()));
}

TEST(SignalColorPalette, EveryColourIsOpaqueAndNoneRepeats)
{
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < signalColorPalette.size(); ++i) {
        const std::uint32_t colour = signalColorPalette[i];
        EXPECT_EQ(colour >> 24, 0xFFu) << "entry " << i;
        EXPECT_TRUE(seen.insert(colour).second) << "entry " << i << " repeats";
    }
}

TEST(SignalColorPalette, EveryColourReadsOnTheDarkBackground)
{
    const double background = relativeLuminance(0xFF121212);
    for (std::size_t i = 0; i < signalColorPalette.size(); ++i) {
        const double contrast =
            (relativeLuminance(signalColorPalette[i]) + 0.05) / (background + 0.05);
        // The background's luminance is about 0.006, so a colour passes from a luminance of about
        // 0.202.
        EXPECT_GE(contrast, 4.5) << "entry " << i;
    }
}

TEST(SignalColorPalette, NeighboursLieFarApartInHue)
{
    for (std::size_t i = 1; i < signalColorPalette.size(); ++i) {
        const double apart = std::abs(hue(signalColorPalette[i]) - hue(signalColorPalette[i - 1]));
        // Hue is a circle: 350 and 10 differ by 340 but lie only 20 apart. The last entry is not
        // compared with the first.
        EXPECT_GE(std::min(apart, 360.0 - apart), 120.0) << "entries " << i - 1 << " and " << i;
    }
}

} // namespace
