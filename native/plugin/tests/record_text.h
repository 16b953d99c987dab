#pragma once

#include "mossbrine/mossbrine_plugin.h"

#include <string>

namespace mossbrine::testing {

// The characters of a record as a standard string.
inline std::string text(const F_String& value)
{
    return F_String_cstr(&value);
}

} // namespace mossbrine::testing
