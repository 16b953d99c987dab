#pragma once

// The values that cross a method channel: exactly what the standard method codec
// can carry (null, bool, 32/64-bit integers, doubles, strings, typed lists, lists
// and maps whose keys are values themselves).

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

// Holds the variant rather than deriving from it: the standard comparisons of a
// recursive variant cannot be instantiated, so the value brings its own.
class EncodableValue
{
public:
    EncodableValue() = default;
    template <typename T>
        requires std::is_constructible_v<EncodableVariant, T&&> &&
                 (!std::is_same_v<std::decay_t<T>, EncodableValue>)
    EncodableValue(T&& value) : m_value(std::forward<T>(value))
    {
    }
    // A string literal is text, not a bool.
    EncodableValue(const char* text) : m_value(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    std::size_t index() const { return m_value.index(); }

    // The integer whichever width it was sent in; throws std::bad_variant_access otherwise.
    std::int64_t longValue() const;

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(m_value);
    }
    template <typename T>
    const T* getIf() const
    {
        return std::get_if<T>(&m_value);
    }
    template <typename T>
    const T& get() const
    {
        return std::get<T>(m_value);
    }

    const EncodableVariant& variant() const { return m_value; }

private:
    EncodableVariant m_value;
};

bool operator<(const EncodableValue& a, const EncodableValue& b);
bool operator==(const EncodableValue& a, const EncodableValue& b);

// Readable form for test failure messages and logs.
std::string describe(const EncodableValue& value);

} // namespace platform
