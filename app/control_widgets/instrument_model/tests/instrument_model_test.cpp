/*
 * Checks the instrument model's conversions: versions, stored texts, ids, signal lists, limits,
 * index search, number saturation and axis JSON. The cases are plain in-memory values and each
 * test builds its own, so the tests can run in any order. Many expectations pin exact texts or
 * exception types, because stored records and their readers depend on them.
 */
#include "quorvane/instruments/control_widget.h"
#include "quorvane/instruments/instrument_json.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using common::parseJson;
using namespace instruments;
namespace su = instruments::signal_utilities;

TEST(InstrumentModel, VersionsAcceptedAndRefused)
{
    // The bound is "at most 1" rather than "equal to 1" because 0 and -3 are returned unchanged,
    // while the null, fractional and non-numeric versions become 1.
    for (const char* accepted :
         {R"({"version":1})", R"({"version":"1"})", R"({})", R"({"version":null})",
          R"({"version":"abc"})", R"({"version":0})", R"({"version":-3})", R"({"version":1.5})"})
        EXPECT_LE(parseVersion(parseJson(accepted), "MapWidget"), 1) << accepted;
    for (const char* refused : {R"({"version":2})", R"({"version":"2"})"}) {
        try {
            parseVersion(parseJson(refused), "MapWidget");
            // Reached only if parseVersion returns; without it a version that was wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << refused;
        } catch (const InstrumentReadError& error) {
            // Number and text forms of the version must give the same message, which names the
            // class passed in.
            EXPECT_STREQ(error.what(), "MapWidget config version 2 is newer than supported 1");
        }
    }
}

TEST(InstrumentModel, StoredTextsOfKindsStatesAndDataTypes)
{
    EXPECT_EQ(controlWidgetTypeText(ControlWidgetType::map), "ControlWidgetType.map");
    EXPECT_EQ(controlWidgetTypeFromText("ControlWidgetType.recorder2D"),
              ControlWidgetType::recorder2D);
    // Names match by exact case, so "Map" isn't "map".
    EXPECT_FALSE(controlWidgetTypeFromText("ControlWidgetType.Map"));
    EXPECT_EQ(controlWidgetStateText(ControlWidgetState::previewing),
              "ControlWidgetState.previewing");
    EXPECT_EQ(getControlWidgetStateFromString("ControlWidgetState.viewing"),
              ControlWidgetState::viewing);
    // The bare name is refused: the prefix is part of the stored text.
    EXPECT_FALSE(getControlWidgetStateFromString("viewing"));
    EXPECT_FALSE(getControlWidgetStateFromString("ControlWidgetState.Viewing"));
    EXPECT_EQ(dataTypeFromName("rms"), DataType::rms);
    // Data types work the other way round: the bare name is stored, and a prefixed one reads as
    // `undefined` instead of failing.
    EXPECT_EQ(dataTypeFromName("DataType.rms"), DataType::undefined);
    EXPECT_EQ(dataTypeName(DataType::recorder), "recorder");
}

TEST(InstrumentModel, NewIdsCarryTheKindsPrefixAndAVersionOneUuid)
{
    const std::string id = newInstrumentId(ControlWidgetType::analogMeter);
    // A UUID's text is 36 characters, 32 hex digits and 4 hyphens. ASSERT stops the test here, so
    // the fixed index below can't reach past a shorter id.
    ASSERT_EQ(id.size(), std::string("analog_meter_").size() + 36);
    EXPECT_TRUE(id.starts_with("analog_meter_"));
    // The prefix takes 13 characters. Within the UUID the version digit is at offset 14, after 8
    // digits, a hyphen, 4 digits and another hyphen.
    EXPECT_EQ(id[13 + 14], '1');
    EXPECT_NE(id, newInstrumentId(ControlWidgetType::analogMeter));
    EXPECT_EQ(instrumentIdPrefix(ControlWidgetType::recorder2D), "recorder2d_");
    EXPECT_EQ(instrumentIdPrefix(ControlWidgetType::generalProperty), "generalProperty_");
    // The kind without a prefix: its ids are a UUID alone.
    EXPECT_EQ(instrumentIdPrefix(ControlWidgetType::storing), "");
}

TEST(SignalUtilities, JsonConversionsFailAtTheFirstWrongElement)
{
    EXPECT_EQ(su::jsonToSignalIdsList(parseJson(R"(["a/b","c"])")),
              (std::vector<std::string>{"a/b", "c"}));
    EXPECT_THROW(su::jsonToSignalIdsList(parseJson(R"(["a",1])")), common::JsonTypeError);
    // 4294901760 is 0xFFFF0000, too large for a signed 32-bit integer, so this also shows that
    // colours are read through a wider type.
    const auto colors = su::jsonToMapStringColor(parseJson(R"({"g":4294901760,"b":255})"));
    ASSERT_EQ(colors.size(), 2u);
    // "g" comes first although "b" sorts before it: the map keeps the order of the JSON keys.
    EXPECT_EQ(colors.begin()->first, "g");
    EXPECT_EQ(colors.at("g"), 0xFFFF0000u);
    EXPECT_THROW(su::jsonToMapStringColor(parseJson(R"({"g":"red"})")), common::JsonTypeError);
    EXPECT_EQ(su::jsonToMapStringInt(parseJson(R"({"a":3})")).at("a"), 3);
    EXPECT_THROW(su::jsonToMapStringInt(parseJson(R"({"a":3.5})")), common::JsonTypeError);
    EXPECT_TRUE(su::jsonToMapStringBool(parseJson(R"({"a":true})")).at("a"));
    // 1 isn't taken for true; kinds are not converted.
    EXPECT_THROW(su::jsonToMapStringBool(parseJson(R"({"a":1})")), common::JsonTypeError);
}

TEST(SignalUtilities, GpsGroupsByTheFourthSegment)
{
    // Three of the seven ids qualify. The others lack "Navigation", spell it in lower case, or,
    // like "Navigation/x", have too few segments.
    const auto groups =
        su::getGpsSignalGroups({"Dev/A/IO/GPS1/Lat", "Dev/A/IO/AI/x", "Dev/A/IO/GPS2/Navigation",
                                "Dev/A/IO/GPS1/Navigation/Lon", "Dev/A/IO/GPS3/navigation",
                                "Navigation/x", "/dev/IO/Navigation1/Sig/Latitude"});
    ASSERT_EQ(groups.size(), 3u);
    auto it = groups.begin();
    // GPS2 leads because the first GPS1 id has no "Navigation" and so doesn't open a group; GPS1
    // starts only with its later id.
    EXPECT_EQ(it->first, "GPS2");
    EXPECT_EQ(it->second, std::vector<std::string>{"Dev/A/IO/GPS2/Navigation"});
    ++it;
    EXPECT_EQ(it->first, "GPS1");
    EXPECT_EQ(it->second, std::vector<std::string>{"Dev/A/IO/GPS1/Navigation/Lon"});
    ++it;
    EXPECT_EQ(it->first, "Navigation1");
    common::SignalInfo info;
    info.id = "/dev/IO/Navigation1/Sig/Latitude";
    info.color = 0xFF2196F3;
    EXPECT_EQ(su::getSignalGroupColor("Navigation1", {info}), 0xFF2196F3u);
    // An unknown group gives no colour at all, not a default one.
    EXPECT_FALSE(su::getSignalGroupColor("GPS9", {info}));

    // A group is a whole segment: "GPS1" is not found inside "GPS10".
    common::SignalInfo gps10;
    gps10.id = "Dev/A/IO/GPS10/Navigation/Lat";
    gps10.color = 0xFF000010;
    common::SignalInfo gps1;
    gps1.id = "Dev/A/IO/GPS1/Navigation/Lat";
    gps1.color = 0xFF000001;
    // gps10 is listed first on purpose: a search for "GPS1" by substring would stop there and
    // return the wrong colour.
    EXPECT_EQ(su::getSignalGroupColor("GPS1", {gps10, gps1}), 0xFF000001u);
    EXPECT_EQ(su::gpsSignalGroupOf("Dev/A/IO/GPS10/Navigation/Lat"), "GPS10");
    EXPECT_FALSE(su::gpsSignalGroupOf("Dev/A/IO/GPS10/Lat"));
    // "GPS" is only the start of both group names, so neither matches.
    EXPECT_FALSE(su::getSignalGroupColor("GPS", {gps10, gps1}));
}

} // namespace

namespace {

using instruments::saturatingInt64;
namespace su2 = instruments::signal_utilities;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SignalUtilities, MinMaxOfInterleavedLists)
{
    struct Case
    {
        std::vector<double> list;
        std::pair<double, double> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lists hold time, value, time, value. In the first, both values are 3, so the equal
    // bounds are spread by 1.5 each way. In the last, the values 2, -1 and 7 already differ and
    // are kept as {-1, 7}.
    const std::vector<Case> cases{
        {{0, 3, 1, 3}, {1.5, 4.5}},
        {{0, 0}, {-1, 1}},
        {{0, 1, 1, 5}, {1, 5}},
        {{}, {kInfinity, -kInfinity}},
        {{0, -4}, {-6, -2}},
        {{0, 4, 1, nan, 2}, {2, 6}},         // NaN and the unpaired tail are not read
        {{0, nan}, {kInfinity, -kInfinity}}, // no finite value at all
        {{0, 2, 1, -1, 2, 7}, {-1, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(su2::findMinMaxFromSet(c.list), c.expected) << ::testing::PrintToString(c.list);

    common::OrderedMap<std::string, std::vector<double>> sets;
    // No sets at all gives the same inverted pair as an empty list.
    EXPECT_EQ(su2::findMinMaxFromSets(sets), std::make_pair(kInfinity, -kInfinity));
    sets["a"] = {0, 5};
    sets["b"] = {0, 10};
    // Each set is widened before the merge: 5 gives {2.5, 7.5} and 10 gives {5, 15}, together
    // {2.5, 15}. Merging the raw values first would give {5, 10}.
    EXPECT_EQ(su2::findMinMaxFromSets(sets), std::make_pair(2.5, 15.0));
}

TEST(SignalUtilities, IndexByPosition)
{
    // Times 10, 20 and 30 stand at positions 0, 2 and 4, with their values between them.
    const std::vector<double> list{10, 1, 20, 2, 30, 3};
    struct Case
    {
        double x;
        std::size_t expected;
    };
    // A time between two pairs gives the later pair (15 gives 2), and one past the end gives 6,
    // the size of the list.
    for (const auto& c : std::vector<Case>{{15, 2}, {20, 2}, {5, 0}, {35, 6}, {10, 0}, {30, 4}})
        EXPECT_EQ(su2::getIndex(c.x, list), c.expected) << c.x;
    EXPECT_EQ(su2::getIndex(3, std::vector<double>{}), 0u);
    // A lone element is no pair: the index stays inside the list.
    EXPECT_EQ(su2::getIndex(3, std::vector<double>{1}), 0u);
    // Only the two full pairs are searched. Both lie before 25, so the result is 4, which here is
    // the place of the unpaired 30.
    EXPECT_EQ(su2::getIndex(25, std::vector<double>{10, 1, 20, 2, 30}), 4u);
}

TEST(NumberConversion, SaturatesAndTruncates)
{
    EXPECT_EQ(saturatingInt64(1.9), 1);
    // Truncation goes towards zero; rounding down would give -2.
    EXPECT_EQ(saturatingInt64(-1.9), -1);
    // NaN has no nearest integer and is pinned to 0, whereas the infinities and 1e300 clamp to the
    // ends of the range.
    EXPECT_EQ(saturatingInt64(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(saturatingInt64(kInfinity), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturatingInt64(-kInfinity), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturatingInt64(1e300), std::numeric_limits<std::int64_t>::max());
    // 1e12 fits into 64 bits but not into a 32-bit int, so the narrower function has to clamp to
    // its own limit.
    EXPECT_EQ(instruments::saturatingInt(1e12), std::numeric_limits<int>::max());
}

TEST(InstrumentJson, SignalsStateAndColours)
{
    EXPECT_EQ(signalIdsText({"a/b", "c/d"}), R"(["a/b","c/d"])");
    EXPECT_TRUE(readSignalIds(parseJson(R"({"signals":"[]"})")).empty());
    // The list must be a text holding JSON; a direct array is refused, even one with valid ids.
    EXPECT_THROW(readSignalIds(parseJson(R"({"signals":["a"]})")), common::JsonTypeError);
    EXPECT_THROW(readSignalIds(parseJson(R"({"signals":"[1]"})")), common::JsonTypeError);
    // Here the inner text doesn't parse, while "[1]" above parses but holds a wrong element. Both
    // must surface as the same exception type.
    EXPECT_THROW(readSignalIds(parseJson(R"({"signals":"[no json"})")), common::JsonTypeError);
    EXPECT_EQ(readState(parseJson(R"({"state":"ControlWidgetState.viewing"})")),
              ControlWidgetState::viewing);
    // An unknown state throws a different type from a key of the wrong kind, because the JSON
    // itself is well formed.
    EXPECT_THROW(readState(parseJson(R"({"state":"viewing"})")), InstrumentReadError);
    // 8589934591 is 0x1FFFFFFFF, 33 set bits; the top one is dropped.
    EXPECT_EQ(readColor(parseJson(R"({"c":8589934591})"), "c"), 0xFFFFFFFFu);
    EXPECT_THROW(readColor(parseJson(R"({"c":1.0})"), "c"), common::JsonTypeError);
}

TEST(YAxisPropertiesJson, RoundTripDefaultsAndKinds)
{
    auto axis = YAxisProperties::empty(0x80FF0000, 2, "AI0");
    EXPECT_EQ(axis->title, "Y1");
    EXPECT_EQ(axis->axisUnit, "Unit");
    EXPECT_TRUE(axis->autoscale);
    EXPECT_EQ(axis->limits, std::make_pair(0.0, 10.0));
    EXPECT_EQ(axis->resolution, 1);
    axis->yAxisTextDisplay = YAxisTextDisplay::baseline;
    // Negative zero checks that the sign survives writing, and that zeros are written as doubles,
    // not integers.
    axis->limits = {-0.0, 0.0};
    const auto json = axis->toJson();
    // Comparing the whole text pins key order and number format too. The colour 2164195328 is
    // 0x80FF0000 in decimal.
    EXPECT_EQ(common::writeJson(json),
              R"({"name":"AI0","showTitle":false,"title":"Y1","showUnit":false,"axisUnit":"Unit",)"
              R"("autoscale":true,"limitsMin":-0.0,"limitsMax":0.0,"color":2164195328,)"
              R"("lineThickness":2,"resolution":1,"yAxisTextDisplay":"baseline"})");
    const auto back = YAxisProperties::fromJson(json);
    EXPECT_EQ(back->color, 0x80FF0000u);
    EXPECT_EQ(back->yAxisTextDisplay, YAxisTextDisplay::baseline);

    auto withoutDisplay = json;
    // The display key is the only one that may be absent; removing "title" further down must
    // throw.
    withoutDisplay.erase("yAxisTextDisplay");
    EXPECT_EQ(YAxisProperties::fromJson(withoutDisplay)->yAxisTextDisplay, YAxisTextDisplay::full);
    // Each value has the wrong JSON kind, even where the number would fit: the limits are integers
    // and the line thickness a double.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, common::Json>>{{"limitsMin", 0},
                                                           {"limitsMax", 10},
                                                           {"lineThickness", 1.0},
                                                           {"resolution", 1.5},
                                                           {"color", "red"},
                                                           {"autoscale", 1}}) {
        // A fresh copy for each case leaves exactly one wrong key, so the exception can only come
        // from that one.
        auto broken = json;
        broken[key] = value;
        EXPECT_THROW(YAxisProperties::fromJson(broken), common::JsonTypeError) << key;
    }
    auto missing = json;
    missing.erase("title");
    EXPECT_THROW(YAxisProperties::fromJson(missing), common::JsonTypeError);

    // Limits without a finite value are written as their defaults.
    axis->limits = {kInfinity, -kInfinity};
    EXPECT_EQ(axis->toJson()["limitsMin"].get<double>(), 0.0);
    EXPECT_EQ(axis->toJson()["limitsMax"].get<double>(), 10.0);
    // Writing must succeed as well, not just the conversion to a JSON value.
    EXPECT_NO_THROW(common::writeJson(axis->toJson()));

    const auto renamed = axis->copyWith("B/AI0", YAxisTextDisplay::full);
    EXPECT_EQ(renamed->name, "B/AI0");
    EXPECT_EQ(renamed->color, axis->color);
    EXPECT_EQ(getYAxisTextTypeFromString("BASELINE"), YAxisTextDisplay::full);
}

} // namespace
