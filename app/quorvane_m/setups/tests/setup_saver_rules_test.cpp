#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/setup_saver.h"

#include <gtest/gtest.h>

namespace setups {
namespace {

TEST(ConfigurationName, DropsQuotesBlanksAndOneFinalAsterisk)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\"Lab_1\"*", "Lab_1"},
        {"  \"Lab_1\" * ", "Lab_1"},
        {"Lab_1**", "Lab_1*"},
        {"*", ""},
        {"   ", ""},
        {"\"\"", ""},
        {"A*b", "A*b"},
    };
    for (const auto& [reply, name] : cases)
        EXPECT_EQ(configurationName(QString::fromUtf8(reply)), QString::fromUtf8(name)) << reply;
}

TEST(ComponentPath, DropsTheRootDevicesPartsOfTheId)
{
    EXPECT_EQ(componentPath("/quorvanem"), "");
    EXPECT_EQ(componentPath("/quorvanem/Dev/QV-1001"), "Dev/QV-1001");
    EXPECT_EQ(quotedConfigurationArgument("Lab_1"), "\"Lab_1\"");
}

TEST(SetupNameRules, ReportTheFirstRuleANameBreaks)
{
    struct Case
    {
        QString name;
        bool storable;
        std::optional<QString> setupError;
        std::optional<QString> fileError;
    };
    const QString dots = "A name cannot be \".\" or \"..\"";
    const Case cases[] = {
        {QString(64, 'a'), true, std::nullopt, std::nullopt},
        {QString(65, 'a'), false, "Use at most 64 characters", std::nullopt},
        {"a b", false, "Spaces are not allowed", std::nullopt},
        {"#", false, "Use only letters, digits, _ - and .", std::nullopt},
        {"", false, std::nullopt, std::nullopt},
        {"   ", false, std::nullopt, std::nullopt},
        {".", false, dots, dots},
        {"..", false, dots, dots},
        {"a.b-c_1", true, std::nullopt, std::nullopt},
        {"a/b", false, "Use only letters, digits, _ - and .",
         "A name cannot contain / \\ : * ? \" < > |"},
        {"a|b", false, "Use only letters, digits, _ - and .",
         "A name cannot contain / \\ : * ? \" < > |"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStorableConfigurationName(c.name), c.storable) << c.name.toStdString();
        EXPECT_EQ(setupNameError(c.name), c.setupError) << c.name.toStdString();
        EXPECT_EQ(setupFileNameError(c.name), c.fileError) << c.name.toStdString();
    }
}

TEST(GroupSaveWarning, NamesTheFirstProblemInItsOrder)
{
    const QStringList one{"A"};
    const QStringList two{"B", "C"};
    struct Case
    {
        QStringList kept;
        bool badName;
        QStringList refused;
        QStringList skipped;
        QStringList noSerial;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {one, true, one, two, one, "Saved \"S\" without B, C — not connected"},
        {one,
         true,
         one,
         {},
         one,
         "Saved \"S\" on this device only — the devices cannot store a name with anything but "
         "letters, digits, _ - ."},
        {one, false, two, {}, one, "Saved \"S\", but B, C could not store it"},
        {two, false, {}, {}, one, "Saved \"S\" — B, C kept the configuration they were on"},
        {{},
         false,
         {},
         {},
         two,
         "Saved \"S\" — B, C have no serial number of their own, so their configurations were "
         "not stored"},
        {{}, false, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupSaveWarning("S", c.kept, c.badName, c.refused, c.skipped, c.noSerial),
                  c.warning);
}

TEST(GroupSerialListText, IsTheListRecordWithItsKeysInOrder)
{
    EXPECT_EQ(groupSerialListText({"QV-1001", "QV-1003"}),
              R"({"__type":"List","values":["QV-1001","QV-1003"]})");
    EXPECT_EQ(groupSerialListText({}), R"({"__type":"List","values":[]})");
}

TEST(GroupMemberOwning, TakesTheLongestIdThatIsTheComponentOrItsAncestor)
{
    const std::vector<QString> ids{"/root/Dev/a", "/root/Dev/ab"};
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"/root/Dev/ab/IO/ai0", 1},      {"/root/Dev/a/IO/ai0", 0},   {"/root/Dev/ab", 1},
        {"/root/Dev/abc", std::nullopt}, {"/root/Dev", std::nullopt},
    };
    for (const auto& [component, owner] : cases)
        EXPECT_EQ(groupMemberOwning(component, ids), owner) << component;
    EXPECT_EQ(groupMemberOwning("/r/Dev/x/y", {"/r/Dev/x", "/r/Dev/x"}), 0u);
}

TEST(GroupRecordFor, NeedsANamedDevice)
{
    connection::OpenDAQDevice group;
    EXPECT_EQ(groupRecordFor(std::nullopt), std::nullopt);
    group.deviceName = "  ";
    EXPECT_EQ(groupRecordFor(group), std::nullopt);
    group.deviceName = " Rig ";
    group.deviceSerialNumber = "G-1";
    EXPECT_EQ(groupRecordFor(group), (QmsGroup{"Rig", QString("G-1")}));
}

} // namespace
} // namespace setups
