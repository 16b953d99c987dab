#pragma once

// The one way into the preferences store for the app's features. Each feature
// adds the operations on its own records here, beside the shell's.

#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/shell/app_settings.h"
#include "quorvane_m/shell/setups_preferences.h"
#include "quorvane_m/shell/walkthrough.h"
#include "quorvanem/common/ordered_collections.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace shell {

// The system-monitor row's selection of one device, as stored under
// "system_monitor_row_<serial>".
struct SystemMonitorRowRecord
{
    QString deviceSerialNumber;
    common::OrderedSet<QString> signalIds;
    common::OrderedSet<QString> storingIds;
};

// A device's views record as stored under its views key: the view maps stay
// JSON here, the live views read and write them.
struct ControlLayoutsRecord
{
    QString id;
    std::int64_t currentPage = 0;
    std::vector<common::Json> controlLayouts;
    std::optional<QString> name;
};

class LocalStorageRepository
{
public:
    static constexpr std::int64_t kDefaultConfigTimeoutMs = 20000;
    static constexpr std::int64_t kDefaultInactivityTimeoutMs = 30000;
    // The deepest a views record nests, its own object as level 1. A view's
    // split tree is at most 32 levels of three JSON levels each, with its
    // instruments and the record around it: 512 is far past it.
    static constexpr int kMaxViewsRecordNesting = 512;

    explicit LocalStorageRepository(platform::PreferencesStore& preferences);

    // For the features' own keys.
    platform::PreferencesStore& preferences() { return m_preferences; }

    // Nothing when never stored; an unreadable record is an error (common::JsonError).
    std::optional<Walkthrough> readWalkthrough() const;
    // Answers whether it was stored (the store's write to disk is not waited for).
    bool writeWalkthrough(const Walkthrough& walkthrough);

    // Under "appSettings_" + the settings key (the group id or the serial number).
    std::optional<AppSettings> readAppSettings(const QString& settingsKey) const;
    bool writeAppSettings(const QString& settingsKey, const AppSettings& settings);

    // The setup last loaded onto a group, under "loaded_group_setup_<group>";
    // nothing when unset or empty. An absent or empty name removes the key.
    std::optional<QString> getLoadedGroupSetup(const QString& groupName) const;
    void setLoadedGroupSetup(const QString& groupName, const std::optional<QString>& setupName);

    // "setups_folder_custom_path"; nothing when absent or empty. An empty text
    // removes the key.
    std::optional<QString> getSetupsFolderCustomPath() const;
    void setSetupsFolderCustomPath(const QString& path);

    // "setups_folder_choice", "setups_source" and "clear_views_on_new_config".
    SetupsFolderChoice getSetupsFolderChoice() const;
    void setSetupsFolderChoice(SetupsFolderChoice choice);
    SetupsSource getSetupsSource() const;
    void setSetupsSource(SetupsSource source);
    ClearViewsOnNewConfig getClearViewsOnNewConfig() const;
    void setClearViewsOnNewConfig(ClearViewsOnNewConfig value);

    // The device connection timeouts, "native_config_timeout_ms" and
    // "native_inactivity_timeout_ms"; the defaults when absent or not a whole
    // positive number.
    std::int64_t configTimeoutMs() const;
    void setConfigTimeoutMs(std::int64_t value);
    std::int64_t inactivityTimeoutMs() const;
    void setInactivityTimeoutMs(std::int64_t value);

    // The system-monitor row: an object of three texts, the two id lists each
    // the JSON text of an array. A missing key or "storingIds" reads as empty;
    // an unreadable row is an error (common::JsonError).
    SystemMonitorRowRecord readSystemMonitorRow(const QString& serialNumber) const;
    void writeSystemMonitorRow(const SystemMonitorRowRecord& row);
    // Whether a row was stored under that serial number.
    bool removeSystemMonitorRow(const QString& serialNumber);

    // The views record under its id, in memory at once; the write to disk is
    // not waited for. Fails (common::JsonError) only when it cannot be encoded.
    void writeControlLayouts(const ControlLayoutsRecord& record);
    // Reloads the store first. An absent key gives (no views, 0, the key, no
    // name); an unreadable record is an error (common::JsonError).
    ControlLayoutsRecord readControlLayouts(const QString& key);
    // Reloads the store first; false when the key was absent.
    bool deleteDeviceControlLayouts(const QString& key);
    // What a record that readControlLayouts refused still holds: its views up
    // to a cut, each in its place, null for one nested past the bound; the
    // key as id, the current page and name when they read. Never throws for
    // its text.
    ControlLayoutsRecord readReadableControlLayouts(const QString& key) const;
    // Keeps the stored text of a record that could not be read in a file of
    // its own beside the preferences, the first of "<key>_unreadable.json",
    // "<key>_unreadable_2.json", … that is free or holds that text already, so
    // that neither the next store nor a later unreadable record loses it and
    // the preferences do not carry it at every write. Gives that file once it
    // is whole on disk; none when there is no such text or it could not be
    // written.
    std::optional<QString> keepUnreadableControlLayouts(const QString& key) const;
    // The folder of those files, and the file of one copy (the key as a file
    // name: characters outside letters, digits, "-", "_" and "." become "_").
    QString unreadableControlLayoutsFolder() const;
    QString unreadableControlLayoutsFile(const QString& key, int copy = 1) const;

    // A key that is absent reads as the empty text.
    QString readText(const QString& key) const;

private:
    platform::PreferencesStore& m_preferences;
};

} // namespace shell
