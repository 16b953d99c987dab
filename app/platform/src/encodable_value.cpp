/*
 * Gives the recursive value type its ordering, equality and text form, and reads an integer of
 * either width. Both operators rest on compare(), which goes back into itself through
 * compareLists() and compareMaps(), so the key order of an EncodableMap and equality cannot
 * disagree. describe() walks the same kind of tree with one shared output stream. The branches of
 * the two visitors are picked at compile time from the held type.
 */
#include "quorvane/platform/encodable_value.h"

#include <algorithm>
#include <sstream>

namespace platform {

std::int64_t EncodableValue::longValue() const
{
    if (const auto* small = getIf<std::int32_t>())
        return *small;
    return std::get<std::int64_t>(variant());
}

namespace {

// Orders by kind first, then by value; lists and maps compare item by item.
// Written out because the standard comparisons of a recursive variant cannot be
// instantiated.
int compare(const EncodableValue& a, const EncodableValue& b);

template <typename T>
int compareScalars(const T& x, const T& y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

int compareLists(const EncodableList& x, const EncodableList& y)
{
    // The first differing item decides; otherwise the shorter list comes first: [1, 2] against [1,
    // 2, 3] ties on two items, then sizes 2 and 3 give -1.
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const int c = compare(x[i], y[i]))
            return c;
    return compareScalars(x.size(), y.size());
}

int compareMaps(const EncodableMap& x, const EncodableMap& y)
{
    auto i = x.begin();
    auto j = y.begin();
    // Both maps iterate in key order, so entries pair up by position; {1: "a"} and {1: "b"} tie on
    // the key and the value gives -1.
    for (; i != x.end() && j != y.end(); ++i, ++j) {
        if (const int c = compare(i->first, j->first))
            return c;
        if (const int c = compare(i->second, j->second))
            return c;
    }
    return compareScalars(x.size(), y.size());
}

int compare(const EncodableValue& a, const EncodableValue& b)
{
    // Numbers of different kinds are not converted: a 32-bit 5 (index 2) sorts before a 64-bit 1
    // (index 3), and a 32-bit 5 does not equal a 64-bit 5.
    if (a.index() != b.index())
        return compareScalars(a.index(), b.index());
    return std::visit(
        [&b](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            // Equal indexes mean b holds the same type, so getIf() cannot return null here.
            const T& y = *b.getIf<T>();
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, EncodableList>)
                return compareLists(x, y);
            else if constexpr (std::is_same_v<T, EncodableMap>)
                return compareMaps(x, y);
            else
                return compareScalars(x, y);
        },
        a.variant());
}

} // namespace

bool operator<(const EncodableValue& a, const EncodableValue& b)
{
    return compare(a, b) < 0;
}

bool operator==(const EncodableValue& a, const EncodableValue& b)
{
    return compare(a, b) == 0;
}

namespace {

template <typename T>
void describeSequence(std::ostringstream& out, const std::vector<T>& items)
{
    out << '[';
    // The unary plus promotes bytes to int, so 65 prints as a number and not as the letter A.
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i ? ", " : "") << +items[i];
    out << ']';
}

void describeInto(std::ostringstream& out, const EncodableValue& value)
{
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out << "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                // bool also counts as arithmetic, so it must be caught before that branch or it
                // would print as 1 or 0.
                out << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << v << '"';
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out << '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    out << (i ? ", " : "");
                    describeInto(out, v[i]);
                }
                out << ']';
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out << '{';
                bool first = true;
                for (const auto& [key, item] : v) {
                    out << (first ? "" : ", ");
                    first = false;
                    describeInto(out, key);
                    out << ": ";
                    describeInto(out, item);
                }
                out << '}';
            } else if constexpr (std::is_arithmetic_v<T>) {
                out << v;
            } else {
                describeSequence(out, v);
            }
        },
        value.variant());
}

} // namespace

std::string describe(const EncodableValue& value)
{
    std::ostringstream out;
    describeInto(out, value);
    return out.str();
}

} // namespace platform
