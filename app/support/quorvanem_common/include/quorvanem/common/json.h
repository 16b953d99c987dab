#pragma once

// JSON for every stored and exchanged text of the app. Objects keep their key
// order and numbers keep their kind (integer or double) both ways, which the
// stored formats and the device's typed JSON need.

#include <cstddef>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of lists and objects a text may hold. Parsing keeps its
// own stack, but copying, comparing and writing a value recurse once per
// level: texts from devices, servers and files nested deeper are refused
// before parsing. Readers that need less refuse earlier.
inline constexpr int kMaxJsonNesting = 512;

// Strict JSON (no comments, no trailing commas, valid UTF-8 only), nested at
// most kMaxJsonNesting deep. A repeated key keeps its first position and
// takes the last value. Throws JsonError.
Json parseJson(std::string_view text);
std::optional<Json> tryParseJson(std::string_view text);

// As tryParseJson at any depth, for readers that walk the value with their own
// stack and never copy, compare or write it.
std::optional<Json> tryParseJsonAtAnyDepth(std::string_view text);

// Compact JSON text: no blanks, keys in order, doubles in the app's number text
// (1.0 stays "1.0", 1e21 is "1e+21"), only quotes, backslashes and control
// characters escaped. NaN, infinities, binary values and strings that are not
// valid UTF-8 have no JSON text: JsonError.
std::string writeJson(const Json& value);
void appendJson(std::string& out, const Json& value);

// The display text of a decoded value: texts without quotes, lists as
// "[a, b]", objects as "{key: value}", doubles in the number text.
std::string jsonTextForm(const Json& value);
void appendJsonTextForm(std::string& out, const Json& value);

// A hash consistent with Json's equality, under which 1 and 1.0 are the same
// key, for maps keyed by raw JSON values.
struct JsonHash
{
    std::size_t operator()(const Json& value) const noexcept;
};

// The kind of a value in words, for error messages: "an integer", "a text"...
std::string_view jsonKindName(const Json& value) noexcept;

} // namespace common

namespace nlohmann {

// How test assertions print a value: its JSON text. Found by argument lookup, it spares every
// file that compares values the recursive instantiation of a container printer.
void PrintTo(const common::Json& value, std::ostream* out);

} // namespace nlohmann
