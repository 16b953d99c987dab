#pragma once

// Typed reads of decoded instrument JSON and the grouping of navigation
// signals into GPS groups.

#include "quorvanem/common/json.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_info.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace instruments::signal_utilities {

// Each fails with common::JsonTypeError at the first element of the wrong kind.
std::vector<std::string> jsonToSignalIdsList(const common::Json& list);
common::OrderedMap<std::string, bool> jsonToMapStringBool(const common::Json& object);
common::OrderedMap<std::string, std::int64_t> jsonToMapStringInt(const common::Json& object);
// 32-bit ARGB values, alpha in the top byte.
common::OrderedMap<std::string, std::uint32_t> jsonToMapStringColor(const common::Json& object);

// The GPS group of an id holding "Navigation" with at least four
// "/"-separated segments: its fourth segment; nothing for other ids.
std::optional<std::string> gpsSignalGroupOf(const std::string& signalId);
// Such ids grouped by their group; groups in order of their first id.
common::OrderedMap<std::string, std::vector<std::string>>
getGpsSignalGroups(const std::vector<std::string>& signalIds);
// The colour of the first signal of `group` (by gpsSignalGroupOf), so that
// "GPS1" does not take the colour of a "GPS10" signal.
std::optional<std::uint32_t> getSignalGroupColor(const std::string& group,
                                                 const std::vector<common::SignalInfo>& infos);

// Interleaved lists hold (position, value) pairs, position first.
using MinMax = std::pair<double, double>;

// The smallest and largest value of the complete pairs, NaN values left out;
// (+inf, -inf) without any. All values equal to v give (-1, 1) for 0, else
// (v - |v|/2, v + |v|/2).
MinMax findMinMaxFromSet(std::span<const double> list);
// The range of values whose lowest and highest are given, as findMinMaxFromSet gives it.
MinMax minMaxFromExtremes(double low, double high);
// The widest of the lists' results, each list widened on its own.
template <typename Map>
MinMax findMinMaxFromSets(const Map& lists);
// Binary search by position in a list sorted by it: the element index (even) of
// a pair at `x`, else of the first pair after it (the length, rounded down to
// even, when every pair lies before `x`).
std::size_t getIndex(double x, std::span<const double> list);

MinMax widerOf(MinMax a, MinMax b);

template <typename Map>
MinMax findMinMaxFromSets(const Map& lists)
{
    MinMax result{std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};
    for (const auto& [id, list] : lists)
        result = widerOf(result, findMinMaxFromSet(list));
    return result;
}

} // namespace instruments::signal_utilities
