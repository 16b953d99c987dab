#pragma once

#include <chrono>
#include <ratio>
#include <string>
#include <string_view>

namespace daq {

// The resolution origins are read to: 100 ns, as domain ticks commonly are.
using OriginDuration = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
using OriginTimePoint = std::chrono::time_point<std::chrono::system_clock, OriginDuration>;

/*
 * Brings an origin as devices send it ("2024-01-01T00:00:00Z", "...+00:00", a space instead of
 * "T", a bare date, more fractional digits than 100 ns) to the one form "%FT%T%z" reads:
 * "2024-01-01T00:00:00+0000". Text it cannot make sense of is returned trimmed, unchanged, and
 * then fails to parse.
 */
std::string fixupIso8601(std::string_view origin);

// The instant an origin names. ParseFailedException for anything that is not such a time.
OriginTimePoint parseOrigin(std::string_view origin);

} // namespace daq
