#pragma once

#include "mossbrine/mossbrine_plugin.h"

#include <string>
#include <vector>

namespace mossbrine::testing {

// The characters of a record as a standard string.
inline std::string text(const F_String& value)
{
    return F_String_cstr(&value);
}

// The characters of every record of a list.
inline std::vector<std::string> texts(const Array_Of_F_String& list)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < list.count; ++i)
        items.push_back(text(list.items[i]));
    return items;
}

} // namespace mossbrine::testing
