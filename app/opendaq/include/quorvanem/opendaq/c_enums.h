#pragma once

// The C enumerations whose numbers cross openDAQ's C bindings, with their text forms
// ("daqCoreType.daqCtBool").

#include <ccommon.h>
#include <cstdint>
#include <string>

namespace opendaq {

// std::invalid_argument "Unknown value for daqCoreType: <n>" for a number outside the table.
daqCoreType daqCoreTypeFromValue(std::uint32_t value);

std::string toString(daqCoreType value);
std::string toString(daqCoreEventId value);
std::string toString(daqPropertyType value);
std::string toString(daqPropertyEventType value);
std::string toString(daqOperationModeType value);

} // namespace opendaq
