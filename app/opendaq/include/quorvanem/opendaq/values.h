#pragma once

// Plain values of the app and openDAQ's value objects, both ways. fromDaq consumes the reference
// it is given; toDaq hands back a new one. Wrappers inside plain values are owned by whoever
// holds the value.

#include "quorvanem/opendaq/runtime.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace opendaq {

class Ratio
{
public:
    constexpr Ratio(std::int64_t numerator, std::int64_t denominator)
        : m_numerator(numerator), m_denominator(denominator)
    {}

    constexpr std::int64_t numerator() const { return m_numerator; }
    constexpr std::int64_t denominator() const { return m_denominator; }
    // A zero denominator gives an infinity, 0/0 NaN.
    double toDouble() const
    {
        return static_cast<double>(m_numerator) / static_cast<double>(m_denominator);
    }
    // "Ratio(3/4)"
    std::string toString() const;

    friend constexpr bool operator==(const Ratio&, const Ratio&) = default;

private:
    std::int64_t m_numerator;
    std::int64_t m_denominator;
};

class Complex
{
public:
    constexpr Complex(double real, double imaginary) : m_real(real), m_imaginary(imaginary) {}

    constexpr double real() const { return m_real; }
    constexpr double imaginary() const { return m_imaginary; }
    // "Complex(1.0, -2.5)", each part in the shortest text that reads back the same.
    std::string toString() const;

    // As floats compare: NaN is never equal, 0.0 equals -0.0.
    friend constexpr bool operator==(const Complex& a, const Complex& b)
    {
        return a.m_real == b.m_real && a.m_imaginary == b.m_imaginary;
    }

private:
    double m_real;
    double m_imaginary;
};

struct PlainValue;
using PlainList = std::vector<PlainValue>;

// A map from plain value to plain value in insertion order; setting an existing key replaces its
// value in place.
class PlainMap
{
public:
    using Entry = std::pair<PlainValue, PlainValue>;

    PlainMap();
    PlainMap(std::initializer_list<Entry> entries);
    PlainMap(const PlainMap&);
    PlainMap(PlainMap&&) noexcept;
    PlainMap& operator=(const PlainMap&);
    PlainMap& operator=(PlainMap&&) noexcept;
    ~PlainMap();

    void set(PlainValue key, PlainValue value);
    // The value of key, or null when the map has none.
    const PlainValue* find(const PlainValue& key) const;
    // Defined below PlainValue: the entries' size must be known.
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    friend bool operator==(const PlainMap& a, const PlainMap& b);

private:
    std::vector<Entry> m_entries;
    std::unordered_multimap<std::size_t, std::size_t> m_index; // key hash to entry position
};

using PlainValueBase = std::variant<std::monostate, bool, std::int64_t, double, QString, PlainList,
                                    PlainMap, Ratio, Complex, DaqObjectPtr>;

// Nothing, a boolean, an integer, a float, a text, a list, a map, a Ratio, a Complex or a
// wrapper. Wrappers compare by identity.
struct PlainValue : PlainValueBase
{
    using PlainValueBase::PlainValueBase;
    PlainValue() = default;
    PlainValue(int value) : PlainValueBase(std::int64_t{value}) {}
    PlainValue(const char* text) : PlainValueBase(QString::fromUtf8(text)) {}
    template <typename T>
    requires std::is_base_of_v<DaqObject, T> PlainValue(std::shared_ptr<T> wrapper)
        : PlainValueBase(DaqObjectPtr(std::move(wrapper)))
    {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    const PlainValueBase& base() const { return *this; }
};

inline std::size_t PlainMap::size() const
{
    return m_entries.size();
}
inline bool PlainMap::empty() const
{
    return m_entries.empty();
}
inline std::vector<PlainMap::Entry>::const_iterator PlainMap::begin() const
{
    return m_entries.begin();
}
inline std::vector<PlainMap::Entry>::const_iterator PlainMap::end() const
{
    return m_entries.end();
}

bool operator==(const PlainValue& a, const PlainValue& b);

// Agrees with ==: 0.0 and -0.0 hash alike, lists and maps by their contents.
std::size_t plainValueHash(const PlainValue& value);

// The plain value of object, releasing the caller's reference on every path. Values of other
// kinds (and objects whose reading fails in openDAQ) become owned wrappers of their own:
// Struct, Enumeration or GenericDaqObject. Only non-openDAQ failures pass, such as an unknown
// core-type number (std::invalid_argument) or broken UTF-8 (common::Utf8Error).
PlainValue fromDaq(void* object, const OpenDaqPtr& runtime);

// A new openDAQ reference for value (null for nothing), which the caller releases or hands on.
// std::invalid_argument for a Complex, which openDAQ's C bindings cannot create.
void* toDaq(const PlainValue& value, const OpenDaqPtr& runtime);

// The text of a string object, releasing its reference; null for a null pointer.
std::optional<QString> readOwnedDaqString(daqString* string, const OpenDaqPtr& runtime);

// The items of a list as plain values, releasing the list; a null list gives an empty one.
PlainList drainDaqListDynamic(daqList* list, const OpenDaqPtr& runtime);

namespace detail {
std::vector<DaqObjectPtr> drainDaqList(daqList* list, const OpenDaqPtr& runtime,
                                       const std::function<DaqObjectPtr(void*)>& wrap);
} // namespace detail

// The items of a list as new owned T wrappers, releasing the list; a null list gives an empty
// one, a null item the null-handle error.
template <typename T>
std::vector<std::shared_ptr<T>> drainDaqList(daqList* list, const OpenDaqPtr& runtime)
{
    const auto items = detail::drainDaqList(
        list, runtime, [&runtime](void* item) { return fromHandle<T>(item, runtime); });
    std::vector<std::shared_ptr<T>> typed;
    typed.reserve(items.size());
    for (const auto& item : items)
        typed.push_back(std::static_pointer_cast<T>(item));
    return typed;
}

} // namespace opendaq

template <>
struct std::hash<opendaq::PlainValue>
{
    std::size_t operator()(const opendaq::PlainValue& value) const
    {
        return opendaq::plainValueHash(value);
    }
};
template <>
struct std::hash<opendaq::Ratio>
{
    std::size_t operator()(const opendaq::Ratio& value) const;
};
template <>
struct std::hash<opendaq::Complex>
{
    std::size_t operator()(const opendaq::Complex& value) const;
};
