#include "quorvanem/common/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace common {
namespace {

QString fixedSpecialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

// Whether `value` lies exactly halfway between two texts with `decimals` decimals: then
// value × 10^decimals ends in .5, so value = odd / 2^(decimals + 1) (10^decimals has no
// other factor of 2, and an odd factor of 5 keeps the numerator odd).
bool isExactFixedTie(double value, int decimals)
{
    if (value == 0)
        return false;
    int exponent = 0;
    const double fraction = std::frexp(std::abs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while ((mantissa & 1U) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    return exponent == -(decimals + 1);
}

// Adds one unit in the last place of a fixed-point text's magnitude ("-0.99" -> "-1.00").
void roundUpLastFixedDigit(std::string& text)
{
    std::size_t i = text.size();
    while (i > 0) {
        --i;
        char& c = text[i];
        if (c == '.')
            continue;
        if (c == '-')
            break;
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    text.insert(text.front() == '-' ? 1 : 0, 1, '1');
}

} // namespace

QString toFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return fixedSpecialText(value);
    decimals = std::clamp(decimals, 0, 20);
    if (value == 0)
        value = 0; // drops the sign of -0.0
    char buffer[352];
    if (!isExactFixedTie(value, decimals)) {
        // printf rounds the double's exact value, which is what the texts must show.
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return QString::fromLatin1(buffer);
    }
    // printf breaks exact ties to even (2.5 -> "2"); operators expect them away from
    // zero. The tie has exactly one digit more, a 5, which is written exactly.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 1, value);
    std::string text(buffer);
    text.pop_back();
    roundUpLastFixedDigit(text);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return QString::fromStdString(text);
}

QString toExponential(double value, int decimals)
{
    if (!std::isfinite(value))
        return fixedSpecialText(value);
    decimals = std::clamp(decimals, 0, 20);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals, value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    const QChar sign = text.at(e + 1);
    QString exponent = text.mid(e + 2);
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return text.left(e + 1) + sign + exponent;
}

} // namespace common
