#pragma once

// Typed reads of decoded instrument JSON and the grouping of navigation
// signals into GPS groups.

#include "quorvanem/common/json.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace instruments::signal_utilities {

// Each fails with common::JsonTypeError at the first element of the wrong kind.
std::vector<std::string> jsonToSignalIdsList(const common::Json& list);
common::OrderedMap<std::string, bool> jsonToMapStringBool(const common::Json& object);
common::OrderedMap<std::string, std::int64_t> jsonToMapStringInt(const common::Json& object);
// 32-bit ARGB values, alpha in the top byte.
common::OrderedMap<std::string, std::uint32_t> jsonToMapStringColor(const common::Json& object);

// Ids holding "Navigation" with at least four "/"-separated segments, grouped by
// the fourth segment; groups in order of their first id.
common::OrderedMap<std::string, std::vector<std::string>>
getGpsSignalGroups(const std::vector<std::string>& signalIds);
// The colour of the first signal whose id contains `group`.
std::optional<std::uint32_t> getSignalGroupColor(const std::string& group,
                                                 const std::vector<common::SignalInfo>& infos);

} // namespace instruments::signal_utilities
