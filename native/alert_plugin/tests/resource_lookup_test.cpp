#include "resource_lookup.h"

#include <gtest/gtest.h>

using namespace quorvane_alert;

namespace {

const std::uint8_t soundBytes[] = {1, 2, 3, 4};
const std::uint8_t iconBytes[] = {5, 6};
const ResourceEntry table[] = {
    {resourceTypeRawData, 101, languageEnglishUs, soundBytes},
    {3, 101, languageEnglishUs, iconBytes},
};

struct LookupCase
{
    const char* name;
    std::uint16_t type;
    std::uint16_t id;
    std::uint16_t language;
    const std::uint8_t* expected;
};

void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResourceEntryTest : public ::testing::TestWithParam<LookupCase>
{};

TEST_P(ResourceEntryTest, FindsOnlyTheExactKey)
{
    const auto& c = GetParam();
    const auto found = findResourceEntry(table, c.type, c.id, c.language);
    EXPECT_EQ(found.data(), c.expected);
    if (c.expected == nullptr) {
        EXPECT_TRUE(found.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ResourceEntryTest,
    ::testing::Values(LookupCase{"Sound", resourceTypeRawData, 101, languageEnglishUs, soundBytes},
                      LookupCase{"OtherType", 3, 101, languageEnglishUs, iconBytes},
                      LookupCase{"RenamedId", resourceTypeRawData, 102, languageEnglishUs, nullptr},
                      LookupCase{"OtherLanguage", resourceTypeRawData, 101, 1031, nullptr},
                      LookupCase{"MissingType", 6, 101, languageEnglishUs, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleResourceLookup, FindsNothingWhenTheTableIsNotInTheNamedModule)
{
    // This table lives in the test program, not in the plug-in's library.
    const ModuleResourceLookup lookup("quorvane_alert_plugin", table);
    EXPECT_EQ(lookup.find(resourceTypeRawData, 101, languageEnglishUs).data(), nullptr);
}

TEST(ModuleResourceLookup, AnEmptyTableHasNoResources)
{
    const ModuleResourceLookup lookup("quorvane_alert_plugin", {});
    EXPECT_EQ(lookup.find(resourceTypeRawData, 101, languageEnglishUs).data(), nullptr);
}

} // namespace
