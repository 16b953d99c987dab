#include "json_intf_ids.h"

#include <charconv>
#include <cmath>
#include <coreobjects/callable_info.h>
#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <coreobjects/validator.h>
#include <coretypes/dict_ptr.h>
#include <coretypes/exceptions.h>
#include <coretypes/json_deserializer.h>
#include <coretypes/json_serializer.h>
#include <coretypes/list_ptr.h>
#include <coretypes/measurement_ptrs.h>
#include <coretypes/type_ptrs.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <opendaq/data_descriptor_ptr.h>
#include <opendaq/data_rule_ptr.h>
#include <opendaq/dimension_ptr.h>
#include <type_traits>
#include <unordered_map>

namespace daq {

namespace {

using Json = nlohmann::ordered_json;

struct Reader;
using ReadFn = BaseObjectPtr (*)(Reader&, const Json&, std::string_view id);

// Checks nesting and integer literals before the parser sees the text: the parser would quietly
// turn an integer beyond 64 bits into a float.
void precheck(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonDeserializer::maxNestingDepth)
                throw DeserializeException("The JSON text nests deeper than " +
                                           std::to_string(JsonDeserializer::maxNestingDepth) +
                                           " levels.");
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i;
            bool integral = true;
            while (end < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                    text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
                if (text[end] == '.' || text[end] == 'e' || text[end] == 'E')
                    integral = false;
                ++end;
            }
            if (integral) {
                Int value = 0;
                const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value);
                if (ec == std::errc::result_out_of_range)
                    throw DeserializeException("The integer " +
                                               std::string(text.substr(i, end - i)) +
                                               " is outside the 64-bit range.");
            }
            i = end - 1;
        }
    }
}

std::string typeOf(const Json& json)
{
    return json.type_name();
}

struct Reader
{
    BaseObjectPtr context;
    FunctionPtr factory;

    BaseObjectPtr value(const Json& json);
    BaseObjectPtr object(const Json& json);

    TypeManagerPtr typeManager(std::string_view id) const
    {
        const auto manager =
            context.assigned() ? context.asPtrOrNull<ITypeManager>() : TypeManagerPtr();
        if (!manager.assigned())
            throw DeserializeException("Reading a " + std::string(id) +
                                       " needs a type manager as the context.");
        return manager;
    }
};

const Json& member(const Json& object, const char* key, std::string_view id)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " is missing.");
    return *found;
}

const Json* optionalMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

[[noreturn]] void wrongType(const char* key, std::string_view id, const char* wanted,
                            const Json& json)
{
    throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                               " must be " + wanted + ", not " + typeOf(json) + ".");
}

Int integerMember(const Json& object, const char* key, std::string_view id)
{
    const Json& json = member(object, key, id);
    if (json.is_number_integer()) {
        if (json.is_number_unsigned() &&
            json.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
            throw DeserializeException("The member \"" + std::string(key) + "\" of " +
                                       std::string(id) + " is outside the 64-bit range.");
        return json.get<Int>();
    }
    wrongType(key, id, "an integer", json);
}

Float floatMember(const Json& object, const char* key, std::string_view id)
{
    const Json& json = member(object, key, id);
    if (!json.is_number())
        wrongType(key, id, "a number", json);
    return json.get<Float>();
}

std::string stringMember(const Json& object, const char* key, std::string_view id)
{
    const Json& json = member(object, key, id);
    if (!json.is_string())
        wrongType(key, id, "a text", json);
    return json.get<std::string>();
}

std::string optionalString(const Json& object, const char* key, std::string_view id)
{
    const Json* json = optionalMember(object, key);
    if (!json)
        return {};
    if (!json->is_string())
        wrongType(key, id, "a text", *json);
    return json->get<std::string>();
}

const Json& arrayMember(const Json& object, const char* key, std::string_view id)
{
    const Json& json = member(object, key, id);
    if (!json.is_array())
        wrongType(key, id, "an array", json);
    return json;
}

// An enumeration member: a number inside [0, limit].
template <class Enum>
Enum enumMember(const Json& object, const char* key, std::string_view id, Int limit)
{
    const Int value = integerMember(object, key, id);
    if (value < 0 || value > limit)
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " has the unknown value " + std::to_string(value) + ".");
    return static_cast<Enum>(value);
}

CoreType coreTypeMember(const Json& object, const char* key, std::string_view id)
{
    const Int value = integerMember(object, key, id);
    if ((value < 0 || value > ctEnumeration) && value != ctUndefined)
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " is no core type: " + std::to_string(value) + ".");
    return static_cast<CoreType>(value);
}

IntfID intfIdMember(const Json& object, const char* key, std::string_view id)
{
    if (!optionalMember(object, key))
        return IBaseObject::Id;
    // An interface this side does not know leaves the container untyped.
    return serialization::intfIdFromJson(stringMember(object, key, id)).value_or(IBaseObject::Id);
}

template <class Ptr>
Ptr objectMember(Reader& reader, const Json& object, const char* key, std::string_view id,
                 bool required)
{
    const Json* json = required ? &member(object, key, id) : optionalMember(object, key);
    if (!json)
        return Ptr();
    const BaseObjectPtr value = reader.value(*json);
    if (!value.assigned()) {
        if (required)
            throw DeserializeException("The member \"" + std::string(key) + "\" of " +
                                       std::string(id) + " is null.");
        return Ptr();
    }
    const auto typed = value.asPtrOrNull<typename Ptr::InterfaceType, Ptr>();
    if (!typed.assigned())
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " has the wrong kind of object.");
    return typed;
}

ListPtr<IBaseObject> readValues(Reader& reader, const Json& array, const IntfID& itemId)
{
    IList* raw = nullptr;
    checkErrorInfo(createListWithElementType(&raw, itemId));
    auto list = ListPtr<IBaseObject>::adopt(raw);
    for (const Json& item : array)
        list.pushBack(reader.value(item));
    return list;
}

// A list member written either as a tagged "List" or as a bare array.
ListPtr<IBaseObject> listMember(Reader& reader, const Json& object, const char* key,
                                std::string_view id, const IntfID& itemId, bool required)
{
    const Json* json = required ? &member(object, key, id) : optionalMember(object, key);
    if (!json)
        return ListPtr<IBaseObject>();
    if (json->is_array())
        return readValues(reader, *json, itemId);
    if (!json->is_object() || json->value("__type", Json()) != "List")
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " must be a List.");
    return readValues(reader, arrayMember(*json, "values", "List"), itemId);
}

BaseObjectPtr readList(Reader& reader, const Json& json, std::string_view id)
{
    return readValues(reader, arrayMember(json, "values", id),
                      intfIdMember(json, "itemIntfID", id));
}

DictPtr<IBaseObject, IBaseObject> readDictJson(Reader& reader, const Json& json,
                                               std::string_view id)
{
    IDict* raw = nullptr;
    checkErrorInfo(createDictWithExpectedTypes(&raw, intfIdMember(json, "keyIntfID", id),
                                               intfIdMember(json, "valueIntfID", id)));
    auto dict = DictPtr<IBaseObject, IBaseObject>::adopt(raw);
    for (const Json& entry : arrayMember(json, "values", id)) {
        if (!entry.is_object())
            throw DeserializeException("An entry of " + std::string(id) +
                                       " must be an object, not " + typeOf(entry) + ".");
        const BaseObjectPtr key = reader.value(member(entry, "key", id));
        if (!key.assigned())
            throw DeserializeException("A key of " + std::string(id) + " is null.");
        dict.set(key, reader.value(member(entry, "value", id)));
    }
    return dict;
}

BaseObjectPtr readDict(Reader& reader, const Json& json, std::string_view id)
{
    return readDictJson(reader, json, id);
}

// A "Dict" member; its "__type" is checked so a list or a number is refused.
DictPtr<IBaseObject, IBaseObject> dictMember(Reader& reader, const Json& object, const char* key,
                                             std::string_view id)
{
    const Json& json = member(object, key, id);
    if (!json.is_object() || json.value("__type", Json()) != "Dict")
        throw DeserializeException("The member \"" + std::string(key) + "\" of " + std::string(id) +
                                   " must be a Dict.");
    return readDictJson(reader, json, "Dict");
}

BaseObjectPtr readRatio(Reader&, const Json& json, std::string_view id)
{
    return Ratio(integerMember(json, "num", id), integerMember(json, "den", id));
}

BaseObjectPtr readComplex(Reader&, const Json& json, std::string_view id)
{
    return ComplexNumber(floatMember(json, "real", id), floatMember(json, "imaginary", id));
}

BaseObjectPtr readUnit(Reader&, const Json& json, std::string_view id)
{
    const Int unitId = optionalMember(json, "id") ? integerMember(json, "id", id) : -1;
    return Unit(optionalString(json, "symbol", id), unitId, optionalString(json, "name", id),
                optionalString(json, "quantity", id));
}

BaseObjectPtr readRange(Reader& reader, const Json& json, std::string_view id)
{
    for (const char* key : {"low", "high"}) {
        if (!member(json, key, id).is_number())
            wrongType(key, id, "a number", json[key]);
    }
    return Range(reader.value(json["low"]), reader.value(json["high"]));
}

BaseObjectPtr readEnumeration(Reader& reader, const Json& json, std::string_view id)
{
    return Enumeration(stringMember(json, "typeName", id), stringMember(json, "value", id),
                       reader.typeManager(id));
}

// A "Dict" member with text keys and values of the interface Value (any value, null included,
// for IBaseObject).
template <class Value>
DictPtr<IString, Value> textKeyedDictMember(Reader& reader, const Json& object, const char* key,
                                            std::string_view id)
{
    const auto source = dictMember(reader, object, key, id);
    auto typed = Dict<IString, Value>();
    const auto keys = source.getKeyList();
    const auto values = source.getValueList();
    for (SizeT i = 0; i < keys.getCount(); ++i) {
        const auto name = keys.getItemAt(i).template asPtrOrNull<IString>();
        const BaseObjectPtr value = values.getItemAt(i);
        if (!name.assigned())
            throw DeserializeException("A key of the member \"" + std::string(key) + "\" of " +
                                       std::string(id) + " is not a text.");
        if constexpr (std::is_same_v<Value, IBaseObject>) {
            typed.set(name, value);
        } else {
            if (!value.assigned() || !value.template supportsInterface<Value>())
                throw DeserializeException("A value of the member \"" + std::string(key) +
                                           "\" of " + std::string(id) + " has the wrong kind.");
            typed.set(name, value.template asPtr<Value>());
        }
    }
    return typed;
}

BaseObjectPtr readStruct(Reader& reader, const Json& json, std::string_view id)
{
    return Struct(stringMember(json, "typeName", id),
                  textKeyedDictMember<IBaseObject>(reader, json, "fields", id),
                  reader.typeManager(id));
}

BaseObjectPtr readEnumerationType(Reader& reader, const Json& json, std::string_view id)
{
    return EnumerationTypeWithValues(
        stringMember(json, "typeName", id),
        textKeyedDictMember<IInteger>(reader, json, "enumerators", id));
}

BaseObjectPtr readStructType(Reader& reader, const Json& json, std::string_view id)
{
    const auto names = listMember(reader, json, "fieldNames", id, IString::Id, true);
    const auto types = listMember(reader, json, "fieldTypes", id, IType::Id, true);
    const auto defaults =
        listMember(reader, json, "fieldDefaultValues", id, IBaseObject::Id, false);
    if (names.getCount() != types.getCount() ||
        (defaults.assigned() && defaults.getCount() != names.getCount()))
        throw DeserializeException("The field lists of StructType differ in length.");
    return StructType(stringMember(json, "typeName", id), names, defaults, types);
}

BaseObjectPtr readSimpleType(Reader&, const Json& json, std::string_view id)
{
    return SimpleType(coreTypeMember(json, "coreType", id));
}

BaseObjectPtr readArgumentInfo(Reader&, const Json& json, std::string_view id)
{
    const auto name = String(stringMember(json, "name", id));
    const CoreType type = coreTypeMember(json, "type", id);
    const CoreType itemType =
        optionalMember(json, "itemType") ? coreTypeMember(json, "itemType", id) : ctUndefined;
    const CoreType keyType =
        optionalMember(json, "keyType") ? coreTypeMember(json, "keyType", id) : ctUndefined;
    IArgumentInfo* raw = nullptr;
    checkErrorInfo(createArgumentInfo(&raw, name, type, itemType, keyType));
    return ArgumentInfoPtr::adopt(raw);
}

BaseObjectPtr readCallableInfo(Reader& reader, const Json& json, std::string_view id)
{
    const auto arguments = listMember(reader, json, "arguments", id, IArgumentInfo::Id, false);
    const Json* constFlag = optionalMember(json, "const");
    if (constFlag && !constFlag->is_boolean())
        wrongType("const", id, "a boolean", *constFlag);
    return FunctionInfo(coreTypeMember(json, "returnType", id), arguments,
                        constFlag && constFlag->get<bool>());
}

BaseObjectPtr readDataRule(Reader& reader, const Json& json, std::string_view id)
{
    return DataRule(enumMember<DataRuleType>(json, "ruleType", id, 3),
                    dictMember(reader, json, "params", id));
}

BaseObjectPtr readDimensionRule(Reader& reader, const Json& json, std::string_view id)
{
    return DimensionRule(enumMember<DimensionRuleType>(json, "ruleType", id, 3),
                         dictMember(reader, json, "params", id));
}

BaseObjectPtr readScaling(Reader& reader, const Json& json, std::string_view id)
{
    IScaling* raw = nullptr;
    checkErrorInfo(createScaling(&raw, enumMember<SampleType>(json, "inputSampleType", id, 17),
                                 enumMember<ScaledSampleType>(json, "outputSampleType", id, 2),
                                 enumMember<ScalingType>(json, "ruleType", id, 1),
                                 dictMember(reader, json, "params", id)));
    return ScalingPtr::adopt(raw);
}

BaseObjectPtr readDimension(Reader& reader, const Json& json, std::string_view id)
{
    return Dimension(objectMember<DimensionRulePtr>(reader, json, "rule", id, true),
                     objectMember<UnitPtr>(reader, json, "unit", id, false),
                     optionalString(json, "name", id));
}

BaseObjectPtr readDataDescriptor(Reader& reader, const Json& json, std::string_view id)
{
    const auto builder = DataDescriptorBuilder();
    builder.setSampleType(enumMember<SampleType>(json, "sampleType", id, 17));
    if (optionalMember(json, "name"))
        builder.setName(String(stringMember(json, "name", id)));
    if (const auto dimensions = listMember(reader, json, "dimensions", id, IDimension::Id, false);
        dimensions.assigned())
        builder.setDimensions(dimensions);
    builder.setUnit(objectMember<UnitPtr>(reader, json, "unit", id, false));
    builder.setValueRange(objectMember<RangePtr>(reader, json, "valueRange", id, false));
    if (const auto rule = objectMember<DataRulePtr>(reader, json, "rule", id, false);
        rule.assigned())
        builder.setRule(rule);
    if (optionalMember(json, "origin"))
        builder.setOrigin(String(stringMember(json, "origin", id)));
    builder.setTickResolution(objectMember<RatioPtr>(reader, json, "tickResolution", id, false));
    builder.setPostScaling(objectMember<ScalingPtr>(reader, json, "postScaling", id, false));
    if (const auto fields =
            listMember(reader, json, "structFields", id, IDataDescriptor::Id, false);
        fields.assigned())
        builder.setStructFields(fields);
    if (optionalMember(json, "metadata"))
        builder.setMetadata(textKeyedDictMember<IString>(reader, json, "metadata", id));
    return builder.build();
}

bool boolMember(const Json& object, const char* key, std::string_view id, bool fallback)
{
    const Json* json = optionalMember(object, key);
    if (!json)
        return fallback;
    if (!json->is_boolean())
        wrongType(key, id, "a boolean", *json);
    return json->get<bool>();
}

BaseObjectPtr readProperty(Reader& reader, const Json& json, std::string_view id)
{
    auto builder =
        PropertyBuilder(stringMember(json, "name", id), coreTypeMember(json, "valueType", id));
    if (optionalMember(json, "keyType"))
        builder.setKeyType(coreTypeMember(json, "keyType", id));
    if (optionalMember(json, "itemType"))
        builder.setItemType(coreTypeMember(json, "itemType", id));
    builder.setDescription(optionalString(json, "description", id));
    builder.setUnit(objectMember<UnitPtr>(reader, json, "unit", id, false));
    builder.setMinValue(objectMember<NumberPtr>(reader, json, "minValue", id, false));
    builder.setMaxValue(objectMember<NumberPtr>(reader, json, "maxValue", id, false));
    if (const Json* value = optionalMember(json, "defaultValue"))
        builder.setDefaultValue(reader.value(*value));
    builder.setSuggestedValues(
        listMember(reader, json, "suggestedValues", id, IBaseObject::Id, false));
    builder.setVisible(boolMember(json, "visible", id, true));
    builder.setReadOnly(boolMember(json, "readOnly", id, false));
    if (const Json* value = optionalMember(json, "selectionValues"))
        builder.setSelectionValues(reader.value(*value));
    if (optionalMember(json, "referencedProperty"))
        builder.setReferencedProperty(stringMember(json, "referencedProperty", id));
    if (const Json* validator = optionalMember(json, "validator")) {
        if (!validator->is_object())
            wrongType("validator", id, "a Validator", *validator);
        builder.setValidator(Validator(stringMember(*validator, "EvalStr", "Validator")));
    }
    builder.setCallableInfo(objectMember<CallableInfoPtr>(reader, json, "callableInfo", id, false));
    return builder.build();
}

BaseObjectPtr readPropertyObject(Reader& reader, const Json& json, std::string_view id)
{
    const auto object = PropertyObject(optionalString(json, "className", id));
    if (optionalMember(json, "properties")) {
        for (const Json& item : arrayMember(json, "properties", id)) {
            const auto property = reader.value(item).asPtrOrNull<IProperty>();
            if (!property.assigned())
                throw DeserializeException("The properties of PropertyObject must be Property "
                                           "objects.");
            object.addProperty(property);
        }
    }
    if (const Json* values = optionalMember(json, "propValues")) {
        if (!values->is_object())
            wrongType("propValues", id, "an object", *values);
        for (const auto& [name, value] : values->items()) {
            // Read-only values were written by their owner; they are restored the same way.
            const ErrCode code =
                object.setProtectedPropertyValue(String(name), reader.value(value));
            checkErrorInfo(code);
        }
    }
    return object;
}

const std::unordered_map<std::string_view, ReadFn>& readers()
{
    static const std::unordered_map<std::string_view, ReadFn> table{
        {"List", readList},
        {"Dict", readDict},
        {"Ratio", readRatio},
        {"ComplexNumber", readComplex},
        {"Unit", readUnit},
        {"Range", readRange},
        {"Enumeration", readEnumeration},
        {"EnumerationType", readEnumerationType},
        {"Struct", readStruct},
        {"StructType", readStructType},
        {"SimpleType", readSimpleType},
        {"ArgumentInfo", readArgumentInfo},
        {"CallableInfo", readCallableInfo},
        {"DataRule", readDataRule},
        {"DimensionRule", readDimensionRule},
        {"Scaling", readScaling},
        {"Dimension", readDimension},
        {"DataDescriptor", readDataDescriptor},
        {"Property", readProperty},
        {"PropertyObject", readPropertyObject},
    };
    return table;
}

BaseObjectPtr Reader::value(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::null:
        return BaseObjectPtr();
    case Json::value_t::boolean:
        return Boolean(json.get<bool>());
    case Json::value_t::number_integer:
        return Integer(json.get<Int>());
    case Json::value_t::number_unsigned:
        if (json.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
            throw DeserializeException("An integer is outside the 64-bit range.");
        return Integer(json.get<Int>());
    case Json::value_t::number_float:
        if (!std::isfinite(json.get<Float>()))
            throw DeserializeException("A number is outside the range of a float.");
        return Floating(json.get<Float>());
    case Json::value_t::string:
        return String(json.get<std::string>());
    case Json::value_t::array:
        return readValues(*this, json, IBaseObject::Id);
    case Json::value_t::object:
        return object(json);
    default:
        throw DeserializeException("Binary JSON values are not read.");
    }
}

BaseObjectPtr Reader::object(const Json& json)
{
    const auto type = json.find("__type");
    if (type == json.end())
        throw DeserializeNoTypeException("A JSON object has no \"__type\".");
    if (!type->is_string())
        throw DeserializeNoTypeException("The \"__type\" of a JSON object is not a text.");
    const auto& id = type->get_ref<const std::string&>();
    if (factory.assigned()) {
        const BaseObjectPtr made = factory(String(id), String(json.dump()), context);
        if (made.assigned())
            return made;
    }
    const auto found = readers().find(id);
    if (found == readers().end())
        throw DeserializeUnknownTypeException("The \"__type\" \"" + id + "\" is not known.");
    return found->second(*this, json, id);
}

} // namespace

BaseObjectPtr JsonDeserializer::deserialize(std::string_view text, const BaseObjectPtr& context,
                                            const FunctionPtr& factory) const
{
    precheck(text);
    Json json;
    try {
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw DeserializeException(std::string("The JSON text is malformed: ") + error.what());
    }
    Reader reader{context, factory};
    try {
        return reader.value(json);
    } catch (const DeserializeException&) {
        throw;
    } catch (const DeserializeNoTypeException&) {
        throw;
    } catch (const DeserializeUnknownTypeException&) {
        throw;
    } catch (const DaqException& error) {
        // A value the object itself refuses (a zero denominator, a list item of the wrong kind)
        // is still a text that does not deserialize.
        throw DeserializeException(error.what());
    } catch (const Json::exception& error) {
        throw DeserializeException(std::string("The JSON text is malformed: ") + error.what());
    }
}

} // namespace daq
