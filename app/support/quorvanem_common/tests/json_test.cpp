#include "quorvanem/common/json.h"
#include "quorvanem/common/json_access.h"
#include "quorvanem/common/json_nesting.h"
#include "quorvanem/common/ordered_collections.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using common::Json;
using common::JsonError;
using common::parseJson;
using common::writeJson;

class JsonRoundTrip : public testing::TestWithParam<const char*>
{};

// Compact texts as the writer produces them read back and write out unchanged:
// key order, integer versus double and the number texts all survive.
TEST_P(JsonRoundTrip, WritesBackTheSameText)
{
    const std::string text = GetParam();
    EXPECT_EQ(writeJson(parseJson(text)), text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonRoundTrip,
    testing::Values(R"({"__type":"Ratio","num":1,"den":1000})",
                    R"({"__type":"Dict","values":[{"key":"mode","value":"fast"}]})",
                    R"({"__type":"ArgumentInfo","name":"count","type":1})",
                    R"({"__type":"CallableInfo","arguments":[],"returnType":65535,"const":false})",
                    R"({"z":1,"a":2,"m":{"y":true,"b":null}})",
                    R"({"__type":"ComplexNumber","real":1.0,"imaginary":-2.5})",
                    R"([1,1.0,0.25,1e+21,1e-7,123456789012345680000.0,-0.0])",
                    R"([9223372036854775807,-9223372036854775808,18446744073709551615])",
                    R"(["a/b","c/d"])", R"("\"quoted\" \\ back\nslash\u0001")",
                    R"("Grüße µV ℃ 漢字 🎛")", R"({})", R"([])", R"("")", "true", "null"));

TEST(Json, KeepsIntegerAndDoubleKinds)
{
    const Json value = parseJson(R"({"int":1,"double":1.0,"exp":1e2,"big":1e21})");
    EXPECT_TRUE(value["int"].is_number_integer());
    EXPECT_TRUE(value["double"].is_number_float());
    EXPECT_TRUE(value["exp"].is_number_float());
    EXPECT_TRUE(value["big"].is_number_float());

    // Built in code, the kind follows the C++ type.
    EXPECT_EQ(writeJson(Json{{"a", 2}, {"b", 2.0}, {"c", 0.1f}}),
              R"({"a":2,"b":2.0,"c":0.10000000149011612})");
}

TEST(Json, KeepsKeyOrderOfTextAndOfCode)
{
    const Json parsed = parseJson(R"({"zeta":1,"alpha":2,"mid":3})");
    std::string keys;
    for (const auto& [key, _] : parsed.items())
        keys += key + ",";
    EXPECT_EQ(keys, "zeta,alpha,mid,");

    Json built = Json::object();
    built["zeta"] = 1;
    built["alpha"] = 2;
    built["zeta"] = 3; // assignment keeps the first place
    EXPECT_EQ(writeJson(built), R"({"zeta":3,"alpha":2})");
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(writeJson(parseJson(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}

TEST(Json, ReadsWhitespaceAndEscapesAndWritesCompactly)
{
    EXPECT_EQ(writeJson(parseJson(" { \"a\" : [ 1 , 2.50 ] ,\n\"b\":\"\\u00e9\\/\" } ")),
              "{\"a\":[1,2.5],\"b\":\"\xC3\xA9/\"}");
}

TEST(Json, RefusesBadTextWithJsonError)
{
    for (const char* text : {"", "{", "[1,]", "{\"a\":1,}", "// c\n1", "NaN", "Infinity", "'a'",
                             "{a:1}", "01", "1 2", "\"\xC3\x28\"", "\"\xED\xA0\x80\""}) {
        EXPECT_THROW(parseJson(text), JsonError) << text;
        EXPECT_FALSE(common::tryParseJson(text).has_value()) << text;
    }
}

// Lists and objects mixed, `levels` deep, with brackets inside a string on the
// way that must not count.
std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += i % 2 ? "{\"k\":" : "[\"[{\\\"\",";
    text += "0";
    for (int i = levels - 1; i >= 0; --i)
        text += i % 2 ? "}" : "]";
    return text;
}

TEST(JsonNesting, CountsListsAndObjectsButNotBracketsInStrings)
{
    struct Case
    {
        int levels;
        bool deeper;
    };
    for (const auto& [levels, deeper] : {Case{511, false}, Case{512, false}, Case{513, true},
                                         Case{3000, true}, Case{100000, true}}) {
        const auto text = nested(levels);
        EXPECT_EQ(common::jsonNestsDeeperThan(text, common::kMaxJsonNesting), deeper) << levels;
        // The parser refuses what the recursive routines could not carry.
        EXPECT_EQ(common::tryParseJson(text).has_value(), !deeper) << levels;
        EXPECT_TRUE(common::tryParseJsonAtAnyDepth(text).has_value()) << levels;
        if (!deeper)
            EXPECT_EQ(writeJson(parseJson(text)), text) << levels;
        else
            EXPECT_THROW(parseJson(text), common::JsonError) << levels;
    }
    EXPECT_FALSE(common::jsonNestsDeeperThan(R"(["[[[\"{{"])", 1));
}

TEST(Json, RefusesToWriteWhatJsonCannotHold)
{
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(writeJson(Json::array({1, bad})), JsonError);
    }
    EXPECT_THROW(writeJson(Json("\xFF")), JsonError);
    EXPECT_THROW(writeJson(Json{{"\xC0\x80", 1}}), JsonError);
    EXPECT_THROW(writeJson(Json::binary({1, 2})), JsonError);
}

TEST(JsonTextForm, ShowsValuesAsTheScreensDo)
{
    EXPECT_EQ(common::jsonTextForm(parseJson(R"({"a":"b","n":[1,2.0,null,true],"o":{}})")),
              "{a: b, n: [1, 2.0, null, true], o: {}}");
    EXPECT_EQ(common::jsonTextForm(Json("plain")), "plain");
    EXPECT_EQ(common::jsonTextForm(Json(1e-7)), "1e-7");
}

TEST(JsonHash, EqualNumbersOfEitherKindAreOneKey)
{
    common::OrderedJsonMap<std::string> map;
    map[Json(1)] = "int";
    map[Json(1.0)] = "double";
    map[Json("1")] = "text";
    map[parseJson(R"({"k":[1]})")] = "object";
    map[parseJson(R"({"k":[1.0]})")] = "same object";
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.begin()->second, "double");
    EXPECT_EQ(map.at(Json("1")), "text");
    EXPECT_EQ(map.at(parseJson(R"({"k":[1]})")), "same object");
}

TEST(JsonAccess, ReadsMembersOfTheRightKind)
{
    const Json object = parseJson(
        R"({"name":"count","flag":true,"type":1,"real":1.0,"den":1000,"list":[],"map":{},"none":null})");
    EXPECT_EQ(common::requireString(object, "name"), "count");
    EXPECT_TRUE(common::requireBool(object, "flag"));
    EXPECT_EQ(common::requireInt(object, "type"), 1);
    EXPECT_EQ(common::requireDouble(object, "real"), 1.0);
    EXPECT_EQ(common::requireNumber(object, "den"), 1000.0);
    EXPECT_EQ(common::requireNumber(object, "real"), 1.0);
    EXPECT_TRUE(common::requireArray(object, "list").empty());
    EXPECT_TRUE(common::requireObject(object, "map").empty());
    EXPECT_EQ(common::optionalString(object, "none"), std::nullopt);
    EXPECT_EQ(common::optionalInt(object, "absent"), std::nullopt);
    EXPECT_EQ(common::optionalInt(object, "type"), 1);
}

TEST(JsonAccess, NamesTheKeyWhenAMemberIsMissingOrOfTheWrongKind)
{
    const Json object =
        parseJson(R"({"name":5,"imaginary":1,"type":1.5,"big":9223372036854775808})");
    auto messageOf = [](auto read) -> std::string {
        try {
            read();
        } catch (const common::JsonTypeError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf([&] { common::requireString(object, "name"); }),
              "\"name\": expected a text, found an integer");
    EXPECT_EQ(messageOf([&] { common::requireDouble(object, "imaginary"); }),
              "\"imaginary\": expected a double, found an integer");
    EXPECT_EQ(messageOf([&] { common::requireInt(object, "type"); }),
              "\"type\": expected an integer, found a double");
    EXPECT_EQ(messageOf([&] { common::requireInt(object, "returnType"); }),
              "\"returnType\": missing");
    EXPECT_EQ(messageOf([&] { common::requireInt(object, "big"); }),
              "\"big\": integer out of 64-bit range");
    EXPECT_EQ(messageOf([&] { common::requireString(Json::array(), "name"); }),
              "\"name\": expected an object holding it, found a list");
    EXPECT_EQ(messageOf([&] { common::optionalString(object, "name"); }),
              "\"name\": expected a text, found an integer");
}

} // namespace
