#pragma once

// openDAQ's own compact JSON text of an object, which the UI reads with its value models.

#include "quorvanem/opendaq/runtime.h"

#include <QString>
#include <optional>

namespace opendaq {

// The text of object, borrowed (its reference is neither taken nor released); null for a null
// pointer and whenever openDAQ cannot write it. Only a missing daqSerializer_createJsonSerializer
// symbol is an error (std::invalid_argument).
std::optional<QString> daqObjectToJsonString(void* object, const OpenDaqPtr& runtime);

} // namespace opendaq
