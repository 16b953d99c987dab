#include "quorvanem/common/number_text.h"

#include "quorvanem/common/text_trim.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace common {
namespace {

// Decimal exponents (of the form d.ddd x 10^e) written without exponent.
constexpr int kLowestPlainExponent = -6;
constexpr int kFirstExponentForm = 21;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates a magnitude, refusing anything beyond what a signed 64-bit value
// of the given sign can hold.
class Magnitude
{
public:
    explicit Magnitude(bool negative)
        : m_limit(negative ? std::uint64_t{1} << 63
                           : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    {}

    bool push(unsigned base, unsigned digit)
    {
        if (m_value > (m_limit - digit) / base)
            return false;
        m_value = m_value * base + digit;
        return true;
    }

    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_limit;
    std::uint64_t m_value = 0;
};

} // namespace

void appendNumberText(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }

    // The shortest round-trip digits come from the scientific form "d.ddde+XX".
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string_view mantissa = scientific.substr(0, scientific.find('e'));
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    const auto exponentText = scientific.substr(scientific.find('e') + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);

    if (negative)
        out += '-';
    const auto digitCount = static_cast<int>(digits.size());
    if (exponent >= kLowestPlainExponent && exponent < kFirstExponentForm) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            if (digitCount <= whole) {
                out += digits;
                out.append(static_cast<std::size_t>(whole - digitCount), '0');
                out += ".0";
            } else {
                out.append(digits, 0, static_cast<std::size_t>(whole));
                out += '.';
                out.append(digits, static_cast<std::size_t>(whole));
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return;
    }
    out += digits.front();
    if (digitCount > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += exponent > 0 ? '+' : '-';
    out += std::to_string(std::abs(exponent));
}

std::string numberText(double value)
{
    std::string out;
    appendNumberText(out, value);
    return out;
}

std::string integerText(std::int64_t value)
{
    return std::to_string(value);
}

std::optional<std::int64_t> parseIntegerText(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;

    Magnitude magnitude(negative);
    for (char c : text) {
        const int digit = base == 16 ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
        if (digit < 0 || !magnitude.push(base, static_cast<unsigned>(digit)))
            return std::nullopt;
    }
    const auto value = magnitude.value();
    if (!negative)
        return static_cast<std::int64_t>(value);
    if (value == std::uint64_t{1} << 63)
        return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(value);
}

std::optional<double> parseNumberText(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();

    // Check the grammar ourselves; from_chars alone would also take "inf",
    // "nan" and hexadecimal forms.
    std::size_t i = 0;
    std::size_t integerDigits = 0;
    std::size_t fractionDigits = 0;
    // Decimal exponent of the first significant digit, for out-of-range values.
    long leadingExponent = 0;
    bool seenSignificant = false;
    while (i < text.size() && isDigit(text[i])) {
        if (seenSignificant || text[i] != '0') {
            if (seenSignificant)
                ++leadingExponent;
            seenSignificant = true;
        }
        ++i;
        ++integerDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (!seenSignificant) {
                --leadingExponent;
                seenSignificant = text[i] != '0';
            }
            ++i;
            ++fractionDigits;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == text.size())
            return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = seenSignificant && leadingExponent + exponent > 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace common
