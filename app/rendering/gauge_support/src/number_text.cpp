/*
 * Formats numbers with a fixed count of decimals or with an exponent, using snprintf and then
 * correcting its output. Both functions hand values that are not finite to specialText and limit
 * the decimals to 0 to 20, which also bounds the buffers they need.
 */
#include "quorvane/gauges/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gauges {
namespace {

QString specialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

} // namespace

QString toFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return specialText(value);
    decimals = std::clamp(decimals, 0, 20);
    // printf rounds exact binary ties to even (2.5 -> "2"); operators expect 3.
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    double whole = 0;
    // For 2.5 at no decimals whole is 2 and the fraction 0.5, giving 3; -2.5 gives -3.
    if (std::abs(scaled) < 1e15 && std::abs(std::modf(scaled, &whole)) == 0.5)
        value = (whole + (scaled > 0 ? 1 : -1)) / scale;
    if (value == 0)
        value = 0; // drops the sign of -0.0
    // The largest double takes 309 digits; with sign, point, 20 decimals and the terminator that
    // is 332 characters.
    char buffer[352];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buffer);
    // "-0.00" has 5 characters, and taking off sign and point leaves 3, all zeros.
    if (text.startsWith(QLatin1Char('-')) &&
        text.count(QLatin1Char('0')) == text.size() - 1 - (text.contains(QLatin1Char('.')) ? 1 : 0))
        text.remove(0, 1); // a tiny negative that rounds to zero
    return text;
}

QString toExponential(double value, int decimals)
{
    if (!std::isfinite(value))
        return specialText(value);
    decimals = std::clamp(decimals, 0, 20);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals, value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    const QChar sign = text.at(e + 1);
    QString exponent = text.mid(e + 2);
    // Turns "1.5e+05" into "1.5e+5" and keeps the last digit, so "e+00" becomes "e+0".
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return text.left(e + 1) + sign + exponent;
}

} // namespace gauges
