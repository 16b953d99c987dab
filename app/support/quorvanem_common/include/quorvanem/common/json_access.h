#pragma once

// Typed reads of JSON object members for the stored-format readers: a missing
// key or a value of the wrong kind fails with a message that names the key, and
// nothing is converted behind the reader's back (an integer is no double here).

#include "quorvanem/common/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class JsonTypeError : public JsonError
{
public:
    using JsonError::JsonError;
};

// The member, or null when the object lacks it (or is no object).
const Json* findMember(const Json& object, std::string_view key) noexcept;
// The member; JsonTypeError when the value is no object or lacks the key.
const Json& requireMember(const Json& object, std::string_view key);

std::string requireString(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
// Only a JSON double: the integer literal 1 is refused.
double requireDouble(const Json& object, std::string_view key);
// An integer or a double, read as a double.
double requireNumber(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);

// Absent and null give nothing; a value of another kind still fails.
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<double> optionalNumber(const Json& object, std::string_view key);

} // namespace common
