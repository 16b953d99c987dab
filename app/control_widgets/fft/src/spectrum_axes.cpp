#include "quorvane/fft/spectrum_axes.h"

#include "quorvane/instruments/signal_utilities.h"
#include "quorvanem/common/json_access.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace instruments::spectrum {

namespace {

double rangeEnd(const common::Json& object, std::string_view key, double unset)
{
    if (!common::findMember(object, key))
        return unset;
    return common::requireDouble(object, key);
}

} // namespace

Range readRange(const common::Json& object, std::string_view minKey, std::string_view maxKey)
{
    const double min = rangeEnd(object, minKey, kInfinity);
    return {min, rangeEnd(object, maxKey, -kInfinity)};
}

double storedRangeEnd(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

std::vector<std::string> readIdList(const common::Json& object, std::string_view key)
{
    const std::string name(key);
    const std::string text = common::requireString(object, key);
    try {
        return signal_utilities::jsonToSignalIdsList(common::parseJson(text));
    } catch (const common::JsonError& error) {
        throw common::JsonTypeError("\"" + name + "\": " + error.what());
    }
}

std::vector<double> visibleSlice(std::span<const double> pairs, Range xRange)
{
    const std::size_t from = signal_utilities::getIndex(xRange.first, pairs);
    const std::size_t to =
        std::min(signal_utilities::getIndex(xRange.second, pairs) + 2, pairs.size());
    if (from >= to)
        return {};
    return {pairs.begin() + std::ptrdiff_t(from), pairs.begin() + std::ptrdiff_t(to)};
}

int horizontalTickCount(double width)
{
    if (!(width > 0))
        return 2;
    const double whole = std::trunc(width / 70);
    int count = whole > 1e6 ? 1000001 : static_cast<int>(whole);
    if (count % 2 == 0)
        --count;
    return count < 2 ? 2 : count;
}

std::string exponential(double value, int digits)
{
    if (!std::isfinite(value))
        return fixed(value, digits);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits, value);
    std::string text(buffer);
    const auto e = text.find('e');
    if (e == std::string::npos || e + 2 >= text.size())
        return text;
    std::string exponent = text.substr(e + 2);
    const auto first = exponent.find_first_not_of('0');
    exponent = first == std::string::npos ? "0" : exponent.substr(first);
    return text.substr(0, e + 2) + exponent;
}

std::string fixed(double value, int digits)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

std::string shortestDouble(double value)
{
    if (!std::isfinite(value))
        return fixed(value, 0);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace instruments::spectrum
