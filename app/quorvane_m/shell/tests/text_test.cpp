/*
 * Table tests for the shell's texts: splitting identifiers into readable words, showing a
 * measuring range in a fitting unit, and building messages around names. The word and message
 * tables are walked in a loop inside one test, so a failing row identifies itself in the output,
 * while each range row becomes a test with its own name. The functions get their whole input as
 * arguments, so no app or stored state is set up.
 */
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/text_helpers.h"

#include <gtest/gtest.h>

namespace {

using shell::AppLocalizations;

TEST(ConvertPascalCase, Table)
{
    // A run of capitals stays together, but its last letter starts the next word when small
    // letters follow: ADCResolution splits into ADC and Resolution, and the second word is lowered
    // to give "ADC resolution". A single capital at the end is lowered too, as in "Channel a",
    // while IO keeps its case. sampleRate gets a capital first letter, whereas iOS and iPhone must
    // pass through unchanged although they also begin with a small letter. A digit doesn't start a
    // new word, as Ai0 shows.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"iOS", "iOS"},
        {"iPhone", "iPhone"},
        {"AB", "AB"},
        {"SampleRate", "Sample rate"},
        {"ComponentStatus", "Component status"},
        {"ADCResolution", "ADC resolution"},
        {"sampleRate", "Sample rate"},
        {"SetIO", "Set IO"},
        {"MyIDValue", "My ID value"},
        {"ChannelA", "Channel a"},
        {"Ai0", "Ai0"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(shell::convertPascalCase(input), expected) << input.toStdString();
}

struct RangeCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // In order: the unit of x, the measurement, the excitation with its unit, and the value a
    // current is divided by.
    shell::RangeModifiers modifiers;
    double x;
    const char* expected;
};

class TransformRange : public ::testing::TestWithParam<RangeCase>
{};

TEST_P(TransformRange, ShowsTheRangeInTheMeasurementsUnit)
{
    const RangeCase& c = GetParam();
    EXPECT_EQ(shell::transformRange(c.modifiers, c.x), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Measurements, TransformRange,
    ::testing::Values(
        RangeCase{"bridge_mV", {"mV", "Bridge", 5, "V", 0}, 10, "2.0 mV/V"},
        RangeCase{"bridge_V", {"V", "Bridge", 5, "V", 0}, 0.01, "2.0 mV/V"},
        RangeCase{"bridge_mV_no_excitation", {"mV", "Bridge", 0, "V", 0}, 10, "0.0 mV/V"},
        RangeCase{"bridge_V_no_excitation", {"V", "Bridge", 0, "V", 0}, 10, "0.0 mV/V"},
        RangeCase{"bridge_other_unit", {"Ohm", "Bridge", 5, "V", 0}, 10, "10.0 Ohm"},
        RangeCase{"potentiometer_mV", {"mV", "Potentiometer", 2.5, "V", 0}, 5, "2.0 mV/V"},
        RangeCase{"iepe_V", {"V", "IEPE", 0, "", 0}, 5, "5000.0 mV"},
        RangeCase{"current_amps", {"V", "Current", 0, "", 2}, 4, "2.0 A"},
        RangeCase{"current_milliamps", {"V", "Current", 0, "", 100}, 5, "50.0 mA"},
        RangeCase{"current_no_shunt", {"V", "Current", 0, "", 0}, 5, "0.0 A"},
        RangeCase{"voltage_below_one", {"V", "Voltage", 0, "", 0}, 0.5, "500.0 mV"},
        RangeCase{"voltage_zero", {"V", "Voltage", 0, "", 0}, 0, "0.0 V"},
        RangeCase{"voltage_one", {"V", "Voltage", 0, "", 0}, 1, "1.0 V"},
        RangeCase{"resistance_kilo", {"Ohm", "Resistance", 0, "", 0}, 2000, "2.0 kOhm"},
        RangeCase{"resistance_small", {"Ohm", "Resistance", 0, "", 0}, 999, "999.0 Ohm"},
        RangeCase{"other", {"g", "Acceleration", 0, "", 0}, 2, "2.0 g"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLocalizations, MessagesQuoteNamesThatHoldAQuote)
{
    // The quotes inside the name must come through as they are, without escaping, even where the
    // message puts its own quotes around the name; the last one then shows as two in a row.
    const QString n = "a \"b\"";
    // Messages with several arguments get a different value for each, such as S1 and Dst, so
    // swapped arguments fail the comparison. The window size message takes just its upper bound
    // from the argument; 0.5s is fixed text.
    const std::vector<std::pair<QString, QString>> cases = {
        {AppLocalizations::configurationUploaded(n), "Configuration \"a \"b\"\" uploaded"},
        {AppLocalizations::deleteFB(n), "Delete a \"b\"?"},
        {AppLocalizations::loadConfigurationMessage(n),
         "Load \"a \"b\"\"? This will change the device configuration."},
        {AppLocalizations::overwriteConfigurationMessage(n),
         "\"a \"b\"\" already exists. Overwrite it?"},
        {AppLocalizations::removeInputPort(n), "Remove a \"b\" from inputPort"},
        {AppLocalizations::saveConfigurationMessage(n),
         "Overwrite \"a \"b\"\" with the current device configuration?"},
        {AppLocalizations::removeSubdeviceConfirmation(n),
         "Remove \"a \"b\"\" from this group? It will be disconnected and taken out of the group, "
         "and will not come back on reconnect."},
        {AppLocalizations::removeSubdeviceOfflineConfirmation(n),
         "Remove \"a \"b\"\" from this group? It is not connected, so it will just be taken out "
         "of the group\u2019s member list."},
        {AppLocalizations::removeSubdeviceDone(n), "\"a \"b\"\" was removed from the group"},
        {AppLocalizations::removeSubdeviceFailed(n), "Could not remove \"a \"b\"\" from the group"},
        {AppLocalizations::removeSubdeviceSetupUpdated(n),
         "Group setup \"a \"b\"\" no longer includes it"},
        {AppLocalizations::inactive_signals_warning(n), "Inactive signals: a \"b\""},
        {AppLocalizations::propertyBatchApplyFailed(2, 7),
         "Device rejected the value on 2 of 7 channels"},
        {AppLocalizations::delete_view_title(n), "DELETE a \"b\"?"},
        {AppLocalizations::save_view_export_title(n), "Save a \"b\""},
        {AppLocalizations::configurationOtherModelMessage(n, "S1", "Dst"),
         "This configuration was created on a \"b\" (serial S1). This device is Dst. Signal "
         "references will be repointed, but inputs with no matching channel stay disconnected. "
         "Load it anyway?"},
        {AppLocalizations::configurationOtherModulesMessage(n, "M1", "M2"),
         "This setup was created on a a \"b\" with different modules.\n\nSetup: M1\nThis device: "
         "M2\n\nSignal references will be repointed, but inputs on modules this device does not "
         "have stay disconnected. Load it anyway?"},
        {AppLocalizations::configurationRetargeted(n),
         "Adapted from device a \"b\" \u2014 signal references now point at this device"},
        {AppLocalizations::configurationUploadNoPermission(n),
         "No permission to write the configuration at a \"b\""},
        {AppLocalizations::createFolderNoPermission(n),
         "You don't have permission to create a folder in a \"b\""},
        {AppLocalizations::loadLocalSetupMessage(n),
         "Load \"a \"b\"\"? This will replace the current device configuration."},
        {AppLocalizations::localSetupSaved(n), "Setup \"a \"b\"\" saved"},
        {AppLocalizations::qmsFolderNoPermission(n),
         "No permission to create the setup folder at a \"b\""},
        {AppLocalizations::recorderSignalOptionsTitle(n), "a \"b\" OPTIONS"},
        {AppLocalizations::recorderWindowSizeRange("12.5"),
         "Window size must be greater than 0.5s and less than 12.5s"},
        {AppLocalizations::saveSetupFailed(n), "Failed to save setup \"a \"b\"\""},
        {AppLocalizations::setupApplied(n), "Applied \"a \"b\"\" to this device"},
        {AppLocalizations::setupCopiedToLocal(n), "Setup \"a \"b\"\" copied to local setups"},
        {AppLocalizations::setupDeviceLoadFailed(n), "Device failed to load setup \"a \"b\"\""},
        {AppLocalizations::setupsFolderMissing(n), "Setups folder is not accessible: a \"b\""},
        {AppLocalizations::setupsGroupApplied(n, 3), "Applied \"a \"b\"\" to 3 devices"},
        {AppLocalizations::setupsGroupApplyFailed(n, "X, Y"),
         "Could not apply \"a \"b\"\" to X, Y"},
        {AppLocalizations::setupsGroupKeptOwnConfig(n, "X"),
         "Saved \"a \"b\"\" \u2014 X kept the configuration they were on"},
        {AppLocalizations::setupsGroupMemberSynced(n),
         "Group setup \"a \"b\"\" updated with this device's configuration"},
        {AppLocalizations::setupsGroupMissingMembers(n, "X"),
         "\"a \"b\"\" was saved from devices that are not in this group: X"},
        {AppLocalizations::setupsGroupNotStored(n, "X"),
         "Saved \"a \"b\"\", but X could not store it"},
        {AppLocalizations::setupsGroupNotStoredBadName(n),
         "Saved \"a \"b\"\" on this device only \u2014 the devices cannot store a name with "
         "anything but letters, digits, _ - ."},
        {AppLocalizations::setupsGroupSavedPartial(n, "X"),
         "Saved \"a \"b\"\" without X \u2014 not connected"},
        {AppLocalizations::viewsOtherModelMessage(n, "S1", "Dst"),
         "These views were created on a \"b\" (serial S1). This device is Dst. Signal references "
         "will be repointed, but widgets bound to channels this device does not have stay blank. "
         "Load them anyway?"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong message; the
    // index counts from 0.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

} // namespace
