#pragma once

// Text forms of plain values and collections as the screens and messages show
// them: texts as they are, null as "null", booleans as "true"/"false", doubles
// in the number text, lists as "[a, b]", sets as "{a, b}", maps as
// "{key: value}". Types with a toString() member use it.

#include "quorvanem/common/detail/text_form_traits.h"
#include "quorvanem/common/json.h"
#include "quorvanem/common/number_text.h"

#include <QString>
#include <cstddef>
#include <string>
#include <utility>

namespace common {

template <typename T>
void appendTextForm(std::string& out, const T& value);

template <typename T>
std::string textForm(const T& value)
{
    std::string out;
    appendTextForm(out, value);
    return out;
}

// Joins the text forms of a range's items with a separator.
template <typename Range>
std::string joinedTextForms(const Range& items, std::string_view separator)
{
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += separator;
        first = false;
        appendTextForm(out, item);
    }
    return out;
}

template <typename T>
void appendTextForm(std::string& out, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate> ||
                         std::is_same_v<T, std::nullopt_t>) {
        out += "null";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        appendNumberText(out, static_cast<double>(value));
    } else if constexpr (detail::TextLike<T>) {
        out += std::string_view(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        out += value.toStdString();
    } else if constexpr (std::is_same_v<T, Json>) {
        appendJsonTextForm(out, value);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value)
            appendTextForm(out, *value);
        else
            out += "null";
    } else if constexpr (detail::IsVariant<T>::value) {
        std::visit([&out](const auto& alternative) { appendTextForm(out, alternative); }, value);
    } else if constexpr (detail::HasToString<T>) {
        out += value.toString();
    } else if constexpr (detail::MapLike<T>) {
        out += '{';
        bool first = true;
        for (const auto& [key, mapped] : value) {
            if (!first)
                out += ", ";
            first = false;
            appendTextForm(out, key);
            out += ": ";
            appendTextForm(out, mapped);
        }
        out += '}';
    } else if constexpr (detail::SetLike<T>) {
        out += '{';
        out += joinedTextForms(value, ", ");
        out += '}';
    } else if constexpr (detail::ListLike<T>) {
        out += '[';
        out += joinedTextForms(value, ", ");
        out += ']';
    } else {
        static_assert(sizeof(T) == 0, "no text form for this type");
    }
}

} // namespace common
