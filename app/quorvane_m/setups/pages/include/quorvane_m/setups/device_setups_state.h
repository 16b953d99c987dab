#pragma once

// The state of one device setups page, shared by its device half (listing,
// sync, operations, loading) and its local half (the local folder's
// archives), and the pure rules the page is drawn by.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/qms_origin.h"
#include "quorvane_m/setups/sftp_result.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/setups_preferences.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

namespace setups {

// What the setups tab gives a page: the device shown and, for a group, its
// members (group mode) or the member's serial.
struct DeviceSetupsInputs
{
    connection::OpenDAQDevice device;
    // The component whose Configuration functions are called: the device's
    // id, or a member's component in the group.
    QString componentGlobalId;
    std::optional<std::vector<GroupSetupMember>> groupMembers;
    std::optional<QString> groupMemberSerial;
};

// Every field of the page; the page draws itself from it alone.
struct DeviceSetupsState
{
    bool loading = false;
    QString loadingText;
    bool gridView = true;
    QString searchQuery;
    // The last listing of the device archives worked, or found no setup folder.
    bool sftpConnected = false;
    QStringList deviceSetups;
    QStringList configurations;
    std::optional<QString> activeConfiguration;
    // Group mode: the group setup loaded last.
    std::optional<QString> loadedGroupSetup;
    QHash<QString, QByteArray> thumbnails;
    QSet<QString> thumbnailsLoading;
    // Entries whose picture is the archive's own icon.
    QSet<QString> withIcon;
    QSet<QString> readOnlySetups;
    // False after a full load that could not try SFTP; RETRY and a login set it again.
    bool sftpEnabled = true;
    bool configurationSupported = true;
    shell::SetupsSource source = shell::SetupsSource::device;
    QStringList localSetups;
    bool localFolderMissing = false;
    // Only grows: a newer load or any operation drops the late results of older work.
    std::uint64_t loadGeneration = 0;
    bool backgroundBusy = false;
    std::optional<std::vector<QmsSubdevice>> subdevices;
    QSet<QString> savedSinceRefresh;
    // The device answered the last listing with another host key than the pinned one.
    std::optional<SftpHostKeyChangedException> hostKeyRefusal;
};

// The flags that decide what the operator may do on the page.
struct DeviceSetupsFlags
{
    bool deviceLocked = false;
    bool viewOnlyClient = false;
    // A grouped connection shown as one device: no configuration of its own.
    bool readOnlyDevice = false;
};

// The text that forbids loading a setup, tested in this order: locked, view
// client, grouped connection; none when loading is allowed.
std::optional<QString> loadBlockedReason(const DeviceSetupsFlags& flags);

// One entry as the list and the grid show it.
struct SetupEntry
{
    QString name;
    bool hasArchive = false;
    bool current = false;
    bool readOnly = false;
};

// The device source: archives first, then the configurations without one,
// the active configuration moved to the front; the local source: the local
// archives, the loaded group setup first in group mode. Filtered by the
// query, ignoring case.
std::vector<SetupEntry> shownSetupEntries(const DeviceSetupsState& state, bool groupMode,
                                          bool readOnlyDevice);

// 4 columns from 900 pixels, 3 from 600, else 2.
int setupGridColumns(int availableWidth);

// The device source's entry menu, as (value, text) in its order.
struct SetupMenuItem
{
    QString value;
    QString text;
    bool destructive = false;
    bool operator==(const SetupMenuItem&) const = default;
};

struct DeviceMenuContext
{
    bool current = false;
    bool hasArchive = false;
    bool withIcon = false;
    bool viewOnlyClient = false;
    bool sftpConnected = false;
    // The operator may load views out of setup archives.
    bool canImportViews = true;
    // The local half offers copying a device setup into the local folder.
    bool offersCopyToLocal = false;
};
std::vector<SetupMenuItem> deviceSetupMenuItems(const DeviceMenuContext& context);

// The names "Configuration.GetConfigurations" answered: an empty text is no
// name; a JSON object holding a list (or a list itself) gives its values'
// text forms. Throws std::runtime_error for anything else.
QStringList configurationNamesOf(const QVariant& reply);

// A setup archive's name from its file name: one ".qms" or ".zip" ending cut
// off, compared without regard to case.
QString setupNameFromFileName(const QString& fileName);

// The error text for bytes that are no setup archive, or none.
std::optional<QString> validateQmsBytes(const QByteArray& bytes);

// A picked archive file's bytes when it is a regular file of at most `cap`
// bytes: none for a larger file, which is never read. Throws with the reason
// when the file cannot be read or is no regular file (a pipe would block).
std::optional<QByteArray> readCappedFile(const QString& path, std::int64_t cap);
// A picked icon's bytes, at most kMaxPictureBytes of a regular file; throws
// with the reason otherwise.
QByteArray readIconFile(const QString& path);

// The local source.

// The last piece of a path split at "/" and "\", empty pieces dropped; the
// path itself when no piece is left.
QString folderLeafName(const QString& path);

// Local setup names in listing order: by their lower-case forms, code unit
// by code unit.
QStringList sortedLocalSetupNames(QStringList names);

// The folder drop-down: "App documents", the stored custom folder by its
// leaf name (whichever choice is current), and "Change folder…" in italics.
struct FolderSelectorItem
{
    QString value;
    QString text;
    bool italic = false;
    bool operator==(const FolderSelectorItem&) const = default;
};
struct FolderSelector
{
    // The value of the item shown.
    QString value;
    std::vector<FolderSelectorItem> items;
    // The effective setups folder.
    QString tooltip;
};
FolderSelector folderSelectorOf(const shell::SetupsFolderState& folder);
inline constexpr const char* kAppDocumentsValue = "app_documents";
inline constexpr const char* kCustomFolderValue = "custom";
inline constexpr const char* kChangeFolderValue = "change";

// The entry menu of a local setup, as (value, text) in its order.
struct LocalMenuContext
{
    bool withIcon = false;
    bool viewOnlyClient = false;
    bool canImportViews = true;
};
std::vector<SetupMenuItem> localSetupMenuItems(const LocalMenuContext& context);

// A name a local archive may take: not blank, none of the nine characters
// the file rule forbids, and one plain path segment.
bool isValidSetupFileName(const QString& name);

} // namespace setups
