#pragma once

// How deep the lists and objects of a JSON text nest, counted over its bytes
// without parsing. The parser keeps its own stack, but copying, comparing and
// writing a parsed value recurse once per level: a reader whose values are
// copied or written again refuses text nested deeper than it can need before
// parsing it.

#include <cstddef>
#include <string_view>

namespace common {

// Whether the text nests lists and objects deeper than `levels`; strings are
// skipped. Text that is no JSON at all is left to the parser.
bool jsonNestsDeeperThan(std::string_view text, int levels) noexcept;

} // namespace common
