#include "quorvanem/bridge/daq_types.h"

#include "quorvanem/bridge/value_name.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <quorvanem/common/json_access.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>

namespace bridge {

namespace {

using common::Json;

constexpr std::int64_t undefinedCoreTypeNumber = 65535;

std::string utf8(const QString& text)
{
    return common::encodeUtf8(text);
}

QString textOf(const Json& object, std::string_view key)
{
    return common::decodeUtf8(common::requireString(object, key));
}

std::optional<QString> optionalTextOf(const Json& object, std::string_view key)
{
    if (auto text = common::optionalString(object, key))
        return common::decodeUtf8(*text);
    return std::nullopt;
}

std::size_t mix(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A number as read, kind kept; a type mismatch names the key otherwise.
DaqNumber numberOf(const Json& object, std::string_view key)
{
    const Json& value = common::requireMember(object, key);
    if (!value.is_number())
        throw common::JsonTypeError("\"" + std::string(key) + "\" must be a number, not " +
                                    std::string(common::jsonKindName(value)));
    return value;
}

std::string numberTextOf(const DaqNumber& number)
{
    if (number.is_number_float())
        return common::numberText(number.get<double>());
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    return common::integerText(number.get<std::int64_t>());
}

void requireNumberValue(const DaqNumber& number)
{
    if (!number.is_number())
        throw common::JsonTypeError("a number was expected, not " +
                                    std::string(common::jsonKindName(number)));
}

std::string typeText(const Json& object)
{
    const Json* type = common::findMember(object, "__type");
    return type == nullptr ? "null" : common::jsonTextForm(*type);
}

std::optional<DaqUnit> unitFrom(const std::optional<Json>& unit)
{
    if (!unit)
        return std::nullopt;
    return DaqUnit::fromMap(*unit);
}

// No selection for an absent or empty text; a dictionary for an object, a
// list for an array.
DaqTypePtr selectionFrom(const std::optional<QString>& selection)
{
    if (!selection || selection->isEmpty())
        return {};
    const Json decoded = common::parseJson(utf8(*selection));
    if (decoded.is_object())
        return DaqDictionary::fromMap(decoded);
    if (decoded.is_array())
        return DaqList::fromList(decoded);
    throw DaqUnimplementedError("Possible values are not DaqDictionary or DaqList type");
}

// The element kinds that a list reads by "__type".
DaqTypePtr listItemFromObject(const Json& object)
{
    const Json* type = common::findMember(object, "__type");
    const std::string name = type != nullptr && type->is_string() ? type->get<std::string>() : "";
    if (name == "ArgumentInfo")
        return DaqArgumentInfo::fromMap(object);
    if (name == "ComplexNumber")
        return DaqComplexNumber::fromMap(object);
    if (name == "Dictionary" || name == "Dict")
        return DaqDictionary::fromMap(object);
    if (name == "List")
        return DaqList::fromMap(object);
    if (name == "Range")
        return DaqRange::fromMap(object);
    if (name == "Struct")
        return DaqStruct::fromMap(object);
    if (name == "Ratio")
        return DaqRatio::fromMap(object);
    if (name == "Enumeration")
        throw DaqUnimplementedError("Enumeration is not supported");
    throw DaqUnimplementedError(typeText(object) + " is not supported");
}

// The value of a "Dict" entry; null gives no entry.
DaqTypePtr dictionaryValue(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return DaqBoolean::make(value.get<bool>());
    if (value.is_number_integer())
        return std::make_shared<const DaqInteger>(value.get<std::int64_t>());
    if (value.is_number_float())
        return std::make_shared<const DaqFloat>(value.get<double>());
    if (value.is_string())
        return std::make_shared<const DaqString>(common::decodeUtf8(value.get<std::string>()));
    if (value.is_array())
        return DaqList::fromList(value);
    if (!value.is_object())
        return {};
    switch (asDaqType(value)) {
    case DaqKind::argumentInfo:
        return DaqArgumentInfo::fromMap(value);
    case DaqKind::dictionary:
        return DaqDictionary::fromMap(value);
    case DaqKind::functionBlockType:
        return std::make_shared<const DaqFunctionBlockType>(
            textOf(value, "id"), textOf(value, "name"), textOf(value, "description"));
    case DaqKind::range:
        return DaqRange::fromMap(value);
    case DaqKind::enumeration:
        return DaqEnumeration::fromMap(value, Json::object());
    case DaqKind::structure:
        return DaqStruct::fromMap(value);
    // Kept as entries, so that the dictionary's next write does not drop them.
    case DaqKind::ratio:
        return DaqRatio::fromMap(value);
    case DaqKind::complexNumber:
        return DaqComplexNumber::fromMap(value);
    case DaqKind::list:
        return DaqList::fromMap(value);
    case DaqKind::callableInfo:
        return DaqCallableInfo::fromMap(value);
    case DaqKind::propertyObject:
        return std::make_shared<const DaqPropertyObject>();
    default:
        return {};
    }
}

std::string ratioShape(std::string_view first, const DaqNumber& a, std::string_view second,
                       const DaqNumber& b)
{
    return "{\"" + std::string(first) + "\": " + numberTextOf(a) + ", \"" + std::string(second) +
           "\": " + numberTextOf(b) + "}";
}

} // namespace

// ---- Core types

std::string_view coreTypeName(CoreType type)
{
    static constexpr std::string_view names[] = {
        "ctBool", "ctInt",           "ctFloat",  "ctString",      "ctList",
        "ctDict", "ctRatio",         "ctProc",   "ctObject",      "ctBinaryData",
        "ctFunc", "ctComplexNumber", "ctStruct", "ctEnumeration", "ctUndefined"};
    return names[static_cast<std::size_t>(type)];
}

std::string coreTypeText(CoreType type)
{
    return "CoreType." + std::string(coreTypeName(type));
}

CoreType coreTypeFromNumber(std::int64_t number)
{
    if (number == undefinedCoreTypeNumber)
        return CoreType::ctUndefined;
    if (number < 0 || number > static_cast<std::int64_t>(CoreType::ctUndefined))
        throw std::out_of_range("Core type index out of range: " + std::to_string(number));
    return static_cast<CoreType>(number);
}

std::int64_t coreTypeNumber(CoreType type)
{
    return type == CoreType::ctUndefined ? undefinedCoreTypeNumber
                                         : static_cast<std::int64_t>(type);
}

// ---- Shared operations

const std::optional<DaqUnit>& DaqType::unit() const
{
    static const std::optional<DaqUnit> none;
    return none;
}

bool DaqType::equals(const DaqType& other) const
{
    return this == &other;
}

std::size_t DaqType::hash() const
{
    return std::hash<const void*>{}(this);
}

bool sameValue(const DaqTypePtr& a, const DaqTypePtr& b)
{
    if (!a || !b)
        return !a && !b;
    return a->equals(*b);
}

DaqKind asDaqType(const Json& object)
{
    static const std::pair<std::string_view, DaqKind> kinds[] = {
        {"PropertyObject", DaqKind::propertyObject},
        {"Dict", DaqKind::dictionary},
        {"Ratio", DaqKind::ratio},
        {"Struct", DaqKind::structure},
        {"ComplexNumber", DaqKind::complexNumber},
        {"ArgumentInfo", DaqKind::argumentInfo},
        {"CallableInfo", DaqKind::callableInfo},
        {"Enumeration", DaqKind::enumeration},
        {"Range", DaqKind::range},
        {"FunctionBlockType", DaqKind::functionBlockType},
        {"List", DaqKind::list},
    };
    const Json* type = common::findMember(object, "__type");
    if (type != nullptr && type->is_string()) {
        for (const auto& [name, kind] : kinds) {
            if (type->get_ref<const std::string&>() == name)
                return kind;
        }
    }
    throw DaqUnimplementedError("Map extension asDaqType() => " + typeText(object) +
                                " is not supported");
}

std::optional<DaqKind> daqTypeForIntfId(const std::optional<QString>& intfId)
{
    if (!intfId)
        return std::nullopt;
    QString bare = *intfId;
    bare.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    bare = bare.toUpper();
    static const std::pair<std::string_view, DaqKind> known[] = {
        {integerIntfId, DaqKind::integer},
        {floatIntfId, DaqKind::floating},
        {stringIntfId, DaqKind::string},
        {booleanIntfId, DaqKind::boolean},
    };
    for (const auto& [id, kind] : known) {
        if (bare == QString::fromLatin1(id.substr(1, id.size() - 2)))
            return kind;
    }
    return std::nullopt;
}

common::OrderedJsonMap<Json> ctDictToMap(const Json& object)
{
    common::OrderedJsonMap<Json> map;
    for (const auto& element : common::requireArray(object, "values"))
        map.insert_or_assign(common::requireMember(element, "key"),
                             common::requireMember(element, "value"));
    return map;
}

DaqUnit DaqUnit::fromMap(const Json& object)
{
    (void)common::optionalString(object, "name");
    (void)common::optionalString(object, "quantity");
    DaqUnit unit;
    if (auto symbol = common::optionalString(object, "symbol"))
        unit.symbol = common::decodeUtf8(*symbol);
    return unit;
}

// ---- Booleans

std::shared_ptr<const DaqBoolean> DaqBoolean::make(bool value)
{
    return std::make_shared<const DaqBoolean>(value);
}

Json DaqBoolean::toMap() const
{
    return m_value;
}

std::string DaqBoolean::toString() const
{
    return m_value ? "True" : "False";
}

bool DaqBoolean::equals(const DaqType& other) const
{
    const auto* same = dynamic_cast<const DaqBoolean*>(&other);
    return same != nullptr && same->m_value == m_value;
}

std::size_t DaqBoolean::hash() const
{
    return m_value ? 1231 : 1237;
}

// ---- Scalars

std::string DaqScalar::symbol() const
{
    return m_unit ? utf8(m_unit->symbol) : std::string();
}

std::shared_ptr<const DaqInteger> DaqInteger::from(std::int64_t value,
                                                   const std::optional<QString>& selection,
                                                   const std::optional<Json>& unit)
{
    return std::make_shared<const DaqInteger>(value, selectionFrom(selection), unitFrom(unit));
}

std::shared_ptr<const DaqInteger> DaqInteger::copyWith(std::int64_t value) const
{
    return std::make_shared<const DaqInteger>(value, m_selectionValues, m_unit);
}

std::optional<std::string> DaqInteger::shownValue() const
{
    if (!m_selectionValues)
        return common::integerText(m_value);
    if (const auto list = daqCast<DaqList>(m_selectionValues)) {
        if (m_value < 0 || static_cast<std::uint64_t>(m_value) >= list->items().size())
            throw std::out_of_range("Selection index out of range: " +
                                    common::integerText(m_value));
        return list->items()[static_cast<std::size_t>(m_value)]->toString();
    }
    if (const auto dictionary = daqCast<DaqDictionary>(m_selectionValues)) {
        if (dictionary->entries().empty())
            return std::nullopt;
        const auto entry = dictionary->find(Json(m_value));
        return entry ? entry->toString() : "null";
    }
    throw DaqUnimplementedError("");
}

double DaqInteger::toDouble() const
{
    if (!m_selectionValues)
        return static_cast<double>(m_value);
    std::string shown;
    if (const auto dictionary = daqCast<DaqDictionary>(m_selectionValues)) {
        const auto entry = dictionary->find(Json(m_value));
        shown = entry ? entry->toString() : "null";
    } else {
        shown = shownValue().value_or("");
    }
    const auto number = common::parseNumberText(shown);
    if (!number)
        throw std::invalid_argument("Invalid double: " + shown);
    return *number;
}

Json DaqInteger::toMap() const
{
    return m_value;
}

std::string DaqInteger::toString() const
{
    const auto shown = shownValue();
    if (!shown)
        return {};
    return *shown + " " + symbol();
}

bool DaqInteger::equals(const DaqType& other) const
{
    const auto* same = dynamic_cast<const DaqInteger*>(&other);
    return same != nullptr && same->m_value == m_value;
}

std::size_t DaqInteger::hash() const
{
    return std::hash<std::int64_t>{}(m_value);
}

std::shared_ptr<const DaqFloat> DaqFloat::fromMap(const std::optional<QString>& selection,
                                                  const std::optional<Json>& unit, double value)
{
    return std::make_shared<const DaqFloat>(value, unitFrom(unit), selectionFrom(selection));
}

std::shared_ptr<const DaqFloat> DaqFloat::copyWith(std::optional<double> value) const
{
    return std::make_shared<const DaqFloat>(value.value_or(m_value), m_unit, m_selectionValues);
}

Json DaqFloat::toMap() const
{
    return m_value;
}

std::string DaqFloat::toString() const
{
    return common::numberText(m_value) + " " + symbol();
}

bool DaqFloat::equals(const DaqType& other) const
{
    const auto* same = dynamic_cast<const DaqFloat*>(&other);
    return same != nullptr && same->m_value == m_value;
}

std::size_t DaqFloat::hash() const
{
    // 0.0 and -0.0 are equal and must hash alike.
    return std::hash<double>{}(m_value == 0.0 ? 0.0 : m_value);
}

std::shared_ptr<const DaqString> DaqString::fromMap(const QString& value,
                                                    const std::optional<QString>& selection,
                                                    const std::optional<Json>& unit)
{
    return std::make_shared<const DaqString>(value, unitFrom(unit), selectionFrom(selection));
}

std::shared_ptr<const DaqString> DaqString::copyWith(QString value) const
{
    return std::make_shared<const DaqString>(std::move(value), m_unit, m_selectionValues);
}

Json DaqString::toMap() const
{
    return utf8(m_value);
}

std::string DaqString::toString() const
{
    return utf8(m_value) + symbol();
}

bool DaqString::equals(const DaqType& other) const
{
    const auto* same = dynamic_cast<const DaqString*>(&other);
    return same != nullptr && same->m_value == m_value;
}

std::size_t DaqString::hash() const
{
    return qHash(m_value);
}

// ---- Ratios, complex numbers, ranges

DaqRatio::DaqRatio(DaqNumber num, DaqNumber den, std::optional<DaqUnit> unit)
    : m_num(std::move(num)), m_den(std::move(den)), m_unit(std::move(unit))
{
    requireNumberValue(m_num);
    requireNumberValue(m_den);
}

std::shared_ptr<const DaqRatio> DaqRatio::fromMap(const Json& object,
                                                  const std::optional<Json>& unit)
{
    return std::make_shared<const DaqRatio>(numberOf(object, "num"), numberOf(object, "den"),
                                            unitFrom(unit));
}

std::shared_ptr<const DaqRatio> DaqRatio::copyWith(DaqNumber num, DaqNumber den) const
{
    return std::make_shared<const DaqRatio>(std::move(num), std::move(den), m_unit);
}

Json DaqRatio::toMap() const
{
    Json object = Json::object();
    object["__type"] = "Ratio";
    object["num"] = m_num;
    object["den"] = m_den;
    return object;
}

std::string DaqRatio::toString() const
{
    return ratioShape("num", m_num, "den", m_den);
}

std::shared_ptr<const DaqComplexNumber> DaqComplexNumber::fromMap(const Json& object)
{
    return std::make_shared<const DaqComplexNumber>(common::requireDouble(object, "real"),
                                                    common::requireDouble(object, "imaginary"));
}

Json DaqComplexNumber::toMap() const
{
    Json object = Json::object();
    object["__type"] = "ComplexNumber";
    object["real"] = m_real;
    object["imaginary"] = m_imaginary;
    return object;
}

std::string DaqComplexNumber::toString() const
{
    return common::numberText(m_real) + " + " + common::numberText(m_imaginary) + "i";
}

DaqRange::DaqRange(DaqNumber low, DaqNumber high) : m_low(std::move(low)), m_high(std::move(high))
{
    requireNumberValue(m_low);
    requireNumberValue(m_high);
}

std::shared_ptr<const DaqRange> DaqRange::fromMap(const Json& object)
{
    return std::make_shared<const DaqRange>(numberOf(object, "low"), numberOf(object, "high"));
}

Json DaqRange::toMap() const
{
    Json object = Json::object();
    object["__type"] = "Range";
    object["low"] = m_low;
    object["high"] = m_high;
    return object;
}

std::string DaqRange::toString() const
{
    return ratioShape("low", m_low, "high", m_high);
}

// ---- Enumerations

std::shared_ptr<const DaqEnumeration> DaqEnumeration::fromMap(const Json& object,
                                                              const Json& selection)
{
    Enumerators enumerators;
    if (!selection.empty())
        enumerators = ctDictToMap(common::requireObject(selection, "enumerators"));
    return std::make_shared<const DaqEnumeration>(std::move(enumerators), textOf(object, "value"),
                                                  textOf(object, "typeName"));
}

std::shared_ptr<const DaqEnumeration> DaqEnumeration::copyWith(std::optional<QString> value) const
{
    return std::make_shared<const DaqEnumeration>(m_enumerators, value.value_or(m_value),
                                                  m_typeName);
}

Json DaqEnumeration::toMap() const
{
    Json object = Json::object();
    object["__type"] = "Enumeration";
    object["typeName"] = utf8(m_typeName);
    object["value"] = utf8(m_value);
    return object;
}

std::string DaqEnumeration::toString() const
{
    return utf8(m_typeName) + "." + utf8(m_value);
}

// ---- Lists

std::shared_ptr<const DaqList> DaqList::fromMap(const Json& object)
{
    const auto itemIntfId = optionalTextOf(object, "itemIntfID");
    const Json& values = common::requireMember(object, "values");
    if (values.is_array())
        return fromList(values, itemIntfId);
    if (values.is_string()) {
        const Json decoded = common::parseJson(values.get_ref<const std::string&>());
        if (decoded.is_array())
            return fromList(decoded, itemIntfId);
        if (decoded.is_object())
            return fromMap(decoded);
    }
    throw DaqUnimplementedError("Invalid type for DaqList");
}

std::shared_ptr<const DaqList> DaqList::fromList(const Json& array,
                                                 std::optional<QString> itemIntfId)
{
    std::vector<DaqTypePtr> items;
    items.reserve(array.size());
    for (const auto& element : array) {
        if (element.is_boolean())
            items.push_back(DaqBoolean::make(element.get<bool>()));
        else if (element.is_number_integer())
            items.push_back(std::make_shared<const DaqInteger>(element.get<std::int64_t>()));
        else if (element.is_number_float())
            items.push_back(std::make_shared<const DaqFloat>(element.get<double>()));
        else if (element.is_string())
            items.push_back(
                std::make_shared<const DaqString>(common::decodeUtf8(element.get<std::string>())));
        else if (element.is_object())
            items.push_back(listItemFromObject(element));
    }
    return std::make_shared<const DaqList>(std::move(items), std::move(itemIntfId));
}

std::optional<DaqKind> DaqList::elementType() const
{
    if (auto kind = daqTypeForIntfId(m_itemIntfId))
        return kind;
    if (m_items.empty())
        return std::nullopt;
    return m_items.front()->kind();
}

Json DaqList::toMap() const
{
    Json array = Json::array();
    for (const auto& item : m_items)
        array.push_back(item->toMap());
    return array;
}

Json DaqList::toSerializedMap() const
{
    Json object = Json::object();
    object["__type"] = "List";
    if (m_itemIntfId)
        object["itemIntfID"] = utf8(*m_itemIntfId);
    object["values"] = toMap();
    return object;
}

std::string DaqList::toString() const
{
    std::string text;
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        if (index > 0)
            text += ',';
        text += m_items[index]->toString();
    }
    return text;
}

bool DaqList::equals(const DaqType& other) const
{
    const auto* list = dynamic_cast<const DaqList*>(&other);
    if (list == nullptr)
        return false;
    return std::equal(m_items.begin(), m_items.end(), list->m_items.begin(), list->m_items.end(),
                      [](const DaqTypePtr& a, const DaqTypePtr& b) { return sameValue(a, b); });
}

std::size_t DaqList::hash() const
{
    std::size_t seed = m_items.size();
    for (const auto& item : m_items)
        seed = mix(seed, item ? item->hash() : 0);
    return seed;
}

// ---- Dictionaries

std::shared_ptr<const DaqDictionary> DaqDictionary::fromMap(const Json& object)
{
    Entries entries;
    if (asDaqType(object) != DaqKind::dictionary) {
        const Json& values = common::requireArray(object, "values");
        const auto list = DaqList::fromList(values);
        for (std::size_t index = 0; index < list->items().size(); ++index)
            entries.insert_or_assign(Json(static_cast<std::int64_t>(index)), list->items()[index]);
        return std::make_shared<const DaqDictionary>(std::move(entries));
    }
    for (const auto& element : common::requireArray(object, "values")) {
        auto value = dictionaryValue(common::requireMember(element, "value"));
        if (value)
            entries.insert_or_assign(common::requireMember(element, "key"), std::move(value));
    }
    return std::make_shared<const DaqDictionary>(std::move(entries),
                                                 optionalTextOf(object, "keyIntfID"),
                                                 optionalTextOf(object, "valueIntfID"));
}

DaqTypePtr DaqDictionary::find(const Json& key) const
{
    const auto entry = m_entries.find(key);
    return entry == m_entries.end() ? DaqTypePtr() : entry->second;
}

DaqTypePtr DaqDictionary::find(const QString& key) const
{
    return find(Json(utf8(key)));
}

Json DaqDictionary::toMap() const
{
    Json values = Json::array();
    for (const auto& [key, value] : m_entries) {
        Json entry = Json::object();
        entry["key"] = key;
        entry["value"] = value->toMap();
        values.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["__type"] = "Dict";
    object["values"] = std::move(values);
    return object;
}

Json DaqDictionary::toSerializedMap() const
{
    Json object = Json::object();
    object["__type"] = "Dict";
    if (m_keyIntfId)
        object["keyIntfID"] = utf8(*m_keyIntfId);
    if (m_valueIntfId)
        object["valueIntfID"] = utf8(*m_valueIntfId);
    object["values"] = toMap()["values"];
    return object;
}

std::string DaqDictionary::toString() const
{
    return common::writeJson(toMap()["values"]);
}

// ---- Structs

std::shared_ptr<const DaqStruct> DaqStruct::fromMap(const Json& object)
{
    const QString type = textOf(object, "__type");
    if (common::findMember(object, "typeName") != nullptr) {
        const auto typeName = optionalTextOf(object, "typeName");
        const Json& fields = common::requireObject(object, "fields");
        const Json* fieldsType = common::findMember(fields, "__type");
        DaqTypePtr read;
        if (fieldsType != nullptr && *fieldsType == "Dict")
            read = DaqDictionary::fromMap(fields);
        else if (fieldsType != nullptr && *fieldsType == "List")
            read = DaqList::fromMap(fields);
        else
            throw DaqUnimplementedError(typeText(fields) + " not implemented yet");
        return std::make_shared<const DaqStruct>(type, typeName, std::move(read), Values());
    }
    Values values;
    for (const auto& [key, value] : object.items()) {
        if (key != "__type")
            values.insert_or_assign(key, value);
    }
    return std::make_shared<const DaqStruct>(type, std::nullopt, DaqTypePtr(), std::move(values));
}

std::shared_ptr<const DaqStruct> DaqStruct::copyWith(std::optional<DaqTypePtr> fields,
                                                     std::optional<Values> values) const
{
    return std::make_shared<const DaqStruct>(m_type, m_typeName,
                                             fields ? std::move(*fields) : m_fields,
                                             values ? std::move(*values) : m_values);
}

Json DaqStruct::toMap() const
{
    Json object = Json::object();
    object["__type"] = utf8(m_type);
    if (m_typeName) {
        object["typeName"] = utf8(*m_typeName);
        // A list writes its kind too, so that the struct reads back.
        if (const auto list = daqCast<DaqList>(m_fields))
            object["fields"] = list->toSerializedMap();
        else
            object["fields"] = m_fields ? m_fields->toMap() : Json(nullptr);
        return object;
    }
    for (const auto& [key, value] : m_values)
        object[key] = value;
    return object;
}

std::string DaqStruct::toString() const
{
    if (m_typeName)
        return m_fields ? m_fields->toString() : "null";
    std::string text = "[";
    bool first = true;
    for (const auto& [key, value] : m_values) {
        if (!first)
            text += ", ";
        first = false;
        text += "{" + key + ": " + common::jsonTextForm(value) + "}";
    }
    return text + "]";
}

// ---- Callables

std::shared_ptr<const DaqArgumentInfo> DaqArgumentInfo::fromMap(const Json& object)
{
    return std::make_shared<const DaqArgumentInfo>(
        textOf(object, "name"), coreTypeFromNumber(common::requireInt(object, "type")));
}

Json DaqArgumentInfo::toMap() const
{
    Json object = Json::object();
    object["__type"] = "ArgumentInfo";
    object["name"] = utf8(m_name);
    object["type"] = coreTypeNumber(m_type);
    return object;
}

std::string DaqArgumentInfo::toString() const
{
    return std::string(coreTypeName(m_type).substr(2)) + " " + utf8(m_name);
}

std::shared_ptr<const DaqCallableInfo> DaqCallableInfo::fromMap(const Json& object)
{
    std::vector<std::shared_ptr<const DaqArgumentInfo>> arguments;
    if (const Json* given = common::findMember(object, "arguments")) {
        if (given->is_array()) {
            for (const auto& element : *given) {
                if (!element.is_object())
                    throw common::JsonTypeError("\"arguments\" holds " +
                                                std::string(common::jsonKindName(element)) +
                                                ", not an object");
                arguments.push_back(DaqArgumentInfo::fromMap(element));
            }
        } else if (given->is_object()) {
            const auto list = DaqList::fromMap(*given);
            for (const auto& item : list->items()) {
                auto argument = daqCast<DaqArgumentInfo>(item);
                if (!argument)
                    throw common::JsonTypeError("\"arguments\" holds " + item->toString() +
                                                ", not an argument description");
                arguments.push_back(std::move(argument));
            }
        } else {
            throw DaqTypeError("Invalid type for arguments: " + common::jsonTextForm(*given));
        }
    }
    const CoreType returnType = coreTypeFromNumber(common::requireInt(object, "returnType"));
    const Json* isConst = common::findMember(object, "const");
    return std::make_shared<const DaqCallableInfo>(std::move(arguments), returnType,
                                                   isConst != nullptr && *isConst == true);
}

Json DaqCallableInfo::toMap() const
{
    Json arguments = Json::array();
    for (const auto& argument : m_arguments)
        arguments.push_back(argument->toMap());
    Json object = Json::object();
    object["__type"] = "CallableInfo";
    object["arguments"] = std::move(arguments);
    object["returnType"] = coreTypeNumber(m_returnType);
    object["const"] = m_isConst;
    return object;
}

std::string DaqCallableInfo::toString() const
{
    std::string text = "(";
    for (std::size_t index = 0; index < m_arguments.size(); ++index) {
        if (index > 0)
            text += ", ";
        text += m_arguments[index]->toString();
    }
    text += ") --> ";
    text += m_returnType == CoreType::ctUndefined ? std::string("void")
                                                  : std::string(coreTypeName(m_returnType));
    return text;
}

Json DaqCallable::toMap() const
{
    Json object = Json::object();
    object["__type"] = kind() == DaqKind::function ? "Function" : "Procedure";
    object["callableInfo"] = m_callableInfo->toMap();
    return object;
}

std::string DaqCallable::toString() const
{
    return m_callableInfo->toString();
}

std::shared_ptr<const DaqFunction> DaqFunction::fromMap(const Json& object)
{
    return std::make_shared<const DaqFunction>(DaqCallableInfo::fromMap(object));
}

std::shared_ptr<const DaqProcedure> DaqProcedure::fromMap(const Json& object)
{
    return std::make_shared<const DaqProcedure>(DaqCallableInfo::fromMap(object));
}

// ---- Function-block types and property objects

Json DaqFunctionBlockType::toMap() const
{
    Json object = Json::object();
    object["__type"] = "FunctionBlockType";
    object["id"] = utf8(m_id);
    object["name"] = utf8(m_name);
    object["description"] = utf8(m_description);
    return object;
}

std::string DaqFunctionBlockType::toString() const
{
    return utf8(m_name);
}

Json DaqPropertyObject::toMap() const
{
    Json object = Json::object();
    object["__type"] = "PropertyObject";
    return object;
}

std::string DaqPropertyObject::toString() const
{
    return "PropertyObject";
}

QString valueName(const DaqType& value)
{
    if (value.kind() == DaqKind::enumeration)
        return static_cast<const DaqEnumeration&>(value).value();
    if (value.kind() == DaqKind::string)
        return static_cast<const DaqString&>(value).value();
    return QString::fromStdString(value.toString());
}

} // namespace bridge
