#pragma once

#include <string_view>

namespace common {

// Removes leading and trailing white space from UTF-8 text: the ASCII blanks
// and the Unicode space characters (no-break space, the U+2000 spaces, line and
// paragraph separators, ideographic space, the byte order mark, ...), so that
// text pasted from other programs trims as the operator expects.
std::string_view trimmed(std::string_view text);

} // namespace common
