#pragma once

// Which statistic feeds which phasor: the position of an id in the record's
// list fixes its role.

#include "quorvane/gauges/vector_scope_data.h"
#include "quorvanem/common/instrument_data_controller.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace instruments {

struct PhaseSlots
{
    int phaseCount = 1;
    bool showFrequencyInfo = false;
};

// The phases of one map of values, or nothing when any U, I or φ is missing
// (or no phase can be built). A value that is no number counts 0; so does a
// missing voltage angle. `missing` hears every id without a value, in slot order.
std::optional<gauges::VectorScopeData>
phasesFromValues(const std::vector<std::string>& ids, const common::LiveData& values,
                 PhaseSlots layout, const std::function<void(const std::string&)>& missing = {});

} // namespace instruments
