#include "quorvanem/common/json.h"

#include "quorvanem/common/json_nesting.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/common/utf8.h"

#include <cmath>
#include <functional>
#include <ostream>

namespace common {
namespace {

void appendEscaped(std::string& out, std::string_view text)
{
    if (auto fault = findUtf8Fault(text))
        throw JsonError("Cannot write JSON: " + std::string(Utf8Error(*fault).what()));
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    out.append(text, plainFrom, text.size() - plainFrom);
    out += '"';
}

void appendDouble(std::string& out, double value)
{
    if (!std::isfinite(value))
        throw JsonError("Cannot write " + numberText(value) + " as JSON");
    appendNumberText(out, value);
}

// Writes "<open>item<separator>item<close>" for an array's items or an
// object's members.
template <typename Items, typename AppendItem>
void appendJoined(std::string& out, char open, char close, std::string_view separator,
                  const Items& items, AppendItem appendItem)
{
    out += open;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += separator;
        first = false;
        appendItem(item);
    }
    out += close;
}

std::size_t combine(std::size_t seed, std::size_t hash)
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

Json parseJson(std::string_view text)
{
    if (jsonNestsDeeperThan(text, kMaxJsonNesting))
        throw JsonError("JSON text nested deeper than " + std::to_string(kMaxJsonNesting) +
                        " levels");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
}

std::optional<Json> tryParseJson(std::string_view text)
{
    if (jsonNestsDeeperThan(text, kMaxJsonNesting))
        return std::nullopt;
    return tryParseJsonAtAnyDepth(text);
}

std::optional<Json> tryParseJsonAtAnyDepth(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void appendJson(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        appendDouble(out, value.get<double>());
        return;
    case Json::value_t::string:
        appendEscaped(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::array:
        appendJoined(out, '[', ']', ",", value,
                     [&out](const Json& item) { appendJson(out, item); });
        return;
    case Json::value_t::object:
        appendJoined(out, '{', '}', ",", value.items(), [&out](const auto& member) {
            appendEscaped(out, member.key());
            out += ':';
            appendJson(out, member.value());
        });
        return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    throw JsonError(std::string("Cannot write ") + std::string(jsonKindName(value)) + " as JSON");
}

std::string writeJson(const Json& value)
{
    std::string out;
    appendJson(out, value);
    return out;
}

void appendJsonTextForm(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        out += value.get_ref<const std::string&>();
        return;
    case Json::value_t::number_float:
        appendNumberText(out, value.get<double>());
        return;
    case Json::value_t::array:
        appendJoined(out, '[', ']', ", ", value,
                     [&out](const Json& item) { appendJsonTextForm(out, item); });
        return;
    case Json::value_t::object:
        appendJoined(out, '{', '}', ", ", value.items(), [&out](const auto& member) {
            out += member.key();
            out += ": ";
            appendJsonTextForm(out, member.value());
        });
        return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
        out += jsonKindName(value);
        return;
    default:
        appendJson(out, value);
    }
}

std::string jsonTextForm(const Json& value)
{
    std::string out;
    appendJsonTextForm(out, value);
    return out;
}

std::size_t JsonHash::operator()(const Json& value) const noexcept
{
    const auto kind = static_cast<std::size_t>(value.type());
    switch (value.type()) {
    case Json::value_t::boolean:
        return combine(kind, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Numbers compare by value across kinds, so they hash by their double.
        return combine(0x51, std::hash<double>{}(value.get<double>()));
    case Json::value_t::string:
        return combine(kind, std::hash<std::string>{}(value.get_ref<const std::string&>()));
    case Json::value_t::array: {
        std::size_t seed = combine(kind, value.size());
        for (const auto& item : value)
            seed = combine(seed, (*this)(item));
        return seed;
    }
    case Json::value_t::object: {
        std::size_t seed = combine(kind, value.size());
        for (const auto& [key, item] : value.items()) {
            seed = combine(seed, std::hash<std::string>{}(key));
            seed = combine(seed, (*this)(item));
        }
        return seed;
    }
    default:
        return kind;
    }
}

std::string_view jsonKindName(const Json& value) noexcept
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a double";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::binary:
        return "binary data";
    case Json::value_t::discarded:
        break;
    }
    return "no value";
}

} // namespace common

void nlohmann::PrintTo(const common::Json& value, std::ostream* out)
{
    // Replaced rather than thrown: a failing assertion still shows a value that has no JSON text.
    *out << value.dump(-1, ' ', false, common::Json::error_handler_t::replace);
}
