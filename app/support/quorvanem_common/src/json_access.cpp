#include "quorvanem/common/json_access.h"

#include <limits>

namespace common {
namespace {

[[noreturn]] void wrongKind(std::string_view key, std::string_view expected, const Json& found)
{
    throw JsonTypeError("\"" + std::string(key) + "\": expected " + std::string(expected) +
                        ", found " + std::string(jsonKindName(found)));
}

std::int64_t asInt(std::string_view key, const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto magnitude = value.get<std::uint64_t>();
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonTypeError("\"" + std::string(key) + "\": integer out of 64-bit range");
        return static_cast<std::int64_t>(magnitude);
    }
    if (!value.is_number_integer())
        wrongKind(key, "an integer", value);
    return value.get<std::int64_t>();
}

const Json* presentMember(const Json& object, std::string_view key)
{
    const Json* member = findMember(object, key);
    return member && !member->is_null() ? member : nullptr;
}

} // namespace

const Json* findMember(const Json& object, std::string_view key) noexcept
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json& requireMember(const Json& object, std::string_view key)
{
    if (!object.is_object())
        throw JsonTypeError("\"" + std::string(key) + "\": expected an object holding it, found " +
                            std::string(jsonKindName(object)));
    const Json* member = findMember(object, key);
    if (!member)
        throw JsonTypeError("\"" + std::string(key) + "\": missing");
    return *member;
}

std::string requireString(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_string())
        wrongKind(key, "a text", value);
    return value.get<std::string>();
}

bool requireBool(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_boolean())
        wrongKind(key, "a boolean", value);
    return value.get<bool>();
}

std::int64_t requireInt(const Json& object, std::string_view key)
{
    return asInt(key, requireMember(object, key));
}

double requireDouble(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_number_float())
        wrongKind(key, "a double", value);
    return value.get<double>();
}

double requireNumber(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_number())
        wrongKind(key, "a number", value);
    return value.get<double>();
}

const Json& requireObject(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_object())
        wrongKind(key, "an object", value);
    return value;
}

const Json& requireArray(const Json& object, std::string_view key)
{
    const Json& value = requireMember(object, key);
    if (!value.is_array())
        wrongKind(key, "a list", value);
    return value;
}

std::optional<std::string> optionalString(const Json& object, std::string_view key)
{
    if (!presentMember(object, key))
        return std::nullopt;
    return requireString(object, key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    if (!presentMember(object, key))
        return std::nullopt;
    return requireBool(object, key);
}

std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key)
{
    if (!presentMember(object, key))
        return std::nullopt;
    return requireInt(object, key);
}

std::optional<double> optionalNumber(const Json& object, std::string_view key)
{
    if (!presentMember(object, key))
        return std::nullopt;
    return requireNumber(object, key);
}

} // namespace common
