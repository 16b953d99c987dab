#pragma once

// The dispatch from an area's "type" to the instrument readers, with the
// callbacks and services each kind is given.

#include "quorvane/instruments/control_widget.h"
#include "quorvane_m/live_views/view_deserialization_deps.h"
#include "quorvanem/common/json.h"

#include <string>

namespace live_views::detail {

// Null for a kind that has no reader (the retired storing kind, unknown texts).
instruments::ControlWidgetRecord readInstrument(const std::string& type, const common::Json& map,
                                                const ViewDeserializationDeps& deps, int viewIndex);

} // namespace live_views::detail
