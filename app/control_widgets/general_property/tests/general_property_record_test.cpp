#include "quorvane/general_property/general_property_widget.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using common::parseJson;
using namespace instruments;

common::Json commonKeys()
{
    return parseJson(R"({"version":1,"type":"ControlWidgetType.generalProperty","signals":"[]",
        "state":"ControlWidgetState.editing","id":"generalProperty_1","name":"Gain",
        "showLegend":false,"showTitle":true,"dataType":"act"})");
}

std::shared_ptr<GeneralPropertyWidget> read(const common::Json& object)
{
    return GeneralPropertyWidget::fromJson(object, {}, {}, false);
}

TEST(GeneralPropertyRecord, OnlyCommonKeysReadAsDefaults)
{
    const auto record = read(commonKeys());
    const auto& f = record->fields();
    EXPECT_EQ(f.binding, PropertyBinding{});
    EXPECT_EQ(f.valueType, "string");
    EXPECT_EQ(f.textColor, 0xFFFFFFFFu);
    EXPECT_EQ(f.boolDisplay, BoolDisplayStyle::switchControl);
    EXPECT_EQ(f.numericDisplay, NumericDisplayStyle::textField);
    EXPECT_EQ(f.sliderAxis, SliderAxis::horizontal);
    EXPECT_EQ(f.valueDecoration, ValueDecoration::underline);
    EXPECT_EQ(f.decorationColor, 0xFFF96731u);
    EXPECT_EQ(f.valueIndicator, ValueIndicator::chevron);
    EXPECT_EQ(f.decimalPlaces, 2);
    EXPECT_EQ(f.buttonColor, 0xFFF96731u);
    EXPECT_EQ(f.buttonText, "");
    EXPECT_EQ(f.callableResult, CallableResultDisplay::dialog);
    EXPECT_EQ(f.resultHoldSeconds, 5);
    EXPECT_TRUE(f.procedureArguments.empty());
    EXPECT_EQ(record->displayWindowInMicroseconds(), 500000);
    EXPECT_FALSE(record->needUpdate());
}

TEST(GeneralPropertyRecord, WritesKeysInOrderAndReadsThemBack)
{
    auto object = commonKeys();
    object["bindingKind"] = "attribute";
    object["componentGlobalId"] = "/quorvanem/Dev/QV-1001";
    object["bindingPath"] = "Active";
    object["valueType"] = "bool";
    object["decimalPlaces"] = 0;
    object["resultHoldSeconds"] = 0;
    object["boolDisplay"] = "checkbox";
    object["numericDisplay"] = "slider";
    object["sliderAxis"] = "vertical";
    object["valueDecoration"] = "border";
    object["valueIndicator"] = "none";
    object["callableResult"] = "inline";
    object["procedureArguments"] = R"({"Count":"3"})";
    const auto record = read(object);
    const auto written = record->toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    const std::vector<std::string> expected{"version",
                                            "type",
                                            "signals",
                                            "state",
                                            "id",
                                            "name",
                                            "showLegend",
                                            "showTitle",
                                            "dataType",
                                            "displayWindowInMicroseconds",
                                            "bindingKind",
                                            "componentGlobalId",
                                            "bindingPath",
                                            "lastValue",
                                            "componentName",
                                            "valueType",
                                            "textColor",
                                            "boolDisplay",
                                            "numericDisplay",
                                            "sliderAxis",
                                            "valueDecoration",
                                            "decorationColor",
                                            "valueIndicator",
                                            "decimalPlaces",
                                            "buttonColor",
                                            "buttonText",
                                            "callableResult",
                                            "resultHoldSeconds",
                                            "procedureArguments"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written["decimalPlaces"], 0);
    EXPECT_EQ(written["resultHoldSeconds"], 0);
    EXPECT_EQ(written["procedureArguments"], R"({"Count":"3"})");
    EXPECT_EQ(written["callableResult"], "inline");
    const auto again = read(written);
    EXPECT_EQ(again->toJson(), written);
    EXPECT_EQ(again->fields().procedureArguments, (ProcedureArguments{{"Count", "3"}}));
    EXPECT_EQ(again->binding().text(),
              "PropertyBinding(attribute, /quorvanem/Dev/QV-1001, Active)");
}

TEST(GeneralPropertyRecord, OlderBorderColorIsOnlyAFallback)
{
    auto object = commonKeys();
    object["borderColor"] = 0xFF00FF00;
    auto record = read(object);
    EXPECT_EQ(record->fields().decorationColor, 0xFF00FF00u);
    const auto written = record->toJson();
    EXPECT_FALSE(written.contains("borderColor"));
    EXPECT_EQ(written["decorationColor"], 0xFF00FF00u);
    object["decorationColor"] = 0xFF0000FF;
    EXPECT_EQ(read(object)->fields().decorationColor, 0xFF0000FFu);
}

TEST(GeneralPropertyRecord, DisplayOptionsReadOnlyExactNames)
{
    struct Case
    {
        const char* key;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{"sliderAxis", "Vertical"},
                                           {"callableResult", "Inline"},
                                           {"callableResult", ""},
                                           {"valueDecoration", ""},
                                           {"boolDisplay", "Checkbox"},
                                           {"numericDisplay", "SLIDER"},
                                           {"valueIndicator", "None"},
                                           {"bindingKind", "Attribute"}}) {
        auto object = commonKeys();
        object[c.key] = c.text;
        const auto record = read(object);
        const auto defaults = read(commonKeys());
        EXPECT_EQ(record->toJson(), defaults->toJson()) << c.key << " " << c.text;
    }
}

TEST(GeneralPropertyRecord, BrokenObjectsFail)
{
    struct Case
    {
        const char* key;
        common::Json value;
    };
    for (const auto& c : std::vector<Case>{{"procedureArguments", "[1,2]"},
                                           {"procedureArguments", "not json"},
                                           {"procedureArguments", R"({"Count":3})"},
                                           {"procedureArguments", 3},
                                           {"decimalPlaces", "2"},
                                           {"textColor", "white"},
                                           {"bindingPath", 4},
                                           {"lastValue", true}}) {
        auto object = commonKeys();
        object[c.key] = c.value;
        EXPECT_THROW(read(object), common::JsonError) << c.key << " " << c.value.dump();
    }
    auto noDataType = commonKeys();
    noDataType.erase("dataType");
    EXPECT_THROW(read(noDataType), common::JsonTypeError);
    auto newer = commonKeys();
    newer["version"] = 2;
    try {
        read(newer);
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(),
                     "GeneralPropertyWidget config version 2 is newer than supported 1");
    }
}

TEST(GeneralPropertyRecord, BindingEqualityTextAndTopLevelKeys)
{
    const PropertyBinding property{PropertyBindingKind::property, "/quorvanem/Dev/QV-1001", "Gain"};
    auto attribute = property;
    attribute.bindingKind = PropertyBindingKind::attribute;
    EXPECT_NE(property, attribute);
    EXPECT_EQ(property,
              (PropertyBinding{PropertyBindingKind::property, "/quorvanem/Dev/QV-1001", "Gain"}));
    EXPECT_NE(property, (PropertyBinding{PropertyBindingKind::property, "/quorvanem/Dev/QV-1001",
                                         "Gain.Sub"}));
    EXPECT_EQ(property.text(), "PropertyBinding(property, /quorvanem/Dev/QV-1001, Gain)");
    const auto json = property.toJson();
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(PropertyBinding::fromJson(json), property);
    EXPECT_EQ(PropertyBinding::fromJson(parseJson("{}")), PropertyBinding{});
}

TEST(GeneralPropertyRecord, CopyTakesEveryFieldInjectedOnesToo)
{
    int initialised = 0;
    GeneralPropertyCallbacks wiring;
    wiring.initializeWidgetFunction = [&](auto, const auto&) {
        ++initialised;
    };
    const auto record = read(commonKeys());
    ControlWidgetCopy common;
    common.state = ControlWidgetState::viewing;
    common.needUpdate = true;
    common.signalIds = std::vector<std::string>{"a/b"};
    common.dataType = DataType::rms;
    GeneralPropertyCopy own;
    own.propertyCallbacks = wiring;
    own.viewOnly = true;
    own.decimalPlaces = 4;
    own.binding = PropertyBinding{PropertyBindingKind::property, "/x", "Gain"};
    const auto copy = record->copyWith(common, own);
    EXPECT_EQ(copy->state(), ControlWidgetState::viewing);
    EXPECT_TRUE(copy->needUpdate());
    EXPECT_EQ(copy->signalIds(), std::vector<std::string>{"a/b"});
    EXPECT_EQ(copy->dataType(), DataType::rms);
    EXPECT_TRUE(copy->viewOnly());
    EXPECT_EQ(copy->fields().decimalPlaces, 4);
    EXPECT_EQ(copy->binding().bindingPath, "Gain");
    copy->propertyCallbacks().initializeWidgetFunction(nullptr, *copy);
    EXPECT_EQ(initialised, 1);
    const auto kept = copy->copyWith(ControlWidgetCopy{}, GeneralPropertyCopy{});
    EXPECT_TRUE(kept->viewOnly());
    EXPECT_EQ(kept->toJson(), copy->toJson());
}

TEST(GeneralPropertyRecord, PickerAndInset)
{
    EXPECT_TRUE(GeneralPropertyWidget::isPickerBinding(false, "enum"));
    EXPECT_TRUE(GeneralPropertyWidget::isPickerBinding(true, "int"));
    EXPECT_FALSE(GeneralPropertyWidget::isPickerBinding(false, "int"));
    EXPECT_DOUBLE_EQ(GeneralPropertyWidget::decorationInset(100, 50), 8.0);
    EXPECT_DOUBLE_EQ(GeneralPropertyWidget::decorationInset(300, 200), 12.0);
    EXPECT_DOUBLE_EQ(GeneralPropertyWidget::decorationInset(1000, 900), 24.0);
}

TEST(GeneralPropertyEvents, ChannelCarriesEventsUntilClosed)
{
    GeneralPropertyEventChannel channel;
    std::vector<GeneralPropertyEvent> seen;
    QObject::connect(&channel, &GeneralPropertyEventChannel::delivered,
                     [&](const GeneralPropertyEvent& event) { seen.push_back(event); });
    EXPECT_TRUE(channel.add(GeneralPropertyComponentName{"Dev / AI0"}));
    EXPECT_TRUE(channel.add(GeneralPropertyValue{std::int64_t{3}, false, "V", 0.0, 10.0, false}));
    channel.close();
    EXPECT_FALSE(channel.add(GeneralPropertyUnavailable{}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<GeneralPropertyComponentName>(seen[0]).name, "Dev / AI0");
    EXPECT_EQ(displayValueText(std::get<GeneralPropertyValue>(seen[1]).value), "3");
    EXPECT_EQ(displayValueText(std::vector<std::string>{"a", "b"}), "[a, b]");
    EXPECT_EQ(displayValueText(GeneralPropertyEntries{{"k", "v"}}), "{k: v}");
    EXPECT_EQ(displayValueText(true), "true");
    EXPECT_EQ(displayValueText(std::monostate{}), "");
}

} // namespace
