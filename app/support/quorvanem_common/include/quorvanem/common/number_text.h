#pragma once

// Number texts as the app shows, stores and accepts them, independent of the
// locale: every screen and file writes 0.25 as "0.25", never "0,25".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The shortest text that reads back as the same double, with ".0" on whole
// values, exponent form below 1e-6 and from 1e21 on ("1e-7", "1e+21"), and
// "NaN", "Infinity", "-Infinity". Negative zero is "-0.0".
std::string numberText(double value);
void appendNumberText(std::string& out, double value);

// Decimal text of an integer.
std::string integerText(std::int64_t value);

// An optional sign followed by decimal digits, or by "0x"/"0X" and hexadecimal
// digits, with surrounding blanks allowed. Values outside 64 bits are refused
// rather than wrapped.
std::optional<std::int64_t> parseIntegerText(std::string_view text);

// A decimal number with optional sign, fraction and exponent ("1", "-.5",
// "2.", "1e-7", "+3E+2"), or "NaN" or "Infinity" with an optional sign, with
// surrounding blanks allowed. Nothing else: no "," separator, no hexadecimal,
// no "inf". Magnitudes beyond the double range read as infinities or zero.
std::optional<double> parseNumberText(std::string_view text);

inline bool isIntegerText(std::string_view text)
{
    return parseIntegerText(text).has_value();
}

inline bool isNumberText(std::string_view text)
{
    return parseNumberText(text).has_value();
}

} // namespace common
