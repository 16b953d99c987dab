#pragma once

// What the FFT view and the 2-D recorder share: unset ranges and their stored
// form, the horizontal tick count and the number texts of their axes.

#include "quorvanem/common/json.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instruments::spectrum {

using Range = std::pair<double, double>;

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
// No range set yet.
inline constexpr Range kUnsetRange{kInfinity, -kInfinity};

// An unset end, or no width at all.
inline bool isUnset(const Range& range)
{
    return range.first == kInfinity || range.second == -kInfinity || range.first == range.second;
}

// An absent key reads as the unset end; a present one must be a JSON double.
Range readRange(const common::Json& object, std::string_view minKey, std::string_view maxKey);
// An end that is no finite number is written as the end's default.
double storedRangeEnd(double value, double fallback);

// A list of ids stored as JSON text under `key`: common::JsonTypeError naming it.
std::vector<std::string> readIdList(const common::Json& object, std::string_view key);

// The pairs from the one at `xRange` min up to the first at or beyond its max.
std::vector<double> visibleSlice(std::span<const double> pairs, Range xRange);

// The width over 70, made odd, at least 2.
int horizontalTickCount(double width);

// One digit before the point, `digits` after it, and an exponent without
// leading zeros: 1.23e-4, -1.200e+1.
std::string exponential(double value, int digits);
std::string fixed(double value, int digits);
// The shortest text that reads back exactly; a whole number keeps ".0".
std::string shortestDouble(double value);

} // namespace instruments::spectrum
