#pragma once

// The one way a double becomes an integer in the instruments: truncated toward
// zero and clamped to the 64-bit range, NaN giving 0, so no stored or measured
// value can make the conversion undefined.

#include <cmath>
#include <cstdint>
#include <limits>

namespace instruments {

constexpr std::int64_t saturatingInt64(double value) noexcept
{
    if (value != value)
        return 0;
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

constexpr int saturatingInt(double value) noexcept
{
    const std::int64_t wide = saturatingInt64(value);
    if (wide > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(wide);
}

} // namespace instruments
