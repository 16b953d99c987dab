#include "quorvane/instruments/signal_utilities.h"

#include "quorvanem/common/json_access.h"

namespace instruments::signal_utilities {

namespace {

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

common::OrderedMap<std::string, std::vector<std::string>>
getGpsSignalGroups(const std::vector<std::string>& signalIds)
{
    common::OrderedMap<std::string, std::vector<std::string>> groups;
    for (const auto& id : signalIds) {
        if (id.find("Navigation") == std::string::npos)
            continue;
        // The fourth "/"-separated segment.
        std::size_t begin = 0;
        int segment = 0;
        for (; segment < 3; ++segment) {
            const auto slash = id.find('/', begin);
            if (slash == std::string::npos)
                break;
            begin = slash + 1;
        }
        if (segment < 3)
            continue;
        const auto end = id.find('/', begin);
        groups[id.substr(begin, end == std::string::npos ? std::string::npos : end - begin)]
            .push_back(id);
    }
    return groups;
}

std::optional<std::uint32_t> getSignalGroupColor(const std::string& group,
                                                 const std::vector<common::SignalInfo>& infos)
{
    for (const auto& info : infos)
        if (info.id.find(group) != std::string::npos)
            return info.color;
    return std::nullopt;
}

} // namespace instruments::signal_utilities
