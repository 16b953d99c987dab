/*
 * Converts JSON lists and maps into typed containers, groups GPS signal ids, finds value limits
 * and searches sample lists. The JSON readers throw at the first wrong element, so a caller never
 * receives a partial result. Sample lists are flat, with times at even and values at odd
 * positions: findMinMaxFromSet reads the values, getIndex the times. Grouping and group colours
 * both rest on gpsSignalGroupOf, so they agree on what a group is.
 */
#include "quorvane/instruments/signal_utilities.h"

#include "quorvanem/common/json_access.h"

#include <cmath>
#include <limits>

namespace instruments::signal_utilities {

namespace {

// Hands back its own argument, so the check can stand in the head of a range-for without copying
// the object.
const common::Json& requireObjectValue(const common::Json& object)
{
    if (!object.is_object())
        throw common::JsonTypeError("expected an object, got " +
                                    std::string(common::jsonKindName(object)));
    return object;
}

[[noreturn]] void wrongKind(const std::string& key, const char* expected, const common::Json& value)
{
    throw common::JsonTypeError("\"" + key + "\": expected " + expected + ", got " +
                                std::string(common::jsonKindName(value)));
}

} // namespace

std::vector<std::string> jsonToSignalIdsList(const common::Json& list)
{
    if (!list.is_array())
        throw common::JsonTypeError("expected a list of signal ids, got " +
                                    std::string(common::jsonKindName(list)));
    std::vector<std::string> ids;
    ids.reserve(list.size());
    for (const auto& item : list) {
        if (!item.is_string())
            throw common::JsonTypeError("a signal id must be a text, got " +
                                        std::string(common::jsonKindName(item)));
        ids.push_back(item.get<std::string>());
    }
    return ids;
}

common::OrderedMap<std::string, bool> jsonToMapStringBool(const common::Json& object)
{
    common::OrderedMap<std::string, bool> out;
    for (const auto& [key, value] : requireObjectValue(object).items()) {
        if (!value.is_boolean())
            wrongKind(key, "a boolean", value);
        out[key] = value.get<bool>();
    }
    return out;
}

common::OrderedMap<std::string, std::int64_t> jsonToMapStringInt(const common::Json& object)
{
    common::OrderedMap<std::string, std::int64_t> out;
    for (const auto& [key, value] : requireObjectValue(object).items()) {
        if (!value.is_number_integer())
            wrongKind(key, "an integer", value);
        out[key] = value.get<std::int64_t>();
    }
    return out;
}

common::OrderedMap<std::string, std::uint32_t> jsonToMapStringColor(const common::Json& object)
{
    common::OrderedMap<std::string, std::uint32_t> out;
    for (const auto& [key, value] : requireObjectValue(object).items()) {
        if (!value.is_number_integer())
            wrongKind(key, "an integer colour", value);
        // The low 32 bits: alpha, red, green, blue.
        out[key] = static_cast<std::uint32_t>(value.get<std::int64_t>() & 0xFFFFFFFF);
    }
    return out;
}

// "Dev/A/IO/GPS1/Navigation/Lon" gives "GPS1". "Navigation" may stand anywhere in the id, but its
// case matters. A leading slash makes the first segment empty, so
// "/dev/IO/Navigation1/Sig/Latitude" gives "Navigation1".
std::optional<std::string> gpsSignalGroupOf(const std::string& signalId)
{
    if (signalId.find("Navigation") == std::string::npos)
        return std::nullopt;
    // The fourth "/"-separated segment.
    std::size_t begin = 0;
    // Each pass steps over one slash; an id with fewer than three has no fourth segment and no
    // group.
    for (int segment = 0; segment < 3; ++segment) {
        const auto slash = signalId.find('/', begin);
        if (slash == std::string::npos)
            return std::nullopt;
        begin = slash + 1;
    }
    const auto end = signalId.find('/', begin);
    return signalId.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

common::OrderedMap<std::string, std::vector<std::string>>
getGpsSignalGroups(const std::vector<std::string>& signalIds)
{
    // Groups keep the order in which their first member appears, and the ids in a group keep their
    // input order.
    common::OrderedMap<std::string, std::vector<std::string>> groups;
    for (const auto& id : signalIds)
        if (auto group = gpsSignalGroupOf(id))
            groups[*group].push_back(id);
    return groups;
}

std::optional<std::uint32_t> getSignalGroupColor(const std::string& group,
                                                 const std::vector<common::SignalInfo>& infos)
{
    for (const auto& info : infos)
        if (gpsSignalGroupOf(info.id) == group)
            return info.color;
    return std::nullopt;
}

MinMax findMinMaxFromSet(std::span<const double> list)
{
    // The bounds start inverted so that the first number replaces both. NaN fails both comparisons
    // and is skipped; with nothing read, {infinity, -infinity} comes back, which widerOf can merge
    // without effect.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < list.size(); i += 2) {
        const double value = list[i];
        if (value < low)
            low = value;
        if (value > high)
            high = value;
    }
    return minMaxFromExtremes(low, high);
}

// Equal bounds would give a range of no height, so they are spread by half their magnitude: 3
// gives {1.5, 4.5}. Zero has no magnitude to use and gives {-1, 1}.
MinMax minMaxFromExtremes(double low, double high)
{
    if (low != high)
        return {low, high};
    if (low == 0.0)
        return {-1.0, 1.0};
    // The absolute value keeps the lower bound below the upper one for negatives: -4 gives {-6,
    // -2}, not the reverse.
    const double half = std::abs(low) / 2.0;
    return {low - half, low + half};
}

MinMax widerOf(MinMax a, MinMax b)
{
    // A NaN bound changes nothing: comparisons with it are false.
    if (b.first < a.first)
        a.first = b.first;
    if (b.second > a.second)
        a.second = b.second;
    return a;
}

// Returns the even position of the pair at time x, or else of the first later one; times must
// ascend. For {10,1, 20,2, 30,3} and x = 15, the search tries 20, then 10, and returns 2. When x
// is past all pairs the result can equal list.size(), so check it before indexing.
std::size_t getIndex(double x, std::span<const double> list)
{
    std::int64_t low = 0;
    // Signed on purpose: an empty list gives -1 and skips the loop, where an unsigned value would
    // wrap. The division leaves an unpaired last element out of the search.
    std::int64_t high = static_cast<std::int64_t>(list.size() / 2) - 1;
    while (high >= low) {
        const std::int64_t mid = low + (high - low) / 2;
        const double time = list[static_cast<std::size_t>(2 * mid)];
        if (time < x)
            low = mid + 1;
        else if (time > x)
            high = mid - 1;
        else
            return static_cast<std::size_t>(2 * mid);
    }
    return static_cast<std::size_t>(2 * low);
}

} // namespace instruments::signal_utilities
