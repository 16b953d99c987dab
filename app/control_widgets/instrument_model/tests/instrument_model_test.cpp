#include "quorvane/instruments/control_widget.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvanem/common/json_access.h"

#include <gtest/gtest.h>

namespace {

using common::parseJson;
using namespace instruments;
namespace su = instruments::signal_utilities;

TEST(InstrumentModel, VersionsAcceptedAndRefused)
{
    for (const char* accepted :
         {R"({"version":1})", R"({"version":"1"})", R"({})", R"({"version":null})",
          R"({"version":"abc"})", R"({"version":0})", R"({"version":-3})", R"({"version":1.5})"})
        EXPECT_LE(parseVersion(parseJson(accepted), "MapWidget"), 1) << accepted;
    for (const char* refused : {R"({"version":2})", R"({"version":"2"})"}) {
        try {
            parseVersion(parseJson(refused), "MapWidget");
            ADD_FAILURE() << refused;
        } catch (const InstrumentReadError& error) {
            EXPECT_STREQ(error.what(), "MapWidget config version 2 is newer than supported 1");
        }
    }
}

TEST(InstrumentModel, StoredTextsOfKindsStatesAndDataTypes)
{
    EXPECT_EQ(controlWidgetTypeText(ControlWidgetType::map), "ControlWidgetType.map");
    EXPECT_EQ(controlWidgetTypeFromText("ControlWidgetType.recorder2D"),
              ControlWidgetType::recorder2D);
    EXPECT_FALSE(controlWidgetTypeFromText("ControlWidgetType.Map"));
    EXPECT_EQ(controlWidgetStateText(ControlWidgetState::previewing),
              "ControlWidgetState.previewing");
    EXPECT_EQ(getControlWidgetStateFromString("ControlWidgetState.viewing"),
              ControlWidgetState::viewing);
    EXPECT_FALSE(getControlWidgetStateFromString("viewing"));
    EXPECT_FALSE(getControlWidgetStateFromString("ControlWidgetState.Viewing"));
    EXPECT_EQ(dataTypeFromName("rms"), DataType::rms);
    EXPECT_EQ(dataTypeFromName("DataType.rms"), DataType::undefined);
    EXPECT_EQ(dataTypeName(DataType::recorder), "recorder");
}

TEST(SignalUtilities, JsonConversionsFailAtTheFirstWrongElement)
{
    EXPECT_EQ(su::jsonToSignalIdsList(parseJson(R"(["a/b","c"])")),
              (std::vector<std::string>{"a/b", "c"}));
    EXPECT_THROW(su::jsonToSignalIdsList(parseJson(R"(["a",1])")), common::JsonTypeError);
    const auto colors = su::jsonToMapStringColor(parseJson(R"({"g":4294901760,"b":255})"));
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors.begin()->first, "g");
    EXPECT_EQ(colors.at("g"), 0xFFFF0000u);
    EXPECT_THROW(su::jsonToMapStringColor(parseJson(R"({"g":"red"})")), common::JsonTypeError);
    EXPECT_EQ(su::jsonToMapStringInt(parseJson(R"({"a":3})")).at("a"), 3);
    EXPECT_THROW(su::jsonToMapStringInt(parseJson(R"({"a":3.5})")), common::JsonTypeError);
    EXPECT_TRUE(su::jsonToMapStringBool(parseJson(R"({"a":true})")).at("a"));
    EXPECT_THROW(su::jsonToMapStringBool(parseJson(R"({"a":1})")), common::JsonTypeError);
}

TEST(SignalUtilities, GpsGroupsByTheFourthSegment)
{
    const auto groups =
        su::getGpsSignalGroups({"Dev/A/IO/GPS1/Lat", "Dev/A/IO/AI/x", "Dev/A/IO/GPS2/Navigation",
                                "Dev/A/IO/GPS1/Navigation/Lon", "Dev/A/IO/GPS3/navigation",
                                "Navigation/x", "/dev/IO/Navigation1/Sig/Latitude"});
    ASSERT_EQ(groups.size(), 3u);
    auto it = groups.begin();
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
    EXPECT_FALSE(su::getSignalGroupColor("GPS9", {info}));
}

} // namespace
