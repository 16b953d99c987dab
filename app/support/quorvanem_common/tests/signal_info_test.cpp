#include "quorvanem/common/signal_info.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>

namespace {

using common::SignalInfo;
using common::SignalInfoStatus;

// Every field given, in declaration order: designated initializers only compile in that
// order, so this also pins it.
SignalInfo fullRecord(std::string id, std::string name)
{
    return SignalInfo{.id = std::move(id),
                      .min = -10.0,
                      .max = 10.0,
                      .unit = "V",
                      .color = 0xFFF47171,
                      .name = std::move(name),
                      .active = true,
                      .used = true,
                      .dataType = "Float64",
                      .changed = true,
                      .isSystemMonitor = true,
                      .measurement = "voltage",
                      .isStored = true,
                      .dimensionCount = 1,
                      .delta = 0,
                      .tags = {"DAQ"},
                      .localId = "AI0",
                      .status = SignalInfoStatus::error,
                      .statusMessage = "overload",
                      .deviceLabel = "A"};
}

TEST(SignalInfo, RecordsWithTheSameIdAreEqualAndHashAlikeWhateverElseDiffers)
{
    const SignalInfo full = fullRecord("Dev/ref/IO/0/AI/0/Sig/AI0", "AI0");
    SignalInfo bare;
    bare.id = "Dev/ref/IO/0/AI/0/Sig/AI0";
    bare.name = "other";
    EXPECT_EQ(full, bare);
    EXPECT_EQ(std::hash<SignalInfo>{}(full), std::hash<SignalInfo>{}(bare));
    EXPECT_EQ(std::hash<SignalInfo>{}(full), std::hash<std::string>{}(full.id));

    const SignalInfo twin = fullRecord("Dev/ref/IO/0/AI/0/Sig/AI1", "AI0");
    EXPECT_NE(full, twin);

    const std::unordered_set<SignalInfo> set{full, bare, twin};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SignalInfo, FieldsAProducerLeavesOutTakeTheirDefaults)
{
    const SignalInfo info;
    EXPECT_FALSE(info.changed);
    EXPECT_FALSE(info.isSystemMonitor);
    EXPECT_FALSE(info.isStored);
    EXPECT_EQ(info.dimensionCount, 0);
    EXPECT_EQ(info.delta, 1);
    EXPECT_TRUE(info.tags.empty());
    EXPECT_EQ(info.localId, "");
    EXPECT_EQ(info.status, SignalInfoStatus::ok);
    EXPECT_EQ(info.statusMessage, "");
    EXPECT_FALSE(info.deviceLabel.has_value());
}

TEST(SignalInfoStatus, NamesAndTextForms)
{
    EXPECT_EQ(common::signalInfoStatusName(SignalInfoStatus::ok), "ok");
    EXPECT_EQ(common::signalInfoStatusName(SignalInfoStatus::error), "error");
    EXPECT_EQ(common::signalInfoStatusText(SignalInfoStatus::error), "SignalInfoStatus.error");
    EXPECT_LT(static_cast<int>(SignalInfoStatus::ok), static_cast<int>(SignalInfoStatus::error));
}

TEST(SignalInfo, NameWithDeviceTakesANonEmptyMemberLetter)
{
    SignalInfo info;
    info.name = "AI0";
    EXPECT_EQ(info.nameWithDevice(), "AI0");
    info.deviceLabel = "";
    EXPECT_EQ(info.nameWithDevice(), "AI0");
    info.deviceLabel = "B";
    EXPECT_EQ(info.nameWithDevice(), "B/AI0");
}

TEST(SignalInfo, JsonHasTheFieldsInOrderAndTheColourAsUnsignedArgb)
{
    EXPECT_EQ(common::writeJson(fullRecord("Dev/AI0", "AI0").toJson()),
              R"({"name":"AI0","color":4294209905,"max":10.0,"min":-10.0,"unit":"V",)"
              R"("id":"Dev/AI0","active":true,"used":true,"dataType":"Float64","changed":true,)"
              R"("isSystemMonitor":true,"measurement":"voltage","isStored":true,)"
              R"("dimensionCount":1,"delta":0,"tags":["DAQ"],"localId":"AI0","status":"error",)"
              R"("statusMessage":"overload"})");
}

} // namespace
