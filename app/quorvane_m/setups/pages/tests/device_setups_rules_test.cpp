// The rules the device setups page is drawn by: which entries show and in
// what order, why loading is refused, which menu items an entry offers, the
// grid's columns, the configurations reply and the archive file checks.

#include "quorvane_m/setups/device_setups_state.h"
#include "quorvane_m/setups/setup_name_dialogs.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace setups::testing {
namespace {

QStringList namesOf(const std::vector<SetupEntry>& entries)
{
    QStringList names;
    for (const auto& entry : entries)
        names << entry.name;
    return names;
}

TEST(DeviceSetupsRules, ArchivesComeFirstThenConfigurationsAndTheActiveOneLeads)
{
    DeviceSetupsState state;
    state.deviceSetups = {"b_archive", "shared", "a_archive"};
    state.configurations = {"shared", "config_only", "active"};
    state.readOnlySetups = {"a_archive"};
    EXPECT_EQ(namesOf(shownSetupEntries(state, false, false)),
              QStringList({"b_archive", "shared", "a_archive", "config_only", "active"}));

    state.activeConfiguration = "active";
    const auto entries = shownSetupEntries(state, false, false);
    EXPECT_EQ(namesOf(entries),
              QStringList({"active", "b_archive", "shared", "a_archive", "config_only"}));
    EXPECT_TRUE(entries[0].current);
    EXPECT_FALSE(entries[0].hasArchive);
    EXPECT_TRUE(entries[2].hasArchive);
    EXPECT_TRUE(entries[3].readOnly);
    EXPECT_FALSE(entries[4].readOnly);

    // A grouped connection shows every device entry read only.
    for (const auto& entry : shownSetupEntries(state, false, true))
        EXPECT_TRUE(entry.readOnly) << entry.name.toStdString();
}

TEST(DeviceSetupsRules, TheSearchIgnoresCaseAndKeepsTheOrder)
{
    DeviceSetupsState state;
    state.configurations = {"other", "LAB_1", "tablet"};
    state.searchQuery = "ab";
    EXPECT_EQ(namesOf(shownSetupEntries(state, false, false)), QStringList({"LAB_1", "tablet"}));
    state.searchQuery = "AB";
    EXPECT_EQ(namesOf(shownSetupEntries(state, false, false)), QStringList({"LAB_1", "tablet"}));
    state.searchQuery = "zz";
    EXPECT_TRUE(shownSetupEntries(state, false, false).empty());
}

TEST(DeviceSetupsRules, TheLocalSourceShowsItsArchivesAndTheLoadedGroupSetupFirst)
{
    DeviceSetupsState state;
    state.source = shell::SetupsSource::local;
    state.localSetups = {"Alpha", "beta", "Gamma"};
    state.configurations = {"device_only"};
    state.activeConfiguration = "Gamma";
    auto entries = shownSetupEntries(state, false, false);
    EXPECT_EQ(namesOf(entries), QStringList({"Alpha", "beta", "Gamma"}));
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](auto& e) { return e.current; }));
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](auto& e) { return e.hasArchive; }));

    state.loadedGroupSetup = "beta";
    entries = shownSetupEntries(state, true, false);
    EXPECT_EQ(namesOf(entries), QStringList({"beta", "Alpha", "Gamma"}));
    EXPECT_TRUE(entries[0].current);
}

TEST(DeviceSetupsRules, LoadingIsRefusedInTheOrderLockedViewClientGroupedConnection)
{
    const QString locked = "The device is locked — unlock it to load a setup";
    const QString viewer =
        "Connected as a view client — setups can only be loaded from a control connection";
    const QString grouped = "A grouped connection has no configuration of its own — open a "
                            "member to load its setups";
    const std::vector<std::pair<DeviceSetupsFlags, std::optional<QString>>> cases{
        {{false, false, false}, std::nullopt}, {{true, true, true}, locked},
        {{true, false, false}, locked},        {{false, true, true}, viewer},
        {{false, true, false}, viewer},        {{false, false, true}, grouped},
    };
    for (const auto& [flags, reason] : cases)
        EXPECT_EQ(loadBlockedReason(flags), reason)
            << flags.deviceLocked << flags.viewOnlyClient << flags.readOnlyDevice;
}

TEST(DeviceSetupsRules, TheMenuOffersWhatTheEntryAndTheConnectionAllow)
{
    const auto values = [](const DeviceMenuContext& context) {
        QStringList result;
        for (const auto& item : deviceSetupMenuItems(context))
            result << item.value;
        return result;
    };
    DeviceMenuContext plain;
    EXPECT_EQ(values(plain), QStringList({"set_icon", "rename", "delete"}));

    DeviceMenuContext current = plain;
    current.current = true;
    EXPECT_EQ(values(current), QStringList({"save", "set_icon", "rename"}));

    DeviceMenuContext archive = plain;
    archive.hasArchive = true;
    archive.withIcon = true;
    archive.sftpConnected = true;
    EXPECT_EQ(values(archive), QStringList({"load_views", "download", "set_icon", "remove_icon",
                                            "rename", "delete"}));
    archive.canImportViews = false;
    archive.offersCopyToLocal = true;
    EXPECT_EQ(values(archive), QStringList({"download", "copy_local", "set_icon", "remove_icon",
                                            "rename", "delete"}));

    DeviceMenuContext viewer = current;
    viewer.viewOnlyClient = true;
    viewer.hasArchive = true;
    EXPECT_EQ(values(viewer), QStringList({"load_views", "download", "set_icon"}));

    const auto items = deviceSetupMenuItems(plain);
    EXPECT_EQ(items.back().text, "Delete");
    EXPECT_TRUE(items.back().destructive);
    EXPECT_EQ(items.front().text, "Set icon");
}

TEST(DeviceSetupsRules, TheGridHasTwoThreeOrFourColumnsByWidth)
{
    const std::vector<std::pair<int, int>> cases{{599, 2}, {600, 3}, {899, 3}, {900, 4}, {0, 2}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(setupGridColumns(width), columns) << width;
}

TEST(DeviceSetupsRules, TheConfigurationsReplyGivesTheNames)
{
    EXPECT_EQ(configurationNamesOf(QVariant(QString())), QStringList());
    EXPECT_EQ(configurationNamesOf(
                  QVariant(QStringLiteral(R"({"__type":"List","values":["Lab_1","Plant"]})"))),
              QStringList({"Lab_1", "Plant"}));
    EXPECT_EQ(configurationNamesOf(QVariant(QStringLiteral(R"(["a","b"])"))),
              QStringList({"a", "b"}));
    EXPECT_EQ(configurationNamesOf(QVariant(QStringList{"x"})), QStringList({"x"}));
    EXPECT_ANY_THROW(configurationNamesOf(QVariant(QStringLiteral("not json"))));
    EXPECT_ANY_THROW(configurationNamesOf(QVariant(QStringLiteral("42"))));
}

TEST(DeviceSetupsRules, AnArchiveFileNameLosesOneEndingWhateverItsCase)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"Bench.QMS", "Bench"},         {"x.zip", "x"},   {"y.bin", "y.bin"},
        {"Plant.qms.zip", "Plant.qms"}, {"...qms", ".."}, {".qms", ""},
        {"Plant.tar", "Plant.tar"},     {"Z.Zip", "Z"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(setupNameFromFileName(file), name) << file.toStdString();
}

TEST(DeviceSetupsRules, ArchiveBytesNeedAZipWithConfigOrViews)
{
    EXPECT_EQ(validateQmsBytes("just text"), QString("Invalid file — not a valid .qms archive"));
    EXPECT_EQ(validateQmsBytes(rawZip({{"other.txt", "x"}})),
              QString("Invalid .qms file — missing config or views"));
    EXPECT_EQ(validateQmsBytes(rawZip({{"views.json", "[]"}})), std::nullopt);
    EXPECT_EQ(validateQmsBytes(rawZip({{"config.json", "{}"}})), std::nullopt);
}

TEST(DeviceSetupsRules, NameDialogsCheckByTheDeviceOrTheFileRule)
{
    EXPECT_EQ(setupDialogNameError("", true), std::nullopt);
    EXPECT_EQ(setupDialogNameError("  Plant ", true), std::nullopt);
    EXPECT_EQ(setupDialogNameError("a b", true), QString("Spaces are not allowed"));
    EXPECT_EQ(setupDialogNameError("a b", false), std::nullopt);
    EXPECT_EQ(setupDialogNameError("a#b", true), QString("Use only letters, digits, _ - and ."));
    EXPECT_TRUE(setupDialogNameError("a/b", false).has_value());
}

TEST(DeviceSetupsRules, AFolderIsShownByItsLeafName)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"C:\\setups\\", "setups"},
        {"/", "/"},
        {"a/b", "b"},
        {"", ""},
        {"\\\\", "\\\\"},
        {"/home/op/Plant floor", "Plant floor"},
        {"D:\\x/y\\z", "z"},
    };
    for (const auto& [path, leaf] : cases)
        EXPECT_EQ(folderLeafName(path), leaf) << path.toStdString();
}

TEST(DeviceSetupsRules, LocalSetupsAreSortedByTheirLowerCaseNames)
{
    EXPECT_EQ(sortedLocalSetupNames({"beta", "Alpha", "alpha2"}),
              QStringList({"Alpha", "alpha2", "beta"}));
    // Code unit order: "_" (0x5F) before letters, digits before both.
    EXPECT_EQ(sortedLocalSetupNames({"b", "_a", "9", "B_"}), QStringList({"9", "_a", "b", "B_"}));
    EXPECT_EQ(sortedLocalSetupNames({}), QStringList());
}

TEST(DeviceSetupsRules, TheFolderDropDownOffersTheStoredFolderWhicheverIsChosen)
{
    using shell::SetupsFolderChoice;
    const auto texts = [](const FolderSelector& selector) {
        QStringList result;
        for (const auto& item : selector.items)
            result << item.value + "=" + item.text;
        return result;
    };
    shell::SetupsFolderState folder{true, SetupsFolderChoice::appDocuments, "/home/op/QuorvaneM",
                                    std::nullopt};
    auto selector = folderSelectorOf(folder);
    EXPECT_EQ(texts(selector),
              QStringList({"app_documents=App documents", "change=Change folder…"}));
    EXPECT_EQ(selector.value, "app_documents");
    EXPECT_EQ(selector.tooltip, "/home/op/QuorvaneM");
    EXPECT_TRUE(selector.items.back().italic);
    EXPECT_FALSE(selector.items.front().italic);

    folder.customPath = "/mnt/share/Line 3/";
    selector = folderSelectorOf(folder);
    EXPECT_EQ(texts(selector), QStringList({"app_documents=App documents", "custom=Line 3",
                                            "change=Change folder…"}));
    EXPECT_EQ(selector.value, "app_documents");
    EXPECT_EQ(selector.tooltip, "/home/op/QuorvaneM");

    folder.choice = SetupsFolderChoice::custom;
    selector = folderSelectorOf(folder);
    EXPECT_EQ(selector.value, "custom");
    EXPECT_EQ(selector.tooltip, "/mnt/share/Line 3/");

    // A custom choice without a stored folder is the app documents.
    folder.customPath.reset();
    selector = folderSelectorOf(folder);
    EXPECT_EQ(selector.value, "app_documents");
    EXPECT_EQ(selector.items.size(), 2u);
}

TEST(DeviceSetupsRules, TheLocalMenuOffersWhatTheConnectionAllows)
{
    const auto values = [](const LocalMenuContext& context) {
        QStringList result;
        for (const auto& item : localSetupMenuItems(context))
            result << item.value;
        return result;
    };
    EXPECT_EQ(values({}), QStringList({"apply", "save", "load_views", "export", "set_icon",
                                       "rename", "delete"}));
    EXPECT_EQ(values({true, false, false}), QStringList({"apply", "save", "export", "set_icon",
                                                         "remove_icon", "rename", "delete"}));
    EXPECT_EQ(values({true, true, true}),
              QStringList({"load_views", "export", "set_icon", "remove_icon"}));
    const auto items = localSetupMenuItems({});
    QStringList texts;
    for (const auto& item : items)
        texts << item.text;
    EXPECT_EQ(texts, QStringList({"Apply to device", "Save", "Load views", "Export .qms",
                                  "Set icon", "Rename", "Delete"}));
    EXPECT_TRUE(items.back().destructive);
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(), [](auto& item) { return item.destructive; }), 1);
}

TEST(DeviceSetupsRules, ALocalSetupNameIsOnePlainFileName)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"Plant", true}, {"a b", true},   {"  Plant ", true}, {"", false},    {"   ", false},
        {"a/b", false},  {"a\\b", false}, {"a:b", false},     {"a*b", false}, {"a?b", false},
        {"a\"b", false}, {"a<b", false},  {"a>b", false},     {"a|b", false}, {"..", false},
        {".", false},    {"x.y", true},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(isValidSetupFileName(name), valid) << name.toStdString();
}

} // namespace
} // namespace setups::testing
