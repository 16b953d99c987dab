// The typed value models: JSON to model to JSON and text, the readers'
// failures, equality and the selection arithmetic.

#include "quorvanem/bridge/daq_types.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <quorvanem/common/json_access.h>
#include <string>

using namespace bridge;
using common::Json;

namespace {

using Reader = std::function<DaqTypePtr(const Json&)>;

// Accepts both shapes a list can arrive in: a bare JSON array, or an object whose "values" holds
// the items. The cast gives both branches the common pointer type.
DaqTypePtr readList(const Json& json)
{
    return json.is_array() ? DaqTypePtr(DaqList::fromList(json)) : DaqList::fromMap(json);
}

DaqTypePtr readDictionary(const Json& json)
{
    return DaqDictionary::fromMap(json);
}

DaqTypePtr readStruct(const Json& json)
{
    return DaqStruct::fromMap(json);
}

DaqTypePtr readCallable(const Json& json)
{
    return DaqCallableInfo::fromMap(json);
}

DaqTypePtr readArgument(const Json& json)
{
    return DaqArgumentInfo::fromMap(json);
}

// The reader can also be given a unit, as later tests do. The wrapper settles on the call with
// JSON alone, which is the signature that Reader needs.
DaqTypePtr readRatio(const Json& json)
{
    return DaqRatio::fromMap(json);
}

DaqTypePtr readComplex(const Json& json)
{
    return DaqComplexNumber::fromMap(json);
}

DaqTypePtr readRange(const Json& json)
{
    return DaqRange::fromMap(json);
}

// The second argument is where the enumerators would come from. An empty object leaves the model
// without any, so these rows cover just the value and the type name.
DaqTypePtr readEnumeration(const Json& json)
{
    return DaqEnumeration::fromMap(json, Json::object());
}

DaqTypePtr readFunction(const Json& json)
{
    return DaqFunction::fromMap(json);
}

// One row of the round trip table: input is parsed and handed to read, then the model's toMap is
// compared with written and its toString with text.
struct RoundTrip
{
    // Becomes the last part of the test's name, so it must be unique within the table and use only
    // letters, digits and underscores.
    const char* name;
    Reader read;
    // Where written is empty this text is compared with the output character by character, so it
    // must already have the writer's spacing, key order and number forms.
    const char* input;
    // The JSON that toMap writes; empty: the input itself.
    const char* written;
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. A failing case is then reported by its name instead of by the raw bytes of the
// struct.
void PrintTo(const RoundTrip& row, std::ostream* out)
{
    *out << row.name;
}

class DaqRoundTrip : public ::testing::TestWithParam<RoundTrip>
{};

// Runs once for each row of roundTrips and checks three things in turn: that a model comes back,
// the JSON it writes, and the text it shows.
TEST_P(DaqRoundTrip, ReadsWritesAndShows)
{
    const auto& row = GetParam();
    const auto model = row.read(common::parseJson(row.input));
    // Fatal on purpose, because the lines below dereference the model.
    ASSERT_TRUE(model);
    // Looks at the first character, so an empty string selects the input as the expected output.
    const std::string written = *row.written ? row.written : row.input;
    EXPECT_EQ(common::writeJson(model->toMap()), written);
    EXPECT_EQ(model->toString(), row.text);
}

// Number texts count, not just values: -2.0 keeps its ".0" and 1000 gains none. Numbers show as
// value, space and unit, so without a unit the space stays and a list joined by commas reads "1
// ,2.5 ,True,a". In the row with a repeated key, a=1, n=null, b=2, a=3 becomes a=3, b=2: null is
// dropped and the later value takes the earlier place. A list object read as a dictionary gets the
// positions 0 and 1 as keys.
const RoundTrip roundTrips[] = {
    {"Ratio", readRatio, R"({"__type":"Ratio","num":1,"den":1000})", "",
     R"({"num": 1, "den": 1000})"},
    {"RatioOfFloats", readRatio, R"({"__type":"Ratio","num":0.5,"den":2})", "",
     R"({"num": 0.5, "den": 2})"},
    {"Complex", readComplex, R"({"__type":"ComplexNumber","real":1.5,"imaginary":-2.0})", "",
     "1.5 + -2.0i"},
    {"Range", readRange, R"({"__type":"Range","low":0,"high":10})", "",
     R"({"low": 0, "high": 10})"},
    {"EnumerationWithoutEnumerators", readEnumeration,
     R"({"__type":"Enumeration","value":"Ok","typeName":"ComponentStatusType"})",
     R"({"__type":"Enumeration","typeName":"ComponentStatusType","value":"Ok"})",
     "ComponentStatusType.Ok"},
    {"DictOfOneText", readDictionary,
     R"({"__type":"Dict","values":[{"key":"mode","value":"fast"}]})", "",
     R"([{"key":"mode","value":"fast"}])"},
    {"DictOfEveryScalarKind", readDictionary,
     R"({"__type":"Dict","values":[{"key":"a","value":1},{"key":"b","value":2.5},{"key":"c","value":"x"},)"
     R"({"key":"d","value":true},{"key":"e","value":[1,2]},)"
     R"({"key":"f","value":{"__type":"Dict","values":[{"key":1,"value":false}]}}]})",
     "",
     R"([{"key":"a","value":1},{"key":"b","value":2.5},{"key":"c","value":"x"},{"key":"d","value":true},)"
     R"({"key":"e","value":[1,2]},{"key":"f","value":{"__type":"Dict","values":[{"key":1,"value":false}]}}])"},
    // Kinds a dictionary keeps as entries, so that writing it back loses none.
    {"DictKeepsRatiosListsAndComplexNumbers", readDictionary,
     R"({"__type":"Dict","values":[{"key":"r","value":{"__type":"Ratio","num":1,"den":2}},)"
     R"({"key":"c","value":{"__type":"ComplexNumber","real":1.0,"imaginary":0.0}},)"
     R"({"key":"l","value":{"__type":"List","values":[3]}}]})",
     R"({"__type":"Dict","values":[{"key":"r","value":{"__type":"Ratio","num":1,"den":2}},)"
     R"({"key":"c","value":{"__type":"ComplexNumber","real":1.0,"imaginary":0.0}},)"
     R"({"key":"l","value":[3]}]})",
     R"([{"key":"r","value":{"__type":"Ratio","num":1,"den":2}},)"
     R"({"key":"c","value":{"__type":"ComplexNumber","real":1.0,"imaginary":0.0}},{"key":"l","value":[3]}])"},
    {"DictDropsNullAndKeepsFirstPlaceOfARepeatedKey", readDictionary,
     R"({"__type":"Dict","values":[{"key":"a","value":1},{"key":"n","value":null},{"key":"b","value":2},)"
     R"({"key":"a","value":3}]})",
     R"({"__type":"Dict","values":[{"key":"a","value":3},{"key":"b","value":2}]})",
     R"([{"key":"a","value":3},{"key":"b","value":2}])"},
    {"ListObjectReadAsDictionaryByPosition", readDictionary,
     R"({"__type":"List","values":[10,20]})",
     R"({"__type":"Dict","values":[{"key":0,"value":10},{"key":1,"value":20}]})",
     R"([{"key":0,"value":10},{"key":1,"value":20}])"},
    {"DictWithFunctionBlockTypeAndEnumeration", readDictionary,
     R"({"__type":"Dict","values":[{"key":"t","value":{"__type":"FunctionBlockType","id":"QNStatistics",)"
     R"("name":"Statistics","description":"d"}},{"key":"s","value":{"__type":"Enumeration","value":"Ok",)"
     R"("typeName":"ComponentStatusType"}}]})",
     R"({"__type":"Dict","values":[{"key":"t","value":{"__type":"FunctionBlockType","id":"QNStatistics",)"
     R"("name":"Statistics","description":"d"}},{"key":"s","value":{"__type":"Enumeration",)"
     R"("typeName":"ComponentStatusType","value":"Ok"}}]})",
     R"([{"key":"t","value":{"__type":"FunctionBlockType","id":"QNStatistics","name":"Statistics",)"
     R"("description":"d"}},{"key":"s","value":{"__type":"Enumeration","typeName":"ComponentStatusType",)"
     R"("value":"Ok"}}])"},
    {"ListOfMixedItemsSkipsNullAndNestedArrays", readList,
     R"([1,2.5,true,"a",null,[1],{"__type":"Ratio","num":1,"den":3}])",
     R"([1,2.5,true,"a",{"__type":"Ratio","num":1,"den":3}])",
     R"(1 ,2.5 ,True,a,{"num": 1, "den": 3})"},
    {"ListFromValuesText", readList, R"({"__type":"List","itemIntfID":"{x}","values":"[1,2]"})",
     "[1,2]", "1 ,2 "},
    {"ListFromTextOfAListObject", readList,
     R"({"__type":"List","itemIntfID":"{outer}","values":"{\"__type\":\"List\",\"values\":[7]}"})",
     "[7]", "7 "},
    {"StructWithoutTypeNameKeepsKeyOrder", readStruct,
     R"({"__type":"Struct","b":1,"a":"x","c":[1,2]})", "", "[{b: 1}, {a: x}, {c: [1, 2]}]"},
    {"StructWithDictFields", readStruct,
     R"({"__type":"Struct","typeName":"Point","fields":{"__type":"Dict","values":[{"key":"x","value":1}]}})",
     "", R"([{"key":"x","value":1}])"},
    // List fields are written in their serialised form, so the struct reads back.
    {"StructWithListFields", readStruct,
     R"({"__type":"Struct","typeName":"Pair","fields":{"__type":"List","values":[1,2]}})", "",
     "1 ,2 "},
    {"ArgumentInfo", readArgument, R"({"__type":"ArgumentInfo","name":"count","type":1})", "",
     "Int count"},
    {"ArgumentTypeFourteenIsWrittenAs65535", readArgument,
     R"({"__type":"ArgumentInfo","name":"x","type":14})",
     R"({"__type":"ArgumentInfo","name":"x","type":65535})", "Undefined x"},
    {"CallableWithoutArguments", readCallable,
     R"({"__type":"CallableInfo","arguments":[],"returnType":65535,"const":false})", "",
     "() --> void"},
    {"CallableWithArguments", readCallable,
     R"({"__type":"CallableInfo","arguments":[{"__type":"ArgumentInfo","name":"gain","type":2},)"
     R"({"__type":"ArgumentInfo","name":"name","type":3}],"returnType":1,"const":true})",
     "", "(Float gain, String name) --> ctInt"},
    {"CallableArgumentsAsListObject", readCallable,
     R"({"__type":"CallableInfo","arguments":{"__type":"List","values":[{"__type":"ArgumentInfo",)"
     R"("name":"n","type":1}]},"returnType":0})",
     R"({"__type":"CallableInfo","arguments":[{"__type":"ArgumentInfo","name":"n","type":1}],)"
     R"("returnType":0,"const":false})",
     "(Int n) --> ctBool"},
    {"FunctionShowsItsCallable", readFunction, R"({"returnType":1})",
     R"({"__type":"Function","callableInfo":{"__type":"CallableInfo","arguments":[],"returnType":1,)"
     R"("const":false}})",
     "() --> ctInt"},
};

// The lambda takes the case name from the row, giving names such as
// Models/DaqRoundTrip.ReadsWritesAndShows/Ratio that can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Models, DaqRoundTrip, ::testing::ValuesIn(roundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// One value for each catch clause in the failure test, so that a row states which exception type
// it expects.
enum class Fails
{
    unimplemented,
    // Raised in the table when a callable's "arguments" is a text, neither an array nor a list
    // object.
    typeError,
    // A field is missing or holds another JSON type than the reader asks for.
    jsonType,
    // A number beyond the known core types, such as 15.
    outOfRange,
    // Text that is meant to hold JSON but does not parse.
    syntax,
};

// One row of the failure table: read is called with the parsed input and has to throw the
// exception that kind stands for.
struct Failure
{
    const char* name;
    Reader read;
    // Must itself be valid JSON, because it is parsed before the reader is called. Broken JSON can
    // therefore appear just inside a string, as "[1," does in ListValuesTextNotJson.
    const char* input;
    Fails kind;
    // The whole message; empty: not compared.
    const char* message;
};

void PrintTo(const Failure& row, std::ostream* out)
{
    *out << row.name;
}

class DaqReaderFailure : public ::testing::TestWithParam<Failure>
{};

// The catch clause that is entered identifies the actual kind, which is then compared with the
// expected one. The message is compared in full for the first two kinds and searched for a part in
// JSON type errors, where rows give the field name; the last two kinds compare no text.
TEST_P(DaqReaderFailure, RaisesItsKindAndText)
{
    const auto& row = GetParam();
    // Stays outside the try block, so that a mistake in a row's own JSON is not taken for the
    // failure under test.
    const Json input = common::parseJson(row.input);
    try {
        (void)row.read(input);
        // Reached when the reader returns normally, which is a failure for each row here.
        FAIL() << "no error";
    } catch (const DaqUnimplementedError& error) {
        EXPECT_EQ(row.kind, Fails::unimplemented) << error.what();
        if (*row.message) {
            EXPECT_STREQ(error.what(), row.message);
        }
    } catch (const DaqTypeError& error) {
        EXPECT_EQ(row.kind, Fails::typeError) << error.what();
        if (*row.message) {
            EXPECT_STREQ(error.what(), row.message);
        }
    } catch (const common::JsonTypeError& error) {
        // The handlers are tried from top to bottom, so a specific type has to stand ahead of any
        // base class it may have.
        EXPECT_EQ(row.kind, Fails::jsonType) << error.what();
        if (*row.message) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << error.what();
        }
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(row.kind, Fails::outOfRange) << error.what();
    } catch (const common::JsonError& error) {
        EXPECT_EQ(row.kind, Fails::syntax) << error.what();
    }
}

// Pairs well with the round trip rows to show the borders. A ratio takes 1 as well as 0.5, but a
// complex number insists on a literal with a fraction, so 1 fails where 1.0 passes. Core type 14
// is still read and 15 is not. An object without "__type" is reported as null, and the kind
// "Dictionary" is refused because the reader expects "Dict".
const Failure failures[] = {
    {"ListEnumeration", readList, R"([{"__type":"Enumeration","value":"a","typeName":"t"}])",
     Fails::unimplemented, "Enumeration is not supported"},
    {"ListUnknownKind", readList, R"([{"__type":"Widget"}])", Fails::unimplemented,
     "Widget is not supported"},
    {"ListMissingKind", readList, R"([{"a":1}])", Fails::unimplemented, "null is not supported"},
    {"ListValuesNumber", readList, R"({"__type":"List","values":5})", Fails::unimplemented,
     "Invalid type for DaqList"},
    {"ListValuesTextNotJson", readList, R"({"__type":"List","values":"[1,"})", Fails::syntax, ""},
    {"DictionaryUnknownKind", readDictionary, R"({"__type":"Dictionary","values":[]})",
     Fails::unimplemented, "Map extension asDaqType() => Dictionary is not supported"},
    {"DictionaryMissingKind", readDictionary, R"({"values":[]})", Fails::unimplemented,
     "Map extension asDaqType() => null is not supported"},
    {"StructFieldsOfAnotherKind", readStruct,
     R"({"__type":"Struct","typeName":"T","fields":{"__type":"Ratio","num":1,"den":2}})",
     Fails::unimplemented, "Ratio not implemented yet"},
    {"CallableArgumentsText", readCallable, R"({"arguments":"x","returnType":1})", Fails::typeError,
     "Invalid type for arguments: x"},
    {"CallableWithoutReturnType", readCallable, R"({"arguments":[]})", Fails::jsonType,
     "returnType"},
    {"CallableArgumentNotAnObject", readCallable, R"({"arguments":[1],"returnType":1})",
     Fails::jsonType, "arguments"},
    {"CallableListItemNotAnArgument", readCallable,
     R"({"arguments":{"__type":"List","values":[1]},"returnType":1})", Fails::jsonType,
     "arguments"},
    {"CoreTypeAbove14", readArgument, R"({"name":"x","type":15})", Fails::outOfRange, ""},
    {"RealAsIntegerLiteral", readComplex, R"({"real":1,"imaginary":0.0})", Fails::jsonType, "real"},
    {"ImaginaryAsIntegerLiteral", readComplex, R"({"real":1.0,"imaginary":2})", Fails::jsonType,
     "imaginary"},
    {"RatioTextNumerator", readRatio, R"({"num":"1","den":2})", Fails::jsonType, "num"},
    {"RangeWithoutHigh", readRange, R"({"low":0})", Fails::jsonType, "high"},
    {"EnumerationValueNotText", readEnumeration, R"({"value":1,"typeName":"t"})", Fails::jsonType,
     "value"},
    {"ArgumentNameNotText", readArgument, R"({"name":3,"type":1})", Fails::jsonType, "name"},
};

// The prefix Models can be used again because the suite it is joined with differs.
INSTANTIATE_TEST_SUITE_P(Models, DaqReaderFailure, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns the concrete list type, which the tests need for elementType and toSerializedMap; the
// text must be a JSON array.
std::shared_ptr<const DaqList> listOf(const char* json)
{
    return DaqList::fromList(common::parseJson(json));
}

// Kept as JSON because the readers take units in that form. It is parsed before main runs, so a
// malformed text here would end the program before the first test.
const Json voltUnit = common::parseJson(R"({"symbol":"V","name":"volt","quantity":"voltage"})");
// A symbol alone is enough for a unit; name and quantity may be left out.
const Json msUnit = common::parseJson(R"({"symbol":"ms"})");

// Two numbers read as undefined, 14 and 65535, but one is written: 14 goes in and 65535 comes out.
// The range ends there, with 13 the last number that has a type of its own.
TEST(DaqCoreType, ReadsAndWritesTheUndefinedNumber)
{
    EXPECT_EQ(coreTypeFromNumber(65535), CoreType::ctUndefined);
    EXPECT_EQ(coreTypeFromNumber(14), CoreType::ctUndefined);
    EXPECT_EQ(coreTypeFromNumber(13), CoreType::ctEnumeration);
    EXPECT_EQ(coreTypeNumber(CoreType::ctUndefined), 65535);
    EXPECT_EQ(coreTypeText(CoreType::ctBinaryData), "CoreType.ctBinaryData");
    EXPECT_THROW(coreTypeFromNumber(-1), std::out_of_range);

    // "arguments" may be missing, unlike "returnType", whose absence is an error in the failure
    // table.
    const auto callable = DaqCallableInfo::fromMap(common::parseJson(R"({"returnType":65535})"));
    EXPECT_EQ(callable->returnType(), CoreType::ctUndefined);
    EXPECT_EQ(callable->toMap()["returnType"], 65535);
}

TEST(DaqScalars, TextFormsWithUnitAndSelection)
{
    EXPECT_EQ(DaqString::fromMap("10", std::nullopt, msUnit)->toString(), "10ms");
    // The argument order differs from DaqString: here the selection and the unit come first and
    // the value last.
    EXPECT_EQ(DaqFloat::fromMap(std::nullopt, msUnit, 10.0)->toString(), "10.0 ms");
    EXPECT_EQ(DaqFloat::fromMap(std::nullopt, voltUnit, 1.5)->toString(), "1.5 V");
    EXPECT_EQ(DaqFloat(2.0).toString(), "2.0 ");
    // The exponent has no padding zero, unlike printf, which would give 1e-07.
    EXPECT_EQ(DaqFloat(1e-7).toString(), "1e-7 ");
    EXPECT_EQ(DaqInteger::from(7, QString(), voltUnit)->toString(), "7 V");
    // With a list as selection the value is a position from zero, so 1 shows the second entry,
    // "fast".
    EXPECT_EQ(DaqInteger::from(1, QStringLiteral(R"(["slow","fast"])"))->toString(), "fast ");
    // An empty dictionary gives an empty text, without even the space that otherwise stands before
    // the unit.
    EXPECT_EQ(DaqInteger::from(3, QStringLiteral(R"({"__type":"Dict","values":[]})"))->toString(),
              "");
    // With a dictionary the value is looked up as a key, so 2 finds "b"; position plays no part.
    EXPECT_EQ(
        DaqInteger::from(2, QStringLiteral(R"({"__type":"Dict","values":[{"key":2,"value":"b"}]})"))
            ->toString(),
        "b ");
    // The dictionary has entries but no key 5, which shows as null instead of raising an error.
    EXPECT_EQ(
        DaqInteger::from(5, QStringLiteral(R"({"__type":"Dict","values":[{"key":2,"value":"b"}]})"))
            ->toString(),
        "null ");
    EXPECT_EQ(DaqBoolean(true).toString(), "True");
    EXPECT_EQ(DaqBoolean(false).toString(), "False");
    // A string's toMap gives a bare JSON string, not an object; the inner quote is escaped by the
    // writer.
    EXPECT_EQ(common::writeJson(DaqString("a\"b").toMap()), R"("a\"b")");
}

TEST(DaqScalars, AnIntegerIsWrittenWithAllItsBits)
{
    // 2^62 + 1 needs 63 bits, more than the 53 a double holds. Passing through a double would lose
    // the final 1 and end in 904 instead of 905.
    const std::int64_t big = (std::int64_t{1} << 62) + 1;
    EXPECT_EQ(common::writeJson(DaqInteger(big).toMap()), "4611686018427387905");
    // The smallest value has no positive counterpart in 64 bits, so a writer that negates first
    // would overflow here.
    EXPECT_EQ(common::writeJson(DaqInteger(std::numeric_limits<std::int64_t>::min()).toMap()),
              "-9223372036854775808");
}

TEST(DaqScalars, SelectionTexts)
{
    // An empty text and an absent one mean the same: no selection at all.
    EXPECT_FALSE(DaqInteger::from(1, QString())->selectionValues());
    EXPECT_FALSE(DaqInteger::from(1, std::nullopt)->selectionValues());
    // The text "5" is valid JSON but neither a list nor a dictionary, so this is a different error
    // from the broken text below, which fails while being parsed.
    try {
        (void)DaqString::fromMap(QStringLiteral("a"), QStringLiteral("5"), std::nullopt);
        FAIL() << "no error";
    } catch (const DaqUnimplementedError& error) {
        EXPECT_STREQ(error.what(), "Possible values are not DaqDictionary or DaqList type");
    }
    EXPECT_THROW((void)DaqFloat::fromMap(QStringLiteral("[1,"), std::nullopt, 1.0),
                 common::JsonError);
    // A dictionary without entries still counts as a selection; it is not the same as having none.
    EXPECT_EQ(DaqInteger::from(1, QStringLiteral(R"({"__type":"Dict","values":[]})"))
                  ->selectionValues()
                  ->kind(),
              DaqKind::dictionary);
}

// Without a selection the integer itself is converted. With one, the value first picks an entry:
// position 1 of [0.5,2.5] gives 2.5, and key 2 finds the text " 7 ", whose surrounding blanks do
// not stop it from being read as 7.
TEST(DaqScalars, ToDoubleReadsTheSelection)
{
    EXPECT_DOUBLE_EQ(DaqInteger(4).toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(DaqInteger::from(1, QStringLiteral("[0.5,2.5]"))->toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(
        DaqInteger::from(2,
                         QStringLiteral(R"({"__type":"Dict","values":[{"key":2,"value":" 7 "}]})"))
            ->toDouble(),
        7.0);
    // An unknown key throws here although toString answers such a key with text. Which exception
    // it is remains open in this check.
    EXPECT_ANY_THROW(
        (void)DaqInteger::from(9, QStringLiteral(R"({"__type":"Dict","values":[]})"))->toDouble());
    // A two-entry list has the positions 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW((void)DaqInteger::from(2, QStringLiteral("[0.5,2.5]"))->toDouble(),
                 std::out_of_range);
    // The constructor takes any model as selection, so a boolean gets in without an error. It is
    // refused later, when the selection is used.
    const DaqInteger odd(0, std::make_shared<const DaqBoolean>(true));
    EXPECT_THROW((void)odd.toDouble(), DaqUnimplementedError);
    EXPECT_THROW((void)odd.toString(), DaqUnimplementedError);
}

// copyWith changes the value it is given and carries the rest over; std::nullopt leaves the value
// as it was.
TEST(DaqScalars, CopyWithKeepsUnitAndSelection)
{
    const auto integer = DaqInteger::from(0, QStringLiteral(R"(["a","b"])"), voltUnit);
    const auto changed = integer->copyWith(1);
    EXPECT_EQ(changed->value(), 1);
    EXPECT_EQ(changed->selectionValues(), integer->selectionValues());
    EXPECT_EQ(changed->unit()->symbol, "V");
    EXPECT_EQ(DaqFloat(1.5, DaqUnit{"s"}).copyWith(std::nullopt)->value(), 1.5);
    EXPECT_EQ(DaqString("a", DaqUnit{"s"}).copyWith("b")->toString(), "bs");
    // The first object holds the value and the second the description with the enumerators. Their
    // numbers do not decide the text, which is type name, dot and value.
    const auto enumeration = DaqEnumeration::fromMap(
        common::parseJson(R"({"value":"Ok","typeName":"T"})"),
        common::parseJson(
            R"({"enumerators":{"__type":"Dict","values":[{"key":"Ok","value":0},{"key":"Error","value":1}]}})"));
    // Fatal, because the next line reads the first entry, which an empty container would not have.
    ASSERT_EQ(enumeration->enumerators().size(), 2u);
    EXPECT_EQ(enumeration->enumerators().begin()->first, "Ok");
    EXPECT_EQ(enumeration->copyWith(QStringLiteral("Error"))->toString(), "T.Error");
    EXPECT_EQ(enumeration->copyWith(std::nullopt)->enumerators().size(), 2u);
    const auto ratio = DaqRatio::fromMap(common::parseJson(R"({"num":1,"den":2})"), msUnit);
    EXPECT_EQ(ratio->copyWith(3, 4)->unit()->symbol, "ms");
}

// Units and selections are left out of the comparison, but the kind is not: integer 3 and float
// 3.0 differ.
TEST(DaqScalars, EqualityByValueOnly)
{
    EXPECT_TRUE(DaqInteger(3) == DaqInteger(3, {}, DaqUnit{"V"}));
    EXPECT_FALSE(DaqInteger(3) == DaqFloat(3.0));
    EXPECT_TRUE(DaqString("a") == DaqString("a", DaqUnit{"ms"}));
    // Follows the floating-point rule that NaN equals nothing, so even comparing the object with
    // itself gives false.
    const DaqFloat nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(DaqBoolean(true) == DaqBoolean(true));
    EXPECT_EQ(DaqBoolean(true).hash(), DaqBoolean(true).hash());
    // 0.0 and -0.0 compare equal, so their hashes must match too, although their bit patterns
    // differ; otherwise a hash container could hold both.
    EXPECT_EQ(DaqFloat(0.0).hash(), DaqFloat(-0.0).hash());
    // Ranges compare by identity: one equals itself, but not a second range with the same bounds.
    const DaqRange range(0, 1);
    EXPECT_TRUE(range == range);
    EXPECT_FALSE(range == DaqRange(0, 1));
}

// Lists compare in order, item by item: a reordered or emptied list is an edit.
TEST(DaqLists, EqualityFollowsOrderAndCount)
{
    EXPECT_FALSE(*listOf("[1,2]") == *listOf("[2,1]"));
    // Two equal items must not cancel out, as they would if item hashes were merged by exclusive
    // or.
    EXPECT_FALSE(*listOf("[5,5]") == *listOf("[]"));
    EXPECT_TRUE(*listOf("[1,\"a\",true]") == *listOf("[1,\"a\",true]"));
    EXPECT_EQ(listOf("[1,2]")->hash(), listOf("[1,2]")->hash());
    // Unequal lists may share a hash in general; this pair shows that the position of an item
    // enters the result.
    EXPECT_NE(listOf("[1,2]")->hash(), listOf("[2,1]")->hash());
    // The shorter list matches the start of the longer one, so the counts have to be compared as
    // well.
    EXPECT_FALSE(*listOf("[1]") == *listOf("[1,1]"));
}

// The element type comes from the interface id if it is a known one, as with the empty list here.
// With no id given, the items decide; with neither, or with an unknown id, there is no type.
TEST(DaqLists, ElementTypeAndSerialisedForm)
{
    EXPECT_EQ(DaqList({}, QStringLiteral("{b5c52f78-45f9-5c54-9bc1-ca65a46472cb}")).elementType(),
              DaqKind::integer);
    EXPECT_EQ(listOf("[\"a\"]")->elementType(), DaqKind::string);
    EXPECT_EQ(listOf("[]")->elementType(), std::nullopt);
    EXPECT_EQ(DaqList({}, QStringLiteral("{other}")).elementType(), std::nullopt);
    // The id is recognised with or without braces and in lower case as well, although the
    // serialised form below has upper case.
    EXPECT_EQ(daqTypeForIntfId(QStringLiteral("b5c52f78-45f9-5c54-9bc1-ca65a46472cb")),
              DaqKind::integer);
    EXPECT_EQ(daqTypeForIntfId(QString::fromLatin1(booleanIntfId)), DaqKind::boolean);
    EXPECT_EQ(daqTypeForIntfId(std::nullopt), std::nullopt);

    const auto list =
        DaqList::fromList(common::parseJson("[1,2]"), QString::fromLatin1(integerIntfId));
    EXPECT_EQ(
        common::writeJson(list->toSerializedMap()),
        R"({"__type":"List","itemIntfID":"{B5C52F78-45F9-5C54-9BC1-CA65A46472CB}","values":[1,2]})");
    // Without an interface id the key is left out of the object, not written as null.
    EXPECT_EQ(common::writeJson(DaqList({}).toSerializedMap()), R"({"__type":"List","values":[]})");
}

TEST(DaqDictionaries, LookUpByRawKeyAndSerialise)
{
    const auto dictionary = DaqDictionary::fromMap(common::parseJson(
        R"({"__type":"Dict","keyIntfID":"{k}","valueIntfID":"{v}","values":[)"
        R"({"key":"ComponentStatus","value":{"__type":"Enumeration","value":"Ok","typeName":"ComponentStatusType"}},)"
        R"({"key":2,"value":"two"}]})"));
    // find returns the general model type, so the cast is needed to reach value().
    const auto status =
        daqCast<DaqEnumeration>(dictionary->find(QStringLiteral("ComponentStatus")));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value(), "Ok");
    EXPECT_EQ(dictionary->find(Json(2))->toString(), "two");
    // Numeric keys match by value, so 2.0 finds the entry stored under 2.
    EXPECT_EQ(dictionary->find(Json(2.0))->toString(), "two");
    EXPECT_FALSE(dictionary->find(QStringLiteral("missing")));
    EXPECT_EQ(dictionary->entries().begin()->first, "ComponentStatus");
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // a prefix. The entries after it are not compared.
    EXPECT_EQ(common::writeJson(dictionary->toSerializedMap())
                  .rfind(R"({"__type":"Dict","keyIntfID":"{k}","valueIntfID":"{v}","values":[)", 0),
              0u);
    // A list read as a dictionary gets positions as keys, so there is no key interface id to
    // report.
    EXPECT_FALSE(DaqDictionary::fromMap(common::parseJson(R"({"__type":"List","values":[1]})"))
                     ->keyIntfId());
}

// The first argument replaces the fields and the second the values; std::nullopt keeps that part.
TEST(DaqStructs, CopyWithReplacesWhatIsGiven)
{
    const auto read = DaqStruct::fromMap(common::parseJson(R"({"__type":"Struct","a":1})"));
    DaqStruct::Values values;
    values.insert_or_assign("b", Json(2));
    // The given values replace the old set as a whole and are not merged into it, so "a" is gone
    // from the output.
    const auto changed = read->copyWith(std::nullopt, values);
    EXPECT_EQ(common::writeJson(changed->toMap()), R"({"__type":"Struct","b":2})");
    EXPECT_EQ(changed->type(), "Struct");
    const auto withFields = read->copyWith(DaqTypePtr(listOf("[1]")), std::nullopt);
    EXPECT_EQ(withFields->values().size(), 1u);
    EXPECT_TRUE(withFields->fields());
}

// Numbers, texts and ratios can carry a unit, while booleans and lists report none. A unit without
// a symbol gets an empty one, but a name that is present must be a text.
TEST(DaqModels, UnitOnlyOnNumbersTextsAndRatios)
{
    EXPECT_EQ(DaqUnit::fromMap(common::parseJson("{}")).symbol, "");
    EXPECT_THROW(DaqUnit::fromMap(common::parseJson(R"({"symbol":"V","name":1})")),
                 common::JsonTypeError);
    EXPECT_FALSE(DaqBoolean(true).unit());
    EXPECT_FALSE(listOf("[1]")->unit());
    EXPECT_EQ(
        DaqRatio::fromMap(common::parseJson(R"({"num":1,"den":2})"), voltUnit)->unit()->symbol,
        "V");
    EXPECT_EQ(common::writeJson(DaqFunctionBlockType("id", "n", "d").toMap()),
              R"({"__type":"FunctionBlockType","id":"id","name":"n","description":"d"})");
}

} // namespace
