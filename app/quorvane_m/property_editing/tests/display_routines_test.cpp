#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/property_display.h"

#include <gtest/gtest.h>

namespace {

using namespace property_editing;
using bridge::NodeProperty;
using common::Json;

NodeProperty property(QString name, QString value, QString type, QString selection = {},
                      std::optional<Json> unit = {})
{
    return NodeProperty(std::move(name), std::move(value), std::move(type), false,
                        std::move(selection), std::move(unit));
}

Json unit(const char* symbol)
{
    return Json{{"symbol", symbol}};
}

TEST(DisplayRoutines, ResolveSelectionValue)
{
    const auto list = decodeSelectionValues(R"(["low", "high"])");
    EXPECT_EQ(displayText(resolveSelectionValue(Json(1), list)), "high");
    EXPECT_EQ(displayText(resolveSelectionValue(Json(5), list)), "5") << "out of range: itself";
    EXPECT_EQ(displayText(resolveSelectionValue(Json("1"), list)), "high") << "index from text";
    EXPECT_EQ(displayText(resolveSelectionValue(Json(1), bridge::DaqTypePtr())), "1");
    // A dictionary keyed by the text "1" is found through the value's text form.
    const auto byText =
        decodeSelectionValues(R"({"__type": "Dict", "values": [{"key": "1", "value": "one"}]})");
    ASSERT_TRUE(byText);
    EXPECT_EQ(displayText(resolveSelectionValue(Json(1), byText)), "one");
    const auto byNumber =
        decodeSelectionValues(R"({"__type": "Dict", "values": [{"key": 2, "value": 2.5}]})");
    EXPECT_EQ(displayText(resolveSelectionValue(Json("2"), byNumber)), "2.5") << "by the index";
    // Plain JSON entries stay as they are.
    const Json plainList = Json::array({Json{{"a", 1}}, "b"});
    EXPECT_EQ(resolveSelectionValue(Json(0), plainList), (Json{{"a", 1}}));
    EXPECT_EQ(resolveSelectionValue(Json(1), Json{{"1", "x"}}), Json("x"));
    EXPECT_EQ(resolveSelectionValue(Json(7), Json{{"1", "x"}}), Json(7));
}

TEST(DisplayRoutines, DecodeSelectionValuesGivesNullForAnythingButAListOrDictionary)
{
    for (const char* text : {"", "12", "no json", "\"text\""})
        EXPECT_EQ(decodeSelectionValues(text), nullptr) << text;
    EXPECT_TRUE(bridge::daqCast<bridge::DaqList>(decodeSelectionValues("[1, 2]")));
}

TEST(DisplayRoutines, IsConstCallable)
{
    const QString constInfo = R"({"arguments": [], "returnType": 1, "const": true})";
    const QString plainInfo = R"({"arguments": [], "returnType": 1, "const": false})";
    EXPECT_TRUE(isConstCallable(property("F", constInfo, "func")));
    EXPECT_TRUE(isConstCallable(property("P", constInfo, "proc")));
    EXPECT_FALSE(isConstCallable(property("F", plainInfo, "func")));
    EXPECT_FALSE(isConstCallable(property("F", "", "func")));
    EXPECT_FALSE(isConstCallable(property("F", "{broken", "func")));
    EXPECT_FALSE(isConstCallable(property("S", constInfo, "string")));
}

TEST(DisplayRoutines, StructDictAndListEntries)
{
    const auto plain = bridge::DaqStruct::fromMap(
        common::parseJson(R"({"__type": "Point", "X": 1.0, "Label": "p", "On": true})"));
    EXPECT_EQ(daqStructDisplayEntries(*plain),
              (DisplayEntries{{"X", "1.0"}, {"Label", "p"}, {"On", "true"}}));
    const auto typed = bridge::DaqStruct::fromMap(common::parseJson(
        R"({"__type": "Struct", "typeName": "Point", "fields": {"__type": "Dict", "values": [{"key": "X", "value": 2}]}})"));
    EXPECT_EQ(daqStructDisplayEntries(*typed), (DisplayEntries{{"X", "2"}}));
    const auto listed = bridge::DaqStruct::fromMap(common::parseJson(
        R"({"__type": "Struct", "typeName": "Point", "fields": {"__type": "List", "values": [1]}})"));
    EXPECT_THROW(daqStructDisplayEntries(*listed), std::invalid_argument);
    const auto list = bridge::DaqList::fromList(common::parseJson(R"(["a", 1, 2.0, false])"));
    EXPECT_EQ(daqListDisplayItems(*list), (std::vector<QString>{"a", "1", "2.0", "false"}));
}

TEST(DisplayRoutines, FindNodePropertyByPath)
{
    auto settings = property("Settings", "", "object");
    settings.children = {property("Gain", "2", "int"), property("Mode", "a", "string")};
    const std::vector<NodeProperty> list{property("Rate", "1", "int"), settings};
    ASSERT_NE(findNodePropertyByPath(list, "Settings.Mode"), nullptr);
    EXPECT_EQ(findNodePropertyByPath(list, "Settings.Mode")->value, "a");
    EXPECT_EQ(findNodePropertyByPath(list, "Rate")->value, "1");
    EXPECT_EQ(findNodePropertyByPath(list, "Settings.Missing"), nullptr);
    EXPECT_EQ(findNodePropertyByPath(list, "Missing.Mode"), nullptr);
}

struct DisplayCase
{
    const char* what;
    NodeProperty property;
    QString text;
    bool readable;
};

class PropertyDisplayTexts : public ::testing::TestWithParam<DisplayCase>
{};

TEST_P(PropertyDisplayTexts, ShowsTheTypesText)
{
    const auto& c = GetParam();
    const auto shown = propertyDisplayText(c.property, {c.property}, false);
    EXPECT_EQ(shown.text, c.text) << c.what;
    EXPECT_EQ(shown.readable, c.readable) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyDisplayTexts,
    ::testing::Values(
        DisplayCase{"int without unit keeps the blank", property("N", "5", "int"), "5 ", true},
        DisplayCase{"int with unit", property("R", "1000", "int", {}, unit("Hz")), "1000 Hz", true},
        DisplayCase{"int through its selection", property("I", "1", "int", R"(["±1 V", "±10 V"])"),
                    "±10 V ", true},
        DisplayCase{"int with no entry", property("I", "4", "int", R"(["a"])"), "4", false},
        DisplayCase{"int that is no number", property("I", "x", "int"), "x", false},
        DisplayCase{"float", property("F", "2", "float", {}, unit("V")), "2.0 V", true},
        DisplayCase{"float without unit", property("F", "1.0", "float"), "1.0 ", true},
        DisplayCase{"float that is no number", property("F", "fast", "float"), "fast", false},
        DisplayCase{"string and unit", property("S", "12", "string", {}, unit("mm")), "12mm", true},
        DisplayCase{"list of texts", property("L", R"(["a", "b"])", "list"), "a,b", true},
        DisplayCase{"serialised list",
                    property("L", R"({"__type": "List", "values": [1, 2]})", "list"), "1,2", true},
        DisplayCase{"list that does not decode", property("L", "[a", "list"), "[a", true},
        DisplayCase{"ratio", property("Q", R"({"__type": "Ratio", "num": 1, "den": 2})", "ratio"),
                    R"({"num": 1, "den": 2})", true},
        DisplayCase{"complex",
                    property("C", R"({"__type": "ComplexNumber", "real": 1.0, "imaginary": 2.5})",
                             "complex"),
                    "1.0 + 2.5i", true},
        DisplayCase{
            "complex with integer parts",
            property("C", R"({"__type": "ComplexNumber", "real": 1, "imaginary": 2})", "complex"),
            R"({"__type": "ComplexNumber", "real": 1, "imaginary": 2})", false},
        DisplayCase{
            "enum",
            property(
                "E", R"({"__type": "Enumeration", "typeName": "Mode", "value": "Slow"})", "enum",
                R"({"enumerators": {"__type": "Dict", "values": [{"key": "Fast", "value": 0}]}})"),
            "Slow", true},
        DisplayCase{"binary stays raw", property("B", "AAEC", "binary"), "AAEC", true}));

struct RangeCase
{
    const char* what;
    std::vector<NodeProperty> siblings;
    QString text;
};

class AmplifierRange : public ::testing::TestWithParam<RangeCase>
{};

TEST_P(AmplifierRange, ShowsTheConvertedRange)
{
    const auto& c = GetParam();
    const auto shown = propertyDisplayText(c.siblings.front(), c.siblings, true);
    EXPECT_EQ(shown.text, c.text) << c.what;
}

const NodeProperty bridgeMeasurement =
    property("Measurement", "1", "int", R"(["Voltage", "Bridge"])");

INSTANTIATE_TEST_SUITE_P(
    Cases, AmplifierRange,
    ::testing::Values(
        RangeCase{"bridge in mV over a 5 V excitation",
                  {property("Range", "0", "int", "[10, 100]", unit("mV")), bridgeMeasurement,
                   property("Excitation", "5", "float", {}, unit("V"))},
                  "2.0 mV/V"},
        RangeCase{"an entry with .. is shown as it is",
                  {property("Range", "0", "int", R"(["-10..10"])", unit("V")), bridgeMeasurement},
                  "-10..10 V"},
        RangeCase{"no measurement: the raw value",
                  {property("Range", "0", "int", "[10]", unit("mV"))},
                  "0"},
        RangeCase{"no excitation gives 0, not infinity",
                  {property("Range", "0", "int", "[10]", unit("mV")), bridgeMeasurement},
                  "0.0 mV/"},
        RangeCase{"the excitation unit from its own property",
                  {property("Range", "0", "int", "[10]", unit("mV")), bridgeMeasurement,
                   property("Excitation", "5", "float", {}, unit("V")),
                   property("ExcitationUnit", "0", "int", R"(["mA"])")},
                  "2.0 mV/mA"}));

TEST(AmplifierRange, AppliesToTheMakersAmplifierRangeOnly)
{
    const auto range = property("Range", "0", "int");
    EXPECT_TRUE(amplifierRangeApplies(range, "Quorvane", "Amplifier"));
    EXPECT_FALSE(amplifierRangeApplies(range, "Other", "Amplifier"));
    EXPECT_FALSE(amplifierRangeApplies(range, "Quorvane", "Amplifier1"));
    EXPECT_FALSE(amplifierRangeApplies(property("Range", "0", "float"), "Quorvane", "Amplifier"));
}

TEST(PropertyColor, ReadsSixAndEightDigitsAndWritesTheFormItHad)
{
    EXPECT_EQ(propertyColor("#3366CC")->rgba(), 0xFF3366CCu);
    EXPECT_EQ(propertyColor("#80ff0000")->rgba(), 0x80FF0000u);
    EXPECT_FALSE(propertyColor("red"));
    EXPECT_FALSE(propertyColor("#12345"));
    EXPECT_EQ(propertyColorText(QColor::fromRgba(0x80FF0000), true), "#80FF0000");
    EXPECT_EQ(propertyColorText(QColor::fromRgba(0x80FF0000), false), "#FF0000");
    EXPECT_EQ(propertyColorText(QColor(0x33, 0x66, 0xcc), false), "#3366CC");
}

} // namespace
