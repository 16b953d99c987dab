/*
 * Checks how a configuration made on one device is rewritten for another: the outcome and text of
 * the whole rewrite, the replacement of serial tokens, the reading of a device's identity from
 * JSON, the comparison of two devices and the pairing of module serials. Small builders make the
 * identities and texts, so that a case spells out little beyond what it varies. Outcomes are
 * reduced to one string and compared next to the resulting text, because a refused rewrite must
 * also hand its input back.
 */
#include "quorvane_m/setups/config_device_retarget.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace setups {
namespace {

// A null serial or manufacturer leaves that field as constructed, which is not the same as setting
// it to an empty string. The subdevices are not touched here; tests that need modules assign them
// afterwards.
ConfigDeviceIdentity device(const char* serial, const char* manufacturer = nullptr,
                            std::vector<QString> names = {})
{
    ConfigDeviceIdentity identity;
    if (serial)
        identity.serialNumber = QString::fromUtf8(serial);
    if (manufacturer)
        identity.manufacturer = QString::fromUtf8(manufacturer);
    identity.names = std::move(names);
    return identity;
}

// The name goes in as a list of one, and the empty braces after it leave the third member without
// a value.
SubdeviceIdentity module(const char* key, const char* name, const char* serial)
{
    return SubdeviceIdentity{
        QString::fromUtf8(key), {QString::fromUtf8(name)}, {}, QString::fromUtf8(serial)};
}

// `rest` is pasted in just before the closing brace, so it must be empty or start with a comma:
// ,"n":12 gives {"serialNumber":"AB12","name":"M8","n":12}. Both values go through a single arg()
// call, so a %1 or %2 inside one of them is not replaced in turn.
QString config(const char* serial, const char* rest = "")
{
    return QStringLiteral(R"({"serialNumber":"%1","name":"M8"%2})")
        .arg(QString::fromUtf8(serial), QString::fromUtf8(rest));
}

// Turns the four possible outcomes into one comparable string. Only the applied one carries the
// old serial, as in "applied from AB12"; the other three give the name of their reason.
QString describe(const ConfigRetargetResult& result)
{
    if (const auto* applied = std::get_if<ConfigRetargetApplied>(&result))
        return QStringLiteral("applied from ") + applied->fromSerial;
    if (const auto* skip = std::get_if<ConfigRetargetNotNeeded>(&result))
        return toString(skip->skip);
    if (const auto* mismatch = std::get_if<ConfigRetargetMismatch>(&result))
        return toString(mismatch->kind);
    return toString(std::get<ConfigRetargetFailed>(result).failure);
}

struct RetargetCase
{
    const char* name;
    QString configJson;
    const char* destinationSerial;
    const char* expected;
    QString expectedText; // empty: the input text
};

class RetargetConfig : public ::testing::TestWithParam<RetargetCase>
{};

TEST_P(RetargetConfig, GivesTheOutcomeAndText)
{
    const auto& row = GetParam();
    // The destination is called M8, as config() names its source, and has no manufacturer. No row
    // can therefore end in a model mismatch, and the serials and the text decide alone.
    const auto result =
        retargetConfigToDevice(row.configJson, device(row.destinationSerial, nullptr, {"M8"}));
    EXPECT_EQ(describe(result), QString::fromUtf8(row.expected));
    // The rows that expect a skip or a failure leave expectedText empty, which holds those
    // outcomes to returning the input unchanged, character for character.
    EXPECT_EQ(retargetResultText(result),
              row.expectedText.isEmpty() ? row.configJson : row.expectedText);
}

// Serials differing only in case count as different, so AB12C to ab12c is a rewrite and not a
// skip. An old serial must be distinctive enough to search for: 1234, ABCD and A1B are refused,
// AB12 is accepted. A destination serial containing a delimiter is refused as well. Where the old
// serial survives inside a longer word, in a value or a key, as in /AB12x/, the rewrite is
// discarded with verificationFailed.
INSTANTIATE_TEST_SUITE_P(
    Table, RetargetConfig,
    ::testing::Values(
        RetargetCase{
            "NotJson", QStringLiteral("{nope"), "XY99", "ConfigRetargetFailure.unparseable", {}},
        RetargetCase{
            "AList", QStringLiteral("[1]"), "XY99", "ConfigRetargetFailure.unparseable", {}},
        RetargetCase{
            "BlankSerial", config("  "), "XY99", "ConfigRetargetSkip.noSerialInConfig", {}},
        RetargetCase{"NoDestinationSerial",
                     config("AB12"),
                     nullptr,
                     "ConfigRetargetSkip.noDestinationSerial",
                     {}},
        RetargetCase{"SameSerial", config("AB12"), "AB12", "ConfigRetargetSkip.sameSerial", {}},
        RetargetCase{
            "DigitsOnly", config("1234"), "XY99", "ConfigRetargetFailure.ambiguousSerial", {}},
        RetargetCase{
            "LettersOnly", config("ABCD"), "XY99", "ConfigRetargetFailure.ambiguousSerial", {}},
        RetargetCase{
            "TooShort", config("A1B"), "XY99", "ConfigRetargetFailure.ambiguousSerial", {}},
        RetargetCase{"UnderscoreInDestination",
                     config("AB12"),
                     "XY_99",
                     "ConfigRetargetFailure.unsafeDestinationSerial",
                     {}},
        RetargetCase{"SlashInDestination",
                     config("AB12"),
                     "XY/99",
                     "ConfigRetargetFailure.unsafeDestinationSerial",
                     {}},
        RetargetCase{"BackslashInDestination",
                     config("AB12"),
                     "XY\\99",
                     "ConfigRetargetFailure.unsafeDestinationSerial",
                     {}},
        RetargetCase{"QuoteInDestination",
                     config("AB12"),
                     "XY\"99",
                     "ConfigRetargetFailure.unsafeDestinationSerial",
                     {}},
        RetargetCase{"OtherCase", config("AB12C"), "ab12c", "applied from AB12C", config("ab12c")},
        RetargetCase{"ThreeTokens", config("AB12", R"(,"sig":"AB12_AB12/AB12")"), "XY99",
                     "applied from AB12", config("XY99", R"(,"sig":"XY99_XY99/XY99")")},
        RetargetCase{"InsideAWord",
                     config("AB12", R"(,"sig":"/AB12x/")"),
                     "XY99",
                     "ConfigRetargetFailure.verificationFailed",
                     {}},
        RetargetCase{"InAKey",
                     config("AB12", R"(,"AB12x":1)"),
                     "XY99",
                     "ConfigRetargetFailure.verificationFailed",
                     {}},
        // The new serial holds the old one: the new serial is no leftover.
        RetargetCase{"NewSerialEndsLonger", config("AB12", R"(,"sig":"/Dev/AB12/ch")"), "AB12X",
                     "applied from AB12", config("AB12X", R"(,"sig":"/Dev/AB12X/ch")")},
        RetargetCase{"NewSerialStartsLonger", config("AB12", R"(,"sig":"/Dev/AB12/ch")"), "XAB12",
                     "applied from AB12", config("XAB12", R"(,"sig":"/Dev/XAB12/ch")")},
        RetargetCase{"OldSerialElsewhereStillFails",
                     config("AB12", R"(,"sig":"/AB12Y/")"),
                     "AB12X",
                     "ConfigRetargetFailure.verificationFailed",
                     {}},
        RetargetCase{"NumbersAreNotInspected", config("AB12", R"(,"n":12)"), "XY99",
                     "applied from AB12", config("XY99", R"(,"n":12)")}),
    [](const auto& info) { return std::string(info.param.name); });

// A configuration with `inner` at the bottom of 10,000 nested lists.
QString deepConfig(const char* serial, const char* inner)
{
    // `inner` is placed between the brackets as it stands, so it must be a complete JSON value,
    // with its own quotes if it is a string.
    const QString nested = QString(10000, QLatin1Char('[')) + QString::fromUtf8(inner) +
                           QString(10000, QLatin1Char(']'));
    // The temporary byte array lives until the end of this statement, and config() copies the
    // characters before that, so the pointer passed on stays valid.
    return config(serial, (QStringLiteral(",\"deep\":") + nested).toUtf8().constData());
}

// A check that called itself once per level would need 10,000 nested calls for this text. The
// deepest string has to be rewritten and verified all the same, and the brackets around it must
// come back unchanged.
TEST(RetargetDeepConfig, IsCheckedWithoutExhaustingTheStack)
{
    const auto clean = retargetConfigToDevice(deepConfig("AB12", R"("/Dev/AB12/ch")"),
                                              device("XY99", nullptr, {"M8"}));
    EXPECT_EQ(describe(clean), QStringLiteral("applied from AB12"));
    EXPECT_EQ(retargetResultText(clean), deepConfig("XY99", R"("/Dev/XY99/ch")"));
    // A leftover of the old serial at the very bottom is still found.
    const auto leftover =
        retargetConfigToDevice(deepConfig("AB12", R"("AB12x")"), device("XY99", nullptr, {"M8"}));
    EXPECT_EQ(describe(leftover), QStringLiteral("ConfigRetargetFailure.verificationFailed"));
}

TEST(ReplaceDeviceSerialTokens, ReplacesOnlyDelimitedTokens)
{
    struct Row
    {
        QString text;
        QString expected;
        int count;
    };
    // AB12 is the beginning of AB123. A replacement that did not look at the character after the
    // match would turn /AB123/ into /N13/, where the third row below expects /N2/.
    const SerialRewriteMap map{{QStringLiteral("AB12"), QStringLiteral("N1")},
                               {QStringLiteral("AB123"), QStringLiteral("N2")}};
    // A serial is replaced only with a delimiter on both sides: a quote, underscore, slash or
    // backslash. The start and the end of the text are not delimiters, so "AB12/x/AB12" without
    // quotes counts 0 and "/AB12" counts 0. One delimiter may serve both of its neighbours, which
    // is how the quoted AB12_AB12/AB12 comes to 3.
    const std::vector<Row> rows{
        {QStringLiteral("AB12/x/AB12"), QStringLiteral("AB12/x/AB12"), 0},
        {QStringLiteral("\"AB12_AB12/AB12\""), QStringLiteral("\"N1_N1/N1\""), 3},
        {QStringLiteral("/AB123/AB12/"), QStringLiteral("/N2/N1/"), 2},
        {QStringLiteral("/AB12x/xAB12/"), QStringLiteral("/AB12x/xAB12/"), 0},
        {QStringLiteral("/AB12\\"), QStringLiteral("/N1\\"), 1},
        {QStringLiteral("/AB12"), QStringLiteral("/AB12"), 0},
    };
    for (const auto& row : rows) {
        const auto [text, count] = replaceDeviceSerialTokens(row.text, map);
        EXPECT_EQ(text, row.expected) << row.text.toStdString();
        EXPECT_EQ(count, row.count) << row.text.toStdString();
    }
}

TEST(ReplaceDeviceSerialTokens, WithoutReplacementGivesTheSameString)
{
    const QString text = QStringLiteral("/none/here/");
    const auto [same, count] =
        replaceDeviceSerialTokens(text, {{QStringLiteral("AB12"), QStringLiteral("N1")}});
    EXPECT_EQ(count, 0);
    // QString shares its buffer between copies, so equal data pointers show that the text was
    // handed back and not rebuilt; comparing the contents alone would miss that. The empty map
    // below is held to the same.
    EXPECT_EQ(same.constData(), text.constData());
    const auto [emptyMap, none] = replaceDeviceSerialTokens(text, {});
    EXPECT_EQ(emptyMap.constData(), text.constData());
}

TEST(ConfigDeviceIdentity, ReadsTheConfigurationsDeviceAndModules)
{
    // The serial is trimmed from " S1 " to "S1". Module 3 is a number instead of an object and is
    // dropped, while module 4 is an object with a blank name and stays, shown by its key alone.
    // That leaves two modules out of three entries.
    const auto identity = ConfigDeviceIdentity::fromConfigJson(QStringLiteral(
        R"({"serialNumber":" S1 ","manufacturer":"Acme","name":"M8","Dev":{"items":{)"
        R"("2":{"name":"MOD8","serialNumber":"B1234"},"3":7,"4":{"name":" "}}}})"));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->serialNumber, QStringLiteral("S1"));
    EXPECT_EQ(identity->displayName(), QStringLiteral("M8"));
    ASSERT_TRUE(identity->subdevices);
    ASSERT_EQ(identity->subdevices->size(), 2u);
    EXPECT_EQ(identity->subdevices->at(0).toString(), QStringLiteral("2 MOD8 (B1234)"));
    EXPECT_EQ(identity->subdevices->at(1).toString(), QStringLiteral("4"));

    // A Dev that is a list still gives a module list, an empty one, and not an unset value.
    const auto bare = ConfigDeviceIdentity::fromConfigJson(QStringLiteral(R"({"Dev":[]})"));
    ASSERT_TRUE(bare && bare->subdevices);
    EXPECT_TRUE(bare->subdevices->empty());
}

TEST(CompareDevices, FollowsManufacturersNamesFamiliesAndModules)
{
    // Names and manufacturers are compared without regard to case. A side that gives no
    // manufacturer or no names is not held against the other: Acme against null matches, Acme
    // against Other does not.
    const auto acme = device("S1", "Acme", {"M8"});
    EXPECT_EQ(compareDevices(acme, device("S2", "ACME", {"m8"})), DeviceMismatchKind::none);
    EXPECT_EQ(compareDevices(acme, device("S2", "Other", {"M8"})), DeviceMismatchKind::model);
    EXPECT_EQ(compareDevices(acme, device("S2", nullptr, {"M8"})), DeviceMismatchKind::none);
    EXPECT_EQ(compareDevices(acme, device("S2", "Acme", {"M9"})), DeviceMismatchKind::model);
    EXPECT_EQ(compareDevices(acme, device("S2", "Acme", {})), DeviceMismatchKind::none);
    // Granvelt 8 and GRANVELT 2 pass as one family despite their numbers, whereas M8 and M9 above
    // are different models.
    EXPECT_EQ(compareDevices(device("S1", nullptr, {"Granvelt 8"}),
                             device("S2", nullptr, {"GRANVELT 2"})),
              DeviceMismatchKind::none);

    // This identity is read from a text without modules. It differs from a device with two
    // modules, but not from one whose subdevices were never assigned: an unknown module list is no
    // mismatch.
    const auto noModules = *ConfigDeviceIdentity::fromConfigJson(config("AB12"));
    auto twoModules = device("S2", nullptr, {"M8"});
    twoModules.subdevices = std::vector{module("1", "A", "B1"), module("2", "B", "B2")};
    EXPECT_EQ(compareDevices(noModules, twoModules), DeviceMismatchKind::subdevices);
    EXPECT_EQ(compareDevices(noModules, device("S2", nullptr, {"M8"})), DeviceMismatchKind::none);

    // Both devices are still called M8 and the module keys agree, so the result rests on the
    // module names. Being accepted as device names, as the Granvelt pair is above, does not make
    // two modules equal.
    auto family = noModules.withSubdevices(
        std::vector{module("1", "A", "B1"), module("2", "Granvelt 8", "B2")});
    auto otherFamily = twoModules.withSubdevices(
        std::vector{module("1", "a", "B1"), module("2", "GRANVELT 2", "B2")});
    EXPECT_EQ(compareDevices(family, otherFamily), DeviceMismatchKind::subdevices);
}

TEST(SerialRewriteMap, PairsModulesByKeyAndModel)
{
    auto source = device("AB12", nullptr, {"M8"});
    source.subdevices =
        std::vector{module("1", "AI8", "MOD1A"), module("2", "AI8", "MOD2A"),
                    module("3", "Granvelt 8", "MOD3A"), module("4", "AI8", "MOD4A")};
    auto destination = device("XY99", nullptr, {"M8"});
    destination.subdevices = std::vector{module("2", "ai8", "MOD2B"), module("1", "AI8", "MOD1B"),
                                         module("3", "GRANVELT 2", "MOD3B"),
                                         module("5", "AI8", "MOD5B"), module("2", "AI8", "MOD2C")};
    // Modules pair by key, whatever their order in the lists. Key 2 occurs twice in the
    // destination and the later entry wins, so MOD2A goes to MOD2C and not to MOD2B. Key 3 has
    // another model on each side, key 4 exists only in the source and key 5 only in the
    // destination, so none of them gets an entry.
    const SerialRewriteMap expected{{QStringLiteral("AB12"), QStringLiteral("XY99")},
                                    {QStringLiteral("MOD1A"), QStringLiteral("MOD1B")},
                                    {QStringLiteral("MOD2A"), QStringLiteral("MOD2C")}};
    EXPECT_EQ(serialRewriteMap(source, destination), expected);
    EXPECT_EQ(compareDevices(source, destination), DeviceMismatchKind::subdevices);

    // MOD4A stands in the signal path but not among the modules this text lists. It is therefore
    // neither rewritten nor taken for a leftover, and the result still counts as applied.
    const auto text = QStringLiteral(
        R"({"serialNumber":"AB12","name":"M8","Dev":{"items":{"1":{"name":"AI8","serialNumber":"MOD1A"}}},"s":"/AB12/MOD1A/MOD4A/"})");
    // Gives a changed identity and leaves `destination` as it was, which the mismatch check below
    // depends on.
    auto withModules = destination.withSubdevices(std::vector{module("1", "AI8", "MOD1B")});
    const auto result = retargetConfigToDevice(text, withModules);
    ASSERT_TRUE(std::holds_alternative<ConfigRetargetApplied>(result))
        << describe(result).toStdString();
    EXPECT_EQ(
        retargetResultText(result),
        QStringLiteral(
            R"({"serialNumber":"XY99","name":"M8","Dev":{"items":{"1":{"name":"AI8","serialNumber":"MOD1B"}}},"s":"/XY99/MOD1B/MOD4A/"})"));

    // One module in the text against five entries in the destination stops the rewrite, and the
    // result carries the destination along. Passing true as the third argument goes ahead in spite
    // of the difference.
    const auto mismatch = retargetConfigToDevice(text, destination);
    ASSERT_TRUE(std::holds_alternative<ConfigRetargetMismatch>(mismatch));
    EXPECT_EQ(std::get<ConfigRetargetMismatch>(mismatch).destination, destination);
    EXPECT_TRUE(std::holds_alternative<ConfigRetargetApplied>(
        retargetConfigToDevice(text, destination, true)));
}

TEST(UnwrapConfigJsonText, UnwrapsOnlyAStringLiteral)
{
    // Blanks around a quoted literal are accepted and its escapes are undone. Text that is no
    // literal, or one that is never closed, comes back with its blanks kept.
    EXPECT_EQ(unwrapConfigJsonText(QStringLiteral(R"(  "{\"a\":1}" )")),
              QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(unwrapConfigJsonText(QStringLiteral(R"( {"a":1})")), QStringLiteral(R"( {"a":1})"));
    EXPECT_EQ(unwrapConfigJsonText(QStringLiteral(" \"broken ")), QStringLiteral(" \"broken "));
}

} // namespace
} // namespace setups
