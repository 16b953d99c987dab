/*
 * Checks which source supplies each map address, and how many problems are reported on the way.
 * Maps stand in for the stored settings and the environment, so the tests touch neither the real
 * environment nor the settings in use. The table covers the tile template through all sources; the
 * second test shows that the other two addresses are resolved independently under their own names.
 */
#include "quorvane/map/map_settings.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Texts = std::map<QString, QString>;

// The lambdas capture copies of the maps, because callers pass temporaries that are gone by the
// time the sources are read.
map::MapSettingsSources sourcesOf(const Texts& stored, const Texts& environment,
                                  QStringList arguments)
{
    map::MapSettingsSources sources;
    sources.stored = [stored](const QString& key) {
        const auto found = stored.find(key);
        // An absent entry gives an empty string, which the resolver treats as not set and does not
        // report.
        return found == stored.end() ? QString() : found->second;
    };
    sources.environment = [environment](const QString& name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    };
    sources.arguments = std::move(arguments);
    return sources;
}

// Three different but usable templates, so the resolved value alone tells which source won.
const QString kStored = QStringLiteral("http://stored.example/{z}/{x}/{y}.png");
const QString kEnvironment = QStringLiteral("http://env.example/t/{z}/{x}/{y}.png");
const QString kOption = QStringLiteral("http://127.0.0.1:8765/walk/tiles/{z}/{x}/{y}.png");

TEST(MapSettingsAtStartUp, TheCommandLineBeatsTheEnvironmentWhichBeatsTheStoredSettings)
{
    const QString builtIn = map::defaultMapSettings().tileUrlTemplate;
    // The last member is the number of problems expected, which separates a source that was
    // silently unset from one that was refused.
    struct Case
    {
        const char* name;
        Texts stored;
        Texts environment;
        QStringList arguments;
        QString expected;
        int problems;
    };
    // Two rows traced: "option without a value" ends in a bare --map-tiles, which adds one problem
    // and leaves the environment to win; "stored junk" offers "tiles", which lacks {z}, so it adds
    // one problem and the built-in value remains. Blank text, as in "empty variable means unset",
    // is trimmed to nothing and adds none.
    const Case cases[] = {
        {"nothing given", {}, {}, {}, builtIn, 0},
        {"stored only", {{"map_tile_url_template", kStored}}, {}, {}, kStored, 0},
        {"environment over stored",
         {{"map_tile_url_template", kStored}},
         {{"QUORVANEM_MAP_TILES", kEnvironment}},
         {},
         kEnvironment,
         0},
        {"option over both",
         {{"map_tile_url_template", kStored}},
         {{"QUORVANEM_MAP_TILES", kEnvironment}},
         {"--map-tiles", kOption},
         kOption,
         0},
        {"option joined with =", {}, {}, {"--map-tiles=" + kOption}, kOption, 0},
        {"the last option wins",
         {},
         {},
         {"--map-tiles", kEnvironment, "--map-tiles=" + kOption},
         kOption,
         0},
        {"a setup file beside the option", {}, {}, {"/tmp/a.qms", "--map-tiles", kOption}, kOption, 0},
        {"empty variable means unset",
         {{"map_tile_url_template", kStored}},
         {{"QUORVANEM_MAP_TILES", "  "}},
         {},
         kStored,
         0},
        {"option without a value",
         {},
         {{"QUORVANEM_MAP_TILES", kEnvironment}},
         {"--map-tiles"},
         kEnvironment,
         1},
        {"template without {y} falls through",
         {{"map_tile_url_template", kStored}},
         {},
         {"--map-tiles", "http://x.example/{z}/{x}.png"},
         kStored,
         1},
        {"not an http address falls through",
         {},
         {{"QUORVANEM_MAP_TILES", "file:///tiles/{z}/{x}/{y}.png"}},
         {},
         builtIn,
         1},
        {"stored junk falls to the built-in",
         {{"map_tile_url_template", "tiles"}},
         {},
         {},
         builtIn,
         1},
    };
    for (const Case& one : cases) {
        const auto resolved = map::resolveMapSettings(
            map::defaultMapSettings(), sourcesOf(one.stored, one.environment, one.arguments));
        EXPECT_EQ(resolved.settings.tileUrlTemplate, one.expected) << one.name;
        // The joined problem lines are printed on failure, since the count alone would not show
        // what was refused.
        EXPECT_EQ(resolved.problems.size(), one.problems)
            << one.name << ": " << resolved.problems.join(" | ").toStdString();
        // The other addresses stay built-in.
        EXPECT_EQ(resolved.settings.placeSearchBaseUrl,
                  map::defaultMapSettings().placeSearchBaseUrl)
            << one.name;
        // The identifier has no key, variable or option, so it must pass through every row
        // unchanged.
        EXPECT_EQ(resolved.settings.appIdentifier, map::defaultMapSettings().appIdentifier);
    }
}

TEST(MapSettingsAtStartUp, SearchAndAttributionHaveTheirOwnKeysVariablesAndOptions)
{
    // Both addresses have a stored value that must lose: the search base to the environment, the
    // attribution page to the command line.
    const auto resolved = map::resolveMapSettings(
        map::defaultMapSettings(),
        sourcesOf({{"map_place_search_base", "https://stored.example/places"},
                   {"map_attribution_url", "https://stored.example/credits"}},
                  {{"QUORVANEM_MAP_SEARCH", "http://env.example/"}},
                  {"--map-attribution", "http://127.0.0.1:8765/walk/copyright"}));
    EXPECT_TRUE(resolved.problems.isEmpty()) << resolved.problems.join(" | ").toStdString();
    // A base's trailing "/" goes, so requests reach "<base>/search".
    EXPECT_EQ(resolved.settings.placeSearchBaseUrl, "http://env.example");
    // A page address keeps its text as given, as only a base address is shortened.
    EXPECT_EQ(resolved.settings.attributionUrl, "http://127.0.0.1:8765/walk/copyright");
    // Nothing was given for the template, so settings for the other two must not affect it.
    EXPECT_EQ(resolved.settings.tileUrlTemplate, map::defaultMapSettings().tileUrlTemplate);

    // A search base that is no address is refused and the built-in one stays.
    const auto refused = map::resolveMapSettings(
        map::defaultMapSettings(), sourcesOf({}, {}, {"--map-search=places"}));
    EXPECT_EQ(refused.settings.placeSearchBaseUrl, map::defaultMapSettings().placeSearchBaseUrl);
    // ASSERT rather than EXPECT, because the next line reads the first entry and must not run on
    // an empty list.
    ASSERT_EQ(refused.problems.size(), 1);
    // The message has to name the option, so that the operator can tell which source to correct.
    EXPECT_TRUE(refused.problems[0].contains("--map-search")) << refused.problems[0].toStdString();
}

} // namespace
