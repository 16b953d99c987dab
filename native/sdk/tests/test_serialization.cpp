#include "json_test_support.h"

#include <coreobjects/callable_info.h>
#include <coreobjects/property_object_ptr.h>
#include <coreobjects/property_ptr.h>
#include <coreobjects/validator.h>
#include <coretypes/coretypes.h>
#include <coretypes/json_deserializer.h>
#include <coretypes/json_serializer.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <opendaq/data_descriptor_ptr.h>
#include <opendaq/data_rule_ptr.h>
#include <opendaq/dimension_ptr.h>
#include <sstream>
#include <string>

using namespace daq;
using daq::testing::managerWithTypes;
using daq::testing::readGolden;

namespace {

template <class K, class V>
DictPtr<K, V> dictOf(std::initializer_list<std::pair<ObjectPtr<K>, ObjectPtr<V>>> entries)
{
    auto dict = Dict<K, V>();
    for (const auto& [key, value] : entries)
        dict.set(key, value);
    return dict;
}

DataDescriptorPtr voltageDescriptor()
{
    return DataDescriptorBuilder()
        .setName("Voltage")
        .setSampleType(SampleType::Int16)
        .setUnit(Unit("V", 5457219, "volt", "voltage"))
        .setValueRange(Range(-10.0, 10.0))
        .setPostScaling(LinearScaling(0.5, 1.0, SampleType::Int16, ScaledSampleType::Float64))
        .setMetadata(dictOf<IString, IString>({{"Sensor", "PT100"}}))
        .build();
}

DataDescriptorPtr timeDescriptor()
{
    return DataDescriptorBuilder()
        .setName("Time")
        .setSampleType(SampleType::Int64)
        .setUnit(Unit("s", -1, "second", "time"))
        .setRule(LinearDataRule(1000, 0))
        .setOrigin("1970-01-01T00:00:00Z")
        .setTickResolution(Ratio(1, 1000000))
        .build();
}

DataDescriptorPtr spectrumDescriptor()
{
    return DataDescriptorBuilder()
        .setName("Spectrum")
        .setSampleType(SampleType::Float64)
        .setDimensions(
            List<IDimension>({Dimension(LinearDimensionRule(10, 0, 4), Unit("Hz"), "Frequency")}))
        .build();
}

PropertyObjectPtr settingsObject()
{
    const auto child = PropertyObject();
    child.addProperty(BoolProperty("Enabled", false));
    child.setPropertyValue("Enabled", true);

    const auto object = PropertyObject("Settings");
    object.addProperty(PropertyBuilder("Rate", ctInt)
                           .setDescription("Samples per second")
                           .setDefaultValue(1000)
                           .setMinValue(1)
                           .setMaxValue(100000)
                           .setUnit(Unit("Hz"))
                           .setSuggestedValues(List<IBaseObject>({100, 1000, 10000}))
                           .setValidator(Validator("value > 0"))
                           .build());
    object.addProperty(StringProperty("Label", "ch"));
    object.addProperty(
        PropertyBuilder("Gain", ctFloat).setDefaultValue(1.0).setReadOnly(true).build());
    object.addProperty(SelectionProperty("Range", List<IBaseObject>({"1 V", "10 V"}), 1));
    object.addProperty(ObjectProperty("Trigger", child));
    object.addProperty(ReferenceProperty("RateAlias", "Rate"));
    object.addProperty(FunctionProperty("Reset", ProcedureInfo()));
    object.setPropertyValue("Rate", 2000);
    object.setProtectedPropertyValue("Gain", 2.5);
    return object;
}

struct GoldenCase
{
    const char* file;
    std::function<BaseObjectPtr()> make;
    // Kinds compared by identity come back as an equal text instead.
    bool comparesByValue = true;
};

// Every kind the system exchanges, each frozen in a golden text.
const GoldenCase goldenCases[] = {
    {"ratio.json",
     [] {
         return Ratio(1, 1000);
     }},
    {"complex.json",
     [] {
         return ComplexNumber(1.5, -2.0);
     }},
    {"unit.json",
     [] {
         return Unit("V", 5457219, "volt", "voltage");
     }},
    {"unit_symbol_only.json",
     [] {
         return Unit("mV");
     }},
    {"range.json",
     [] {
         return Range(0, 10);
     }},
    {"range_float.json",
     [] {
         return Range(-0.5, 2.25);
     }},
    {"list_untyped.json",
     [] {
         return List<IBaseObject>({1, 2.5, "three", true});
     }},
    {"list_int.json",
     [] {
         return List<IInteger>({1, 2, 3});
     }},
    {"list_nested.json",
     [] {
         return List<IBaseObject>({List<IString>({"a"}), List<IBaseObject>()});
     }},
    {"dict.json",
     [] {
         return dictOf<IBaseObject, IBaseObject>({{"mode", "fast"}});
     }},
    {"dict_typed.json",
     [] {
         return dictOf<IString, IBaseObject>({{"mode", "fast"}});
     }},
    {"dict_integer_keys.json",
     [] {
         return dictOf<IBaseObject, IBaseObject>({{1, Ratio(1, 2)}});
     }},
    {"argument_info.json",
     [] {
         return ArgumentInfo("count", ctInt);
     }},
    {"argument_info_dict.json",
     [] {
         return DictArgumentInfo("table", ctString, ctFloat);
     }},
    {"callable_info_empty.json",
     [] {
         return ProcedureInfo();
     }},
    {"callable_info.json",
     [] {
         return FunctionInfo(
             ctFloat,
             List<IArgumentInfo>({ArgumentInfo("x", ctFloat), ListArgumentInfo("ys", ctInt)}),
             true);
     }},
    {"simple_type.json",
     [] {
         return SimpleType(ctString);
     }},
    {"enumeration_type.json",
     [] {
         return EnumerationType("Mode", List<IString>({"Idle", "Run", "Fault"}), 1);
     }},
    {"struct_type.json",
     [] {
         return managerWithTypes().getType("Point");
     }},
    {"data_rule_linear.json",
     [] {
         return LinearDataRule(1000, 0);
     }},
    {"data_rule_explicit.json",
     [] {
         return ExplicitDataRule();
     }},
    {"dimension_rule_list.json",
     [] {
         return ListDimensionRule(List<IBaseObject>({"a", "b"}));
     }},
    {"scaling.json",
     [] {
         return LinearScaling(0.5, 1.0, SampleType::Int16, ScaledSampleType::Float64);
     }},
    {"dimension.json",
     [] {
         return Dimension(LinearDimensionRule(10, 0, 4), Unit("Hz"), "Frequency");
     }},
    {"descriptor_voltage.json",
     [] {
         return voltageDescriptor();
     }},
    {"descriptor_time.json",
     [] {
         return timeDescriptor();
     }},
    {"descriptor_spectrum.json",
     [] {
         return spectrumDescriptor();
     }},
    {"property_int.json", [] { return settingsObject().getProperty("Rate"); }, false},
    {"property_selection.json", [] { return settingsObject().getProperty("Range"); }, false},
    {"property_function.json",
     [] {
         return FunctionProperty(
             "Scale", FunctionInfo(ctFloat, List<IArgumentInfo>({ArgumentInfo("x", ctFloat)})));
     },
     false},
    {"property_object.json", [] { return settingsObject(); }, false},
    {"property_eval_flags.json",
     [] {
         return PropertyBuilder("Threshold", ctFloat)
             .setDefaultValue(0.5)
             .setVisible(EvalValue("$Enabled"))
             .setReadOnly(EvalValue("$Mode == 2"))
             .build();
     },
     false},
};

class GoldenTexts : public ::testing::TestWithParam<GoldenCase>
{};

TEST_P(GoldenTexts, WriteByteForByteAndReadBackEqual)
{
    const auto& param = GetParam();
    const BaseObjectPtr object = param.make();
    const std::string expected = readGolden(param.file);
    ASSERT_FALSE(expected.empty()) << param.file << " is missing";
    EXPECT_EQ(toJsonString(object), expected) << param.file;

    const auto manager = managerWithTypes();
    const BaseObjectPtr back = JsonDeserializer().deserialize(expected, manager);
    ASSERT_TRUE(back.assigned());
    if (param.comparesByValue) {
        EXPECT_TRUE(object.equals(back.getObject())) << param.file << ": " << toJsonString(back);
    }
    EXPECT_EQ(toJsonString(back), expected);
}

INSTANTIATE_TEST_SUITE_P(Json, GoldenTexts, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

TEST(JsonSerializer, WritesScalarsAsBareValuesAndKeepsTheirKind)
{
    EXPECT_EQ(toJsonString(nullptr), "null");
    EXPECT_EQ(toJsonString(true), "true");
    EXPECT_EQ(toJsonString(42), "42");
    EXPECT_EQ(toJsonString(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(toJsonString(2.0), "2.0");
    EXPECT_EQ(toJsonString(0.1), "0.1");
    EXPECT_EQ(toJsonString("a \"quoted\"\nline"), R"("a \"quoted\"\nline")");

    const JsonDeserializer reader;
    EXPECT_EQ(reader.deserialize("7").getCoreType(), ctInt);
    EXPECT_EQ(reader.deserialize("7.0").getCoreType(), ctFloat);
    EXPECT_EQ(reader.deserialize("-9223372036854775808").getCoreType(), ctInt);
    EXPECT_EQ(reader.deserialize("2.0").asPtr<IFloat>().getValue(), 2.0);
    EXPECT_EQ(reader.deserialize("9223372036854775807").asPtr<IInteger>().getValue(),
              9223372036854775807LL);
    EXPECT_FALSE(reader.deserialize("null").assigned());
    EXPECT_EQ(reader.deserialize(R"("\u00e9")").asPtr<IString>().toStdString(), "\xc3\xa9");
}

TEST(JsonSerializer, PrettyOutputIndentsByFourBlanks)
{
    JsonSerializer serializer(true);
    serializer.serialize(dictOf<IString, IBaseObject>({{"mode", "fast"}}));
    EXPECT_EQ(serializer.getOutputString(), readGolden("dict_pretty.json"));
    EXPECT_EQ(serializer.getOutput().toStdString(), readGolden("dict_pretty.json"));

    JsonSerializer compact;
    compact.serialize(Ratio(3, 4));
    EXPECT_EQ(compact.getOutputString(), R"({"__type":"Ratio","num":3,"den":4})");
}

TEST(JsonSerializer, RefusesWhatHasNoJsonForm)
{
    EXPECT_THROW(toJsonString(std::numeric_limits<double>::quiet_NaN()), NotSerializableException);
    EXPECT_THROW(toJsonString(List<IBaseObject>({std::numeric_limits<double>::infinity()})),
                 NotSerializableException);
    EXPECT_THROW(toJsonString(BinaryData(4)), NotSerializableException);
    EXPECT_FALSE(isSerializable(BinaryData(4)));
    EXPECT_TRUE(isSerializable(Ratio(1, 2)));
}

TEST(JsonSerializer, NamesTheSerializeIdOfEachKind)
{
    EXPECT_EQ(getSerializeId(Ratio(1, 2)), "Ratio");
    EXPECT_EQ(getSerializeId(List<IBaseObject>()), "List");
    EXPECT_EQ(getSerializeId(Dict<IBaseObject, IBaseObject>()), "Dict");
    EXPECT_EQ(getSerializeId(voltageDescriptor()), "DataDescriptor");
    EXPECT_EQ(getSerializeId(ProcedureInfo()), "CallableInfo");
    EXPECT_EQ(getSerializeId(Integer(1)), "");
    EXPECT_EQ(getSerializeId(nullptr), "");
}

TEST(JsonDeserializer, ReadsStructsAndEnumerationsThroughTheTypeManager)
{
    const auto manager = managerWithTypes();
    const auto point =
        Struct("Point", dictOf<IString, IBaseObject>({{"X", 1.5}, {"Label", "p"}}), manager);
    const std::string text = toJsonString(point);
    EXPECT_EQ(text, readGolden("struct.json"));
    const BaseObjectPtr back = JsonDeserializer().deserialize(text, manager);
    EXPECT_TRUE(BaseObjectPtr(point).equals(back.getObject()));

    const auto mode = Enumeration("Mode", "Run", manager);
    EXPECT_EQ(toJsonString(mode), readGolden("enumeration.json"));
    const auto readMode =
        JsonDeserializer().deserialize(toJsonString(mode), manager).asPtr<IEnumeration>();
    EXPECT_EQ(readMode.getIntValue(), 2);

    // Without a type manager the type is unknown.
    EXPECT_THROW(JsonDeserializer().deserialize(text), DeserializeException);
}

TEST(JsonDeserializer, ReadsTheFormsOthersWrite)
{
    const JsonDeserializer reader;
    // A bare array is an untyped list; a list object may name its item interface in any case.
    const auto bare = reader.deserialize(R"([1,"a",[true]])").asPtr<IList>();
    EXPECT_EQ(bare.getCount(), 3u);
    const auto typed =
        reader
            .deserialize(
                R"({"__type":"List","itemIntfID":"{b5c52f78-45f9-5c54-9bc1-ca65a46472cb}","values":[1,2]})")
            .asPtr<IList>();
    EXPECT_EQ(typed.getElementInterfaceId(), IInteger::Id);
    // Callable arguments as a tagged list, a unit without an id.
    const auto callable =
        reader
            .deserialize(
                R"({"__type":"CallableInfo","arguments":{"__type":"List","values":[{"__type":"ArgumentInfo","name":"n","type":1}]},"returnType":1})")
            .asPtr<ICallableInfo>();
    EXPECT_EQ(callable.getArguments().getCount(), 1u);
    EXPECT_FALSE(callable.isConst());
    const auto unit = reader.deserialize(R"({"__type":"Unit","symbol":"V"})").asPtr<IUnit>();
    EXPECT_EQ(unit.getId(), -1);
    EXPECT_EQ(unit.getSymbol(), "V");
}

TEST(JsonDeserializer, AFactoryMayReplaceAnyTaggedObject)
{
    std::vector<std::string> seen;
    const auto factory = Function([&seen](BaseObjectPtr params) -> BaseObjectPtr {
        const auto args = params.asPtr<IList>();
        const std::string id = args.getItemAt(0).asPtr<IString>().toStdString();
        seen.push_back(id);
        if (id == "Custom")
            return String("made by the factory: " +
                          args.getItemAt(1).asPtr<IString>().toStdString());
        return nullptr;
    });
    const auto list =
        JsonDeserializer()
            .deserialize(R"([{"__type":"Custom","x":1},{"__type":"Ratio","num":1,"den":2}])",
                         nullptr, factory)
            .asPtr<IList>();
    EXPECT_EQ(list.getItemAt(0).asPtr<IString>().toStdString(),
              R"(made by the factory: {"__type":"Custom","x":1})");
    EXPECT_TRUE(list.getItemAt(1).equals(Ratio(1, 2).getObject()));
    EXPECT_EQ(seen, (std::vector<std::string>{"Custom", "Ratio"}));
}

struct MalformedCase
{
    const char* label;
    std::string text;
    ErrCode code;
    const char* messagePart;
};

std::string nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

const MalformedCase malformedCases[] = {
    {"empty", "", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "malformed"},
    {"truncated", R"({"__type":"Ratio","num":1,)", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR,
     "malformed"},
    {"trailing", "1 2", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "malformed"},
    {"unterminated text", R"("abc)", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "malformed"},
    {"no type", R"({"num":1,"den":2})", OPENDAQ_ERR_DESERIALIZE_NO_TYPE, "__type"},
    {"type not text", R"({"__type":5})", OPENDAQ_ERR_DESERIALIZE_NO_TYPE, "not a text"},
    {"unknown type", R"({"__type":"Teapot"})", OPENDAQ_ERR_DESERIALIZE_UNKNOWN_TYPE, "Teapot"},
    {"missing member", R"({"__type":"Ratio","num":1})", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR,
     "\"den\""},
    {"wrong member type", R"({"__type":"Ratio","num":"1","den":2})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be an integer"},
    {"float for integer", R"({"__type":"Ratio","num":1.5,"den":2})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be an integer"},
    {"zero denominator", R"({"__type":"Ratio","num":1,"den":0})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, ""},
    {"huge integer", "123456789012345678901234567890", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR,
     "64-bit"},
    {"integer just past int64", "9223372036854775808", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR,
     "64-bit"},
    {"huge member", R"({"__type":"Ratio","num":18446744073709551615,"den":1})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "64-bit"},
    {"float overflow", "1e999", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, ""},
    {"deep nesting", nested(100000), OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "deeper"},
    {"just too deep", nested(JsonDeserializer::maxNestingDepth + 1),
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "deeper"},
    {"list values not array", R"({"__type":"List","values":{}})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be an array"},
    {"typed list wrong item",
     R"({"__type":"List","itemIntfID":"{B5C52F78-45F9-5C54-9BC1-CA65A46472CB}","values":["x"]})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, ""},
    {"dict entry not object", R"({"__type":"Dict","values":[1]})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be an object"},
    {"dict null key", R"({"__type":"Dict","values":[{"key":null,"value":1}]})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "null"},
    {"complex text", R"({"__type":"ComplexNumber","real":"1","imaginary":0.0})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be a number"},
    {"range text", R"({"__type":"Range","low":"0","high":1})", OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR,
     "must be a number"},
    {"range reversed", R"({"__type":"Range","low":5,"high":1})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, ""},
    {"core type out of range", R"({"__type":"ArgumentInfo","name":"x","type":99})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "core type"},
    {"rule type out of range",
     R"({"__type":"DataRule","ruleType":9,"params":{"__type":"Dict","values":[]}})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "unknown value"},
    {"rule params not dict", R"({"__type":"DataRule","ruleType":1,"params":[1]})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "must be a Dict"},
    {"descriptor unit not unit",
     R"({"__type":"DataDescriptor","sampleType":2,"unit":{"__type":"Ratio","num":1,"den":2}})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "wrong kind"},
    {"descriptor sample type", R"({"__type":"DataDescriptor","sampleType":-1})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "unknown value"},
    {"enumeration without manager", R"({"__type":"Enumeration","typeName":"Mode","value":"Run"})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "type manager"},
    {"callable const not bool",
     R"({"__type":"CallableInfo","arguments":[],"returnType":1,"const":1})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "boolean"},
    {"callable argument not info", R"({"__type":"CallableInfo","arguments":[1],"returnType":1})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, ""},
    {"struct type lengths",
     R"({"__type":"StructType","typeName":"T","names":["a","b"],"types":[]})",
     OPENDAQ_ERR_DESERIALIZE_PARSE_ERROR, "length"},
};

class MalformedTexts : public ::testing::TestWithParam<MalformedCase>
{};

TEST_P(MalformedTexts, FailWithAClearDeserializeError)
{
    const auto& param = GetParam();
    try {
        JsonDeserializer().deserialize(param.text);
        FAIL() << param.label << " was read";
    } catch (const DaqException& error) {
        EXPECT_EQ(error.getErrCode(), param.code) << param.label << ": " << error.what();
        EXPECT_NE(std::string(error.what()).find(param.messagePart), std::string::npos)
            << param.label << ": " << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Json, MalformedTexts, ::testing::ValuesIn(malformedCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             std::string name = info.param.label;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(JsonDeserializer, RestoresPropertyObjectValuesAndBehaviour)
{
    const PropertyObjectPtr back =
        JsonDeserializer().deserialize(toJsonString(settingsObject())).asPtr<IPropertyObject>();
    EXPECT_EQ(back.getClassName(), "Settings");
    EXPECT_EQ(back.getPropertyValue("Rate"), BaseObjectPtr(2000));
    EXPECT_EQ(back.getPropertyValue("RateAlias"), BaseObjectPtr(2000));
    EXPECT_EQ(back.getPropertyValue("Gain"), BaseObjectPtr(2.5));
    EXPECT_EQ(back.getPropertyValue("Trigger.Enabled"), BaseObjectPtr(true));
    EXPECT_EQ(back.getPropertySelectionValue("Range"), BaseObjectPtr("10 V"));
    EXPECT_TRUE(back.getProperty("Gain").getReadOnly());
    // The validator and limits still guard the restored object.
    EXPECT_EQ(back.setPropertyValue("Rate", 5), OPENDAQ_SUCCESS);
    EXPECT_EQ(back.getPropertyValue("Rate"), BaseObjectPtr(5));
    EXPECT_EQ(back.setPropertyValue("Rate", 1000000), OPENDAQ_SUCCESS);
    EXPECT_EQ(back.getPropertyValue("Rate"), BaseObjectPtr(100000));
    EXPECT_THROW(back.setPropertyValue("Gain", 3.0), DaqException);
}

TEST(JsonDeserializer, RestoresCoercers)
{
    const auto object = PropertyObject();
    object.addProperty(PropertyBuilder("Level", ctInt)
                           .setDefaultValue(0)
                           .setCoercer(Coercer("if(value > 10, 10, value)"))
                           .build());
    const std::string json = toJsonString(object);
    EXPECT_NE(json.find("\"coercer\""), std::string::npos) << json;
    const PropertyObjectPtr back = JsonDeserializer().deserialize(json).asPtr<IPropertyObject>();
    EXPECT_EQ(back.getProperty("Level").getCoercer().getEval(), "if(value > 10, 10, value)");
    back.setPropertyValue("Level", 25);
    EXPECT_EQ(back.getPropertyValue("Level"), BaseObjectPtr(10));
}

TEST(JsonDeserializer, AcceptsNestingUpToTheLimit)
{
    EXPECT_NO_THROW(JsonDeserializer().deserialize(nested(JsonDeserializer::maxNestingDepth)));
    // Brackets inside texts do not count.
    EXPECT_NO_THROW(JsonDeserializer().deserialize("\"" + std::string(1000, '[') + "\""));
}

} // namespace
