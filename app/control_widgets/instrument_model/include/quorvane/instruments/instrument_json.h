#pragma once

// The reads and writes every instrument's stored form shares: the signal list
// as JSON text, the state text, colours as 32-bit ARGB integers.

#include "quorvane/instruments/control_widget.h"
#include "quorvanem/common/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace instruments {

// "signals" decoded from its text; common::JsonTypeError naming the key.
std::vector<std::string> readSignalIds(const common::Json& object);
// Compact JSON text: ["a/b","c/d"].
std::string signalIdsText(const std::vector<std::string>& ids);
// "state"; InstrumentReadError for a text that names no state.
ControlWidgetState readState(const common::Json& object);
// An integer colour key, its low 32 bits.
std::uint32_t readColor(const common::Json& object, std::string_view key);
// "version", "type", "signals", "state", "id", "name", "showLegend",
// "showTitle", "dataType" and "displayWindowInMicroseconds", in this order,
// for the kinds that write all of them first.
common::Json writeCommonKeys(const ControlWidget& record);

} // namespace instruments
