#pragma once

#include <coretypes/intfid.h>
#include <optional>
#include <string>
#include <string_view>

namespace daq::serialization {

// Interface ids as the JSON carries them: upper case in braces, "{B5C52F78-...}".
std::string intfIdToJson(const IntfID& id);
// The item interfaces a list or dictionary can be typed with; none for an unknown id.
std::optional<IntfID> intfIdFromJson(std::string_view text);
bool isUntypedIntfId(const IntfID& id);

} // namespace daq::serialization
