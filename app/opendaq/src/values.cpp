/*
 * Converts openDAQ objects to plain C++ values and back. Reading starts at fromDaq(), which asks
 * the object for its core type and picks the matching reader; lists and dictionaries call
 * fromDaq() again for their items, and objects without a plain form come back as wrappers. toDaq()
 * visits the same variant in the other direction and builds new objects. The reading functions
 * take over the caller's reference, toDaq() hands a new one to its caller, and Reference releases
 * what is held when a step throws. PlainMap finds its keys through the hash functions defined
 * here.
 */
#include "quorvanem/opendaq/values.h"

#include "quorvanem/common/number_text.h"
#include "quorvanem/common/utf8.h"
#include "quorvanem/opendaq/c_enums.h"
#include "quorvanem/opendaq/wrappers.h"
#include "reference.h"

#include <QHash>
#include <optional>
#include <stdexcept>

namespace opendaq {

using detail::obtain;
using detail::query;
using detail::Reference;

// ---- Ratio, Complex ------------------------------------------------------------------------

std::string Ratio::toString() const
{
    return "Ratio(" + common::integerText(m_numerator) + "/" + common::integerText(m_denominator) +
           ")";
}

std::string Complex::toString() const
{
    return "Complex(" + common::numberText(m_real) + ", " + common::numberText(m_imaginary) + ")";
}

namespace {

// Shifting the seed makes the result depend on order, so swapping two parts of a value normally
// gives another hash. Unsigned arithmetic wraps, which is harmless here.
std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::size_t floatHash(double value)
{
    // 0.0 == -0.0, so both must hash alike.
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

} // namespace

// ---- Plain values --------------------------------------------------------------------------

PlainMap::PlainMap() = default;
// Memberwise copying is enough because m_index stores positions in m_entries, not pointers, and
// the positions mean the same in the copy.
PlainMap::PlainMap(const PlainMap&) = default;
PlainMap::PlainMap(PlainMap&&) noexcept = default;
PlainMap& PlainMap::operator=(const PlainMap&) = default;
PlainMap& PlainMap::operator=(PlainMap&&) noexcept = default;
PlainMap::~PlainMap() = default;

PlainMap::PlainMap(std::initializer_list<Entry> entries)
{
    for (const auto& [key, value] : entries)
        set(key, value);
}

// Entries stay in insertion order. Setting a key that is already there replaces its value and
// keeps its place: a, b, then a again leaves a first, with the new value.
void PlainMap::set(PlainValue key, PlainValue value)
{
    const std::size_t hash = plainValueHash(key);
    const auto [first, last] = m_index.equal_range(hash);
    // Different keys can share a hash, so the stored key decides; the hash only narrows the
    // search.
    for (auto it = first; it != last; ++it) {
        if (m_entries[it->second].first == key) {
            m_entries[it->second].second = std::move(value);
            return;
        }
    }
    // The size before the append is the position the new entry will get: with two entries stored,
    // the index records 2. Appending first would make the index point one past the entry.
    m_index.emplace(hash, m_entries.size());
    m_entries.emplace_back(std::move(key), std::move(value));
}

// Returns null for an unknown key. The result points into m_entries, so a later set() may change
// what is behind it.
const PlainValue* PlainMap::find(const PlainValue& key) const
{
    const auto [first, last] = m_index.equal_range(plainValueHash(key));
    for (auto it = first; it != last; ++it) {
        if (m_entries[it->second].first == key)
            return &m_entries[it->second].second;
    }
    return nullptr;
}

bool operator==(const PlainMap& a, const PlainMap& b)
{
    // Compares entries in order, so {a: 1, b: 2} and {b: 2, a: 1} are different maps. The hash of
    // a map depends on order too, which keeps equal values on equal hashes.
    return a.m_entries == b.m_entries;
}

bool operator==(const PlainValue& a, const PlainValue& b)
{
    return a.base() == b.base();
}

std::size_t plainValueHash(const PlainValue& value)
{
    // The position of the alternative in the variant starts the hash, so true, the integer 1 and
    // 1.0 normally hash apart. They are unequal as well, because variants holding different
    // alternatives never compare equal.
    const std::size_t kind = value.index();
    return std::visit(
        [kind](const auto& item) -> std::size_t {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return kind;
            } else if constexpr (std::is_same_v<T, double>) {
                return combine(kind, floatHash(item));
            } else if constexpr (std::is_same_v<T, QString>) {
                return combine(kind, qHash(item));
            } else if constexpr (std::is_same_v<T, PlainList>) {
                std::size_t seed = kind;
                for (const auto& element : item)
                    seed = combine(seed, plainValueHash(element));
                return seed;
            } else if constexpr (std::is_same_v<T, PlainMap>) {
                std::size_t seed = kind;
                for (const auto& [key, mapped] : item)
                    seed = combine(combine(seed, plainValueHash(key)), plainValueHash(mapped));
                return seed;
            } else {
                // For a wrapper this hashes the shared pointer itself, in step with its equality:
                // two wrappers of one openDAQ object count as two different keys.
                return combine(kind, std::hash<T>{}(item));
            }
        },
        value.base());
}

// ---- From openDAQ --------------------------------------------------------------------------

namespace {

// The caller is about to give up its own reference, so the wrapper needs one of its own; the
// addRef here is matched by the release of the owned wrapper.
template <typename T>
DaqObjectPtr wrapOwnReference(void* object, const OpenDaqPtr& runtime)
{
    runtime->bindings().daqBaseObject_addRef(object);
    return fromHandle<T>(object, runtime, true);
}

// The core type, or nothing when the object does not report one.
std::optional<daqCoreType> coreTypeOf(void* object, const OpenDaq& runtime)
{
    auto& bindings = runtime.bindings();
    void* view = nullptr;
    const auto code =
        bindings.daqBaseObject_queryInterface(object, bindings.DAQ_CORE_TYPE_INTF_ID(), &view);
    // Takes charge of the view before the code is looked at, so neither the early return nor a
    // throwing check() leaves it unreleased.
    const Reference viewReference(runtime, view);
    if (daqFailed(code))
        return std::nullopt;
    // Read as a plain integer, so that a number outside the enumeration reaches
    // daqCoreTypeFromValue() as it is.
    std::uint32_t type = 0;
    check(bindings.daqCoreType_getCoreType(static_cast<daqCoreTypeObject*>(view),
                                           reinterpret_cast<daqCoreType*>(&type)),
          "daqCoreType_getCoreType");
    return daqCoreTypeFromValue(type);
}

// Borrows the list; the caller keeps its reference. An item that cannot be read becomes a generic
// wrapper inside fromDaq(), but an item that cannot be fetched ends the whole read with an
// exception.
PlainList readItems(daqList* list, const OpenDaqPtr& runtime)
{
    auto& bindings = runtime->bindings();
    daqSizeT count = 0;
    check(bindings.daqList_getCount(list, &count), "daqList_getCount");
    PlainList items;
    items.reserve(count);
    for (daqSizeT i = 0; i < count; ++i) {
        void* item = nullptr;
        const auto code = bindings.daqList_getItemAt(list, i, &item);
        if (daqFailed(code)) {
            // Should the failing call have filled the cell anyway, the object is released during
            // the throw.
            const Reference stray(*runtime, item);
            throw OpenDaqException(code, "daqList_getItemAt");
        }
        // fromDaq() uses up the reference that daqList_getItemAt gave, so nothing is released
        // here. A null item becomes an empty value.
        items.push_back(fromDaq(item, runtime));
    }
    return items;
}

PlainMap readDictionary(daqDict* dict, const OpenDaqPtr& runtime)
{
    auto& bindings = runtime->bindings();
    // Keys and values arrive as two separate lists and are paired by position, so the code relies
    // on both having the same order.
    const Reference keyList = obtain<daqList>(*runtime, "daqDict_getKeyList", [&](daqList** cell) {
        return bindings.daqDict_getKeyList(dict, cell);
    });
    const Reference valueList =
        obtain<daqList>(*runtime, "daqDict_getValueList",
                        [&](daqList** cell) { return bindings.daqDict_getValueList(dict, cell); });
    PlainList keys = readItems(keyList.as<daqList>(), runtime);
    PlainList values = readItems(valueList.as<daqList>(), runtime);
    // Surplus values are ignored: two keys with three values give two entries. Too few would index
    // past the end below. This exception is no OpenDaqException, so the fallback in fromDaq() does
    // not catch it.
    if (values.size() < keys.size())
        throw std::out_of_range("The dictionary has fewer values than keys");
    PlainMap map;
    for (std::size_t i = 0; i < keys.size(); ++i)
        map.set(std::move(keys[i]), std::move(values[i]));
    return map;
}

// Borrows the object, which fromDaq() keeps alive for the whole call. Each case queries the
// interface it needs and holds that view in a Reference until the value has been copied out.
PlainValue readValue(void* object, const OpenDaqPtr& runtime)
{
    auto& b = runtime->bindings();
    const OpenDaq& rt = *runtime;
    const auto type = coreTypeOf(object, rt);
    if (!type)
        return wrapOwnReference<GenericDaqObject>(object, runtime);
    switch (*type) {
    case daqCtBool: {
        const auto view = query(rt, object, b.DAQ_BOOLEAN_INTF_ID(), "queryInterface(IBoolean)");
        daqBool value = 0;
        check(b.daqBoolean_getValue(view.as<daqBoolean>(), &value), "daqBoolean_getValue");
        // Any nonzero daqBool counts as true, not just 1.
        return value != 0;
    }
    case daqCtInt: {
        const auto view = query(rt, object, b.DAQ_INTEGER_INTF_ID(), "queryInterface(IInteger)");
        daqInt value = 0;
        check(b.daqInteger_getValue(view.as<daqInteger>(), &value), "daqInteger_getValue");
        return std::int64_t{value};
    }
    case daqCtFloat: {
        const auto view = query(rt, object, b.DAQ_FLOAT_OBJECT_INTF_ID(), "queryInterface(IFloat)");
        daqFloat value = 0;
        check(b.daqFloatObject_getValue(view.as<daqFloatObject>(), &value),
              "daqFloatObject_getValue");
        return double{value};
    }
    case daqCtString: {
        const auto view = query(rt, object, b.DAQ_STRING_INTF_ID(), "queryInterface(IString)");
        daqConstCharPtr chars = nullptr;
        check(b.daqString_getCharPtr(view.as<daqString>(), &chars), "daqString_getCharPtr");
        // The characters belong to the string object, so they are decoded while the view still
        // holds it.
        return common::decodeUtf8(chars);
    }
    case daqCtList: {
        const auto view = query(rt, object, b.DAQ_LIST_INTF_ID(), "queryInterface(IList)");
        // Nested containers recurse from here: readItems() calls fromDaq() for an item, which may
        // be a list again.
        return readItems(view.as<daqList>(), runtime);
    }
    case daqCtDict: {
        const auto view = query(rt, object, b.DAQ_DICT_INTF_ID(), "queryInterface(IDict)");
        return readDictionary(view.as<daqDict>(), runtime);
    }
    case daqCtRatio: {
        const auto view = query(rt, object, b.DAQ_RATIO_INTF_ID(), "queryInterface(IRatio)");
        daqInt numerator = 0;
        daqInt denominator = 0;
        check(b.daqRatio_getNumerator(view.as<daqRatio>(), &numerator), "daqRatio_getNumerator");
        check(b.daqRatio_getDenominator(view.as<daqRatio>(), &denominator),
              "daqRatio_getDenominator");
        return Ratio(numerator, denominator);
    }
    case daqCtComplexNumber: {
        const auto view =
            query(rt, object, b.DAQ_COMPLEX_NUMBER_INTF_ID(), "queryInterface(IComplexNumber)");
        daqFloat real = 0;
        daqFloat imaginary = 0;
        check(b.daqComplexNumber_getReal(view.as<daqComplexNumber>(), &real),
              "daqComplexNumber_getReal");
        check(b.daqComplexNumber_getImaginary(view.as<daqComplexNumber>(), &imaginary),
              "daqComplexNumber_getImaginary");
        return Complex(real, imaginary);
    }
    // Structures and enumerations stay openDAQ objects; callers read them through their wrapper
    // class.
    case daqCtStruct:
        return wrapOwnReference<Struct>(object, runtime);
    case daqCtEnumeration:
        return wrapOwnReference<Enumeration>(object, runtime);
    default:
        return wrapOwnReference<GenericDaqObject>(object, runtime);
    }
}

} // namespace

// Uses up one reference of the object, whether it returns or throws, so the caller must not
// release the handle afterwards.
PlainValue fromDaq(void* object, const OpenDaqPtr& runtime)
{
    if (object == nullptr)
        return {};
    // Released after the result (and any wrapper's own reference) exists.
    const Reference consumed(*runtime, object);
    try {
        return readValue(object, runtime);
    } catch (const OpenDaqException&) {
        // An object whose value cannot be read is still handed on, as a generic wrapper. This also
        // covers a list or dictionary with an item that could not be fetched: the container as a
        // whole becomes the wrapper.
        return wrapOwnReference<GenericDaqObject>(object, runtime);
    }
}

// Uses up the string's reference even when reading fails. A null string gives nullopt, which keeps
// it apart from a string that is present but empty.
std::optional<QString> readOwnedDaqString(daqString* string, const OpenDaqPtr& runtime)
{
    if (string == nullptr)
        return std::nullopt;
    const Reference consumed(*runtime, string);
    daqConstCharPtr chars = nullptr;
    check(runtime->bindings().daqString_getCharPtr(string, &chars), "daqString_getCharPtr");
    return common::decodeUtf8(chars);
}

// Uses up the list's reference. Unlike fromDaq() it has no fallback to a wrapper, so a failing
// list call reaches the caller as an exception.
PlainList drainDaqListDynamic(daqList* list, const OpenDaqPtr& runtime)
{
    if (list == nullptr)
        return {};
    const Reference consumed(*runtime, list);
    return readItems(list, runtime);
}

// Uses up the list's reference and turns each item into a wrapper made by wrap. That function has
// to return a wrapper that owns its handle, because the item's reference is passed on to it.
std::vector<DaqObjectPtr> detail::drainDaqList(daqList* list, const OpenDaqPtr& runtime,
                                               const std::function<DaqObjectPtr(void*)>& wrap)
{
    if (list == nullptr)
        return {};
    const Reference consumed(*runtime, list);
    auto& bindings = runtime->bindings();
    daqSizeT count = 0;
    check(bindings.daqList_getCount(list, &count), "daqList_getCount");
    std::vector<DaqObjectPtr> items;
    items.reserve(count);
    for (daqSizeT i = 0; i < count; ++i) {
        Reference item = obtain<daqBaseObject>(*runtime, "daqList_getItemAt", [&](void** cell) {
            return bindings.daqList_getItemAt(list, i, cell);
        });
        items.push_back(wrap(item.get()));
        // Given up only after wrap() has returned, so an item whose wrapping throws is still
        // released. Taking it earlier would lose the reference in that case.
        item.take();
    }
    return items;
}

// ---- To openDAQ ----------------------------------------------------------------------------

namespace {

// Joins the call operators of several lambdas into one object, so that std::visit picks the lambda
// by the type of the alternative.
template <typename... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

// Returns a reference that the caller must release, or null for an empty value and for a null
// wrapper.
void* toDaq(const PlainValue& value, const OpenDaqPtr& runtime)
{
    auto& b = runtime->bindings();
    const OpenDaq& rt = *runtime;
    return std::visit(
        Overloaded{
            [](std::monostate) -> void* { return nullptr; },
            [&](bool flag) -> void* {
                return obtain<daqBoolean>(rt, "daqBoolean_createBoolean",
                                          [&](daqBoolean** cell) {
                                              return b.daqBoolean_createBoolean(cell, flag ? 1 : 0);
                                          })
                    .take();
            },
            [&](std::int64_t number) -> void* {
                return obtain<daqInteger>(rt, "daqInteger_createInteger",
                                          [&](daqInteger** cell) {
                                              return b.daqInteger_createInteger(cell, number);
                                          })
                    .take();
            },
            [&](double number) -> void* {
                return obtain<daqFloatObject>(rt, "daqFloatObject_createFloat",
                                              [&](daqFloatObject** cell) {
                                                  return b.daqFloatObject_createFloat(cell, number);
                                              })
                    .take();
            },
            [&](const QString& text) -> void* {
                // Kept in a named variable so that the bytes outlive the create call that reads
                // them through c_str().
                const std::string bytes = common::encodeUtf8(text);
                return obtain<daqString>(rt, "daqString_createString",
                                         [&](daqString** cell) {
                                             return b.daqString_createString(cell, bytes.c_str());
                                         })
                    .take();
            },
            [&](const Ratio& ratio) -> void* {
                return obtain<daqRatio>(rt, "daqRatio_createRatio",
                                        [&](daqRatio** cell) {
                                            return b.daqRatio_createRatio(cell, ratio.numerator(),
                                                                          ratio.denominator());
                                        })
                    .take();
            },
            [&](const DaqObjectPtr& wrapper) -> void* {
                if (!wrapper)
                    return nullptr;
                // The caller releases the result, so the wrapper's own reference must not be the
                // one handed out. addRef() also throws StateError for a disposed wrapper, before
                // its handle is used.
                wrapper->addRef();
                return wrapper->handle();
            },
            [&](const PlainMap& map) -> void* {
                Reference dict = obtain<daqDict>(rt, "daqDict_createDict", [&](daqDict** cell) {
                    return b.daqDict_createDict(cell);
                });
                for (const auto& [key, item] : map) {
                    // The references made by toDaq() end with each pass, so the dictionary has to
                    // hold its own. If converting an entry throws, these and the half-filled
                    // dictionary are released on the way out.
                    const Reference keyObject(rt, toDaq(key, runtime));
                    const Reference itemObject(rt, toDaq(item, runtime));
                    check(b.daqDict_set(dict.as<daqDict>(), keyObject.get(), itemObject.get()),
                          "daqDict_set");
                }
                return dict.take();
            },
            [&](const PlainList& items) -> void* {
                Reference list = obtain<daqList>(rt, "daqList_createList", [&](daqList** cell) {
                    return b.daqList_createList(cell);
                });
                for (const auto& item : items) {
                    // As with dictionary entries, the list keeps its own reference and this one
                    // ends with the pass.
                    const Reference itemObject(rt, toDaq(item, runtime));
                    check(b.daqList_pushBack(list.as<daqList>(), itemObject.get()),
                          "daqList_pushBack");
                }
                return list.take();
            },
            [](const Complex&) -> void* {
                // Complex numbers go one way: fromDaq() reads them, but writing one is an argument
                // error. One inside a list or map makes the whole conversion fail.
                throw std::invalid_argument("Cannot convert Complex to a daq object.");
            },
        },
        value.base());
}

} // namespace opendaq

std::size_t std::hash<opendaq::Ratio>::operator()(const opendaq::Ratio& value) const
{
    // combine() depends on order, so 1/2 and 2/1 normally get different hashes.
    return opendaq::combine(std::hash<std::int64_t>{}(value.numerator()),
                            std::hash<std::int64_t>{}(value.denominator()));
}

std::size_t std::hash<opendaq::Complex>::operator()(const opendaq::Complex& value) const
{
    // Goes through floatHash(), so Complex(0.0, 1.0) and Complex(-0.0, 1.0) hash alike.
    return opendaq::combine(opendaq::floatHash(value.real()),
                            opendaq::floatHash(value.imaginary()));
}
