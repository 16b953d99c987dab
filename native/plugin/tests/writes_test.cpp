#include "mossbrine/mossbrine_plugin.h"
#include "tree_bench.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mossbrine::testing::TreeBench;

using mossbrine::testing::channelId;

// An error record the test owns, released like the app releases it.
struct Error
{
    OpenDAQ_Error record{};
    ~Error() { free_f_string(record.message); }
    std::string message() const { return F_String_cstr(&record.message); }
};

class Writes : public ::testing::Test
{
protected:
    TreeBench bench;
};

struct WriteCase
{
    const char* id;
    const char* property;
    const char* value;
    bool written;
    int32_t code;
    const char* message;
};

TEST_F(Writes, PropertyWritesAnswerWithTheirResultMessages)
{
    const std::vector<WriteCase> cases = {
        {channelId, "Count", "7", true, 0, ""},
        // The app's form of an id: relative to the root device.
        {"Dev/Dev1/IO/AI/AI0", "Gain", "2.5", true, 0, ""},
        {channelId, "Settings.Inner", "4", true, 0, ""},
        {channelId, "Label", "\"xyz\"", true, 0, ""},
        {channelId, "Enabled", "true", false, 0,
         "Error setting the property: value is the same as the default, or the previously "
         "written value"},
        {channelId, "Missing", "1", false, 0,
         "Error setting the property: The property with the given name is not part of the "
         "property object"},
        {channelId, "Count", "\"many\"", false, 0,
         "Error setting the property: the value cannot be converted to the value type of the "
         "property"},
        {channelId, "Names", "[1, 2]", false, 0,
         "Error setting the property: value is a list/dict/object with invalid keys/items/fields"},
        {channelId, "Serial", "\"S2\"", false, 0,
         "Error setting the property: The property is read-only."},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + c.value);
        Error error;
        EXPECT_EQ(set_property(&bench.app, c.id, c.property, c.value, &error.record), c.written);
        EXPECT_EQ(error.record.code, c.code);
        EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_EQ(static_cast<daq::Int>(bench.channel.getPropertyValue("Count")), 7);
    EXPECT_EQ(static_cast<daq::Float>(bench.channel.getPropertyValue("Gain")), 2.5);
    EXPECT_EQ(bench.channel.getPropertyValue("Label").toString(), "xyz");
}

TEST_F(Writes, RefusedWritesNameTheirCause)
{
    bench.channel.addProperty(daq::PropertyBuilder("Limited", daq::ctInt)
                                  .setDefaultValue(daq::Integer(1))
                                  .setValidator(daq::Validator("value < 10"))
                                  .build());
    bench.channel.addProperty(daq::IntProperty("Guarded", 1));
    bench.channel.getOnPropertyValueWrite("Guarded") +=
        daq::EventHandler([](const daq::BaseObjectPtr&, const daq::EventArgsPtr&) {
            throw daq::GeneralErrorException("The device is busy.");
        });
    bench.channel.getPropertyValue("Settings").asPtr<daq::IPropertyObject>().freeze();
    const std::vector<WriteCase> cases = {
        {channelId, "Settings.Inner", "5", false, 0,
         "Error setting the property: the property object is frozen"},
        {channelId, "Limited", "12", false, 0,
         "Error setting the property: The validator failed to validate the value"},
        {channelId, "Guarded", "2", false, 0, "Error setting the property: Unknown error"},
        {channelId, "Limited", "3", true, 0, ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + c.value);
        Error error;
        EXPECT_EQ(set_property(&bench.app, c.id, c.property, c.value, &error.record), c.written);
        EXPECT_EQ(error.record.code, c.code);
        EXPECT_EQ(error.message(), c.message);
    }
}

TEST_F(Writes, SdkErrorsComeBackAsCodeOneWithTheirText)
{
    for (const auto& [id, value] : std::vector<std::pair<const char*, const char*>>{
             {"/quorvanem/Nothing", "1"}, {channelId, "{not json"}}) {
        SCOPED_TRACE(id);
        Error error;
        EXPECT_FALSE(set_property(&bench.app, id, "Count", value, &error.record));
        EXPECT_EQ(error.record.code, 1);
        EXPECT_FALSE(error.message().empty());
    }
    EXPECT_FALSE(set_property(&bench.app, channelId, "Missing", "1", nullptr));
    EXPECT_TRUE(set_property(&bench.app, channelId, "Count", "3", nullptr));

    Error error;
    EXPECT_FALSE(set_attribute(&bench.app, "/quorvanem/Nothing", "name", "x", &error.record));
    EXPECT_EQ(error.record.code, 1);
    EXPECT_FALSE(error.message().empty());
}

TEST_F(Writes, LockedDeviceRefusesWritesWithCodeTwo)
{
    bench.device.lock();
    Error property;
    EXPECT_FALSE(set_property(&bench.app, channelId, "Count", "9", &property.record));
    EXPECT_EQ(property.record.code, 2);
    EXPECT_EQ(property.message(), "Attempting to set property on a locked device");
    EXPECT_EQ(static_cast<daq::Int>(bench.channel.getPropertyValue("Count")), 5);

    Error attribute;
    EXPECT_FALSE(set_attribute(&bench.app, channelId, "name", "X", &attribute.record));
    EXPECT_EQ(attribute.record.code, 2);
    EXPECT_EQ(attribute.message(), "Attempting to set attribute on a locked device");
    EXPECT_EQ(bench.channel.getName(), "AI0");

    bench.device.unlock();
    EXPECT_TRUE(set_property(&bench.app, channelId, "Count", "9", nullptr));
}

TEST_F(Writes, RenamingAnAiChannelRenamesItsVisibleSignals)
{
    ASSERT_TRUE(set_attribute(&bench.app, channelId, "name", "Left", nullptr));
    EXPECT_EQ(bench.channel.getName(), "Left");
    EXPECT_EQ(bench.aiSignal.getName(), "Left");
    EXPECT_EQ(bench.timeSignal.getName(), "Left");
    EXPECT_EQ(bench.hiddenSignal.getName(), "Hidden");

    ASSERT_TRUE(set_attribute(&bench.app, (std::string(channelId) + "/Sig/AI").c_str(), "name",
                              "Right", nullptr));
    EXPECT_EQ(bench.aiSignal.getName(), "Right");
    EXPECT_EQ(bench.channel.getName(), "Right");
    EXPECT_EQ(bench.timeSignal.getName(), "Left");
}

TEST_F(Writes, RenamingAChannelWithoutTheAiTagLeavesItsSignals)
{
    bench.channel.getTags().remove("AI");
    ASSERT_TRUE(set_attribute(&bench.app, channelId, "name", "Left", nullptr));
    EXPECT_EQ(bench.aiSignal.getName(), "AI");
}

struct AttributeCase
{
    const char* id;
    const char* attribute;
    const char* value;
};

TEST_F(Writes, AttributesTakeTheAppsTexts)
{
    const std::string signalId = std::string(channelId) + "/Sig/AI";
    bench.aiSignal.setStreamed(false);
    const std::vector<AttributeCase> cases = {
        {channelId, "description", "Front panel"},
        {channelId, "visible", "False"},
        {channelId, "active", "False"},
        {signalId.c_str(), "public", "False"},
        // Switching streaming on with the app's text turns it on.
        {signalId.c_str(), "streamed", "True"},
        // Ignored: a capitalised name, an unknown attribute, a signal flag on a channel.
        {channelId, "Name", "Ignored"},
        {channelId, "colour", "red"},
        {channelId, "public", "False"},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.attribute);
        Error error;
        EXPECT_TRUE(set_attribute(&bench.app, c.id, c.attribute, c.value, &error.record));
        EXPECT_EQ(error.message(), "");
    }
    EXPECT_EQ(bench.channel.getDescription(), "Front panel");
    EXPECT_FALSE(bench.channel.getVisible());
    EXPECT_FALSE(bench.channel.getActive());
    EXPECT_FALSE(bench.aiSignal.getPublic());
    EXPECT_TRUE(bench.aiSignal.getStreamed());
    EXPECT_EQ(bench.channel.getName(), "AI0");

    ASSERT_TRUE(set_attribute(&bench.app, signalId.c_str(), "streamed", "False", nullptr));
    EXPECT_FALSE(bench.aiSignal.getStreamed());
    Error error;
    EXPECT_FALSE(set_attribute(&bench.app, signalId.c_str(), "streamed", "maybe", &error.record));
    EXPECT_EQ(error.record.code, 1);
}

TEST_F(Writes, UpdateBracketsApplyTheWritesAsOneUpdate)
{
    int endUpdates = 0;
    bench.channel.getOnEndUpdate() += daq::EventHandler(
        [&](const daq::BaseObjectPtr&, const daq::EventArgsPtr&) { ++endUpdates; });
    component_begin_update(&bench.app, channelId);
    EXPECT_TRUE(set_property(&bench.app, channelId, "Count", "6", nullptr));
    EXPECT_TRUE(set_property(&bench.app, channelId, "Gain", "3.0", nullptr));
    EXPECT_EQ(endUpdates, 0);
    component_end_update(&bench.app, channelId);
    EXPECT_EQ(endUpdates, 1);

    component_begin_update(&bench.app, "/quorvanem/Nothing");
    component_end_update(&bench.app, "/quorvanem/Nothing");
    component_begin_update(nullptr, channelId);
    component_end_update(&bench.app, nullptr);
}

} // namespace
