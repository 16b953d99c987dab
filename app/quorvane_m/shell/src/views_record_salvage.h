#pragma once

// What a views record that cannot be read whole still holds: the views that
// parse, up to a cut, without those nesting past the bound. One pass over the
// text with the parser's own stack, so that no depth runs out of call stack.

#include "quorvanem/common/json.h"

#include <optional>
#include <string_view>
#include <vector>

namespace shell::detail {

struct SalvagedViewsRecord
{
    std::optional<common::Json> currentPage;
    std::optional<common::Json> name;
    // The views up to a cut, each in its place: a view nested past the bound
    // stands as null there, which its reader refuses like any value that is no view.
    std::vector<common::Json> views;
};

// `maxNesting` counts lists and objects from the record's own object as 1.
SalvagedViewsRecord salvageViewsRecord(std::string_view text, int maxNesting);

} // namespace shell::detail
