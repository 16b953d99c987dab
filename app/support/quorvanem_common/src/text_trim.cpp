#include "quorvanem/common/text_trim.h"

#include <array>
#include <cstddef>

namespace common {
namespace {

bool isAsciiBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// UTF-8 encodings of the non-ASCII white space characters.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Length of the white space character at the front (or back) of the text.
std::size_t spaceAt(std::string_view text, bool front)
{
    if (text.empty())
        return 0;
    if (isAsciiBlank(static_cast<unsigned char>(front ? text.front() : text.back())))
        return 1;
    auto hasAtEnd = [&](std::string_view space) {
        return front ? text.starts_with(space) : text.ends_with(space);
    };
    if (hasAtEnd(kByteOrderMark))
        return kByteOrderMark.size();
    for (auto space : kUnicodeSpaces) {
        if (hasAtEnd(space))
            return space.size();
    }
    return 0;
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (auto n = spaceAt(text, true))
        text.remove_prefix(n);
    while (auto n = spaceAt(text, false))
        text.remove_suffix(n);
    return text;
}

} // namespace common
